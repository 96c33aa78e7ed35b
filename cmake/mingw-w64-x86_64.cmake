# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix thread model, which
# std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TAVORLINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TAVORLINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVORLINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TAVORLINE_MINGW_TRIPLE}-windres)

# Libraries built for mingw by scripts/build-windows-libs.sh live in this prefix.
if(NOT TAVORLINE_WINDOWS_PREFIX)
    get_filename_component(TAVORLINE_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-prefix" ABSOLUTE)
endif()
set(TAVORLINE_WINDOWS_PREFIX "${TAVORLINE_WINDOWS_PREFIX}" CACHE PATH "Prefix of the mingw builds of libpng and libjpeg")
# try_compile projects do not see cache variables unless passed on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVORLINE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVORLINE_MINGW_TRIPLE} "${TAVORLINE_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages: ours from the prefix; JUCE's CMake config is the host's (its juceaide runs here).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
