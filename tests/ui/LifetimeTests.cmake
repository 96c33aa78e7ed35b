# The editor lifetime tests as a program of their own: editors opened side by side, closed and
# reopened, and closed with a menu or a message box open. It is built in two places: in the test
# build, where it runs under LeakSanitizer (tests/CMakeLists.txt), and in the sanitized build folder
# of the fuzz targets, where JUCE and the product are compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/lifetime-asan.sh), so that a use after free fails it too.
function(tavorline_lifetime_test_program name)
    find_package(GTest REQUIRED)
    find_package(X11 REQUIRED)
    set(dir ${CMAKE_SOURCE_DIR}/tests)
    add_executable(${name}
        ${dir}/ui/EditorLifetimeTest.cpp
        ${dir}/ui/EditorFixture.cpp
        ${dir}/ui/support/UiHarness.cpp
        ${dir}/ui/support/UiTestMain.cpp
        ${dir}/ui/support/X11Desktop.cpp
        ${dir}/support/TempHome.cpp)
    target_link_libraries(${name} PRIVATE Tavorline GTest::gtest X11::X11)
    target_include_directories(${name} PRIVATE
        ${dir}
        ${dir}/ui/support
        $<TARGET_PROPERTY:Tavorline,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE
        $<TARGET_PROPERTY:Tavorline,COMPILE_DEFINITIONS>
        TAVORLINE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
endfunction()
