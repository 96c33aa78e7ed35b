# Per-platform sources of the platform layer and the system libraries it needs.
if(WIN32)
    set(TAVORLINE_PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/PlatformWindows.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/platform/HttpGetWindows.cpp)
    set(TAVORLINE_PLATFORM_LIBRARIES shell32 ole32)
else()
    set(TAVORLINE_PLATFORM_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform/PlatformLinux.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/platform/HttpGetLinux.cpp)
    # Update requests use libcurl's multi interface directly (JUCE links it too).
    find_package(CURL REQUIRED)
    set(TAVORLINE_PLATFORM_LIBRARIES CURL::libcurl ${CMAKE_DL_LIBS})
endif()

if(MINGW)
    # The deliverables must run on a bare Windows: no libstdc++/libgcc/winpthread DLLs.
    # Release builds ship without symbols.
    add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

    # Debian's JUCE leaves out its bundled zlib, libpng and libjpeg and builds against system
    # copies, which JUCE's CMake links on Linux only. Static mingw builds of libpng and
    # libjpeg come from scripts/build-windows-libs.sh, zlib from libz-mingw-w64-dev.
    find_path(TAVORLINE_PNG_INCLUDE png.h REQUIRED)
    find_path(TAVORLINE_JPEG_INCLUDE jpeglib.h REQUIRED)
    find_library(TAVORLINE_PNG_LIBRARY NAMES libpng16.a REQUIRED)
    find_library(TAVORLINE_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
    find_library(TAVORLINE_ZLIB_LIBRARY NAMES libz.a REQUIRED)
    target_include_directories(juce_graphics INTERFACE ${TAVORLINE_PNG_INCLUDE} ${TAVORLINE_JPEG_INCLUDE})
    target_link_libraries(juce_graphics INTERFACE ${TAVORLINE_PNG_LIBRARY} ${TAVORLINE_JPEG_LIBRARY})
    target_link_libraries(juce_core INTERFACE ${TAVORLINE_ZLIB_LIBRARY})
endif()
