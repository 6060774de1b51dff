# The Windows build's folders (included by the top CMakeLists.txt for WIN32).
# Unicode W functions throughout; Windows 10 1607's API (GetDpiForWindow).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)

add_subdirectory(text)
add_subdirectory(colour)
add_subdirectory(screen)
add_subdirectory(components)
add_subdirectory(editor)
add_subdirectory(app)
add_subdirectory(packaging/windows)

if(KULVET_TESTS)
    enable_testing()
    # GoogleTest from Debian's sources, built by the cross compiler.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    add_subdirectory(tests)
    add_subdirectory(bench/windows)
endif()
