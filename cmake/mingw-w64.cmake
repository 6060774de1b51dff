# Cross-builds the Windows program on Debian with mingw-w64 (x86-64, posix
# threads) and runs what it builds under Wine:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KULVET_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KULVET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KULVET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KULVET_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KULVET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static: with only the static runtime libraries the posix toolchain
# still needs libwinpthread-1.dll, and a missing DLL ends a program silently.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest runs every test program under Wine; the prefix, the display and the
# crash handling come from the environment (tests/windows/run-under-wine).
find_program(KULVET_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KULVET_WINE64})
