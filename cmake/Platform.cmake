# Per-platform sources of the platform layer and the system libraries it needs.
if(WIN32)
    set(TAVORLINE_PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/PlatformWindows.cpp)
    set(TAVORLINE_PLATFORM_LIBRARIES shell32 ole32)
else()
    set(TAVORLINE_PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/PlatformLinux.cpp)
    set(TAVORLINE_PLATFORM_LIBRARIES "")
endif()
