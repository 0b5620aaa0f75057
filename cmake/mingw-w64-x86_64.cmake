# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# that std::thread works), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the programs need no DLL beyond Windows' own (no libstdc++,
# libgcc or winpthread beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Every test program runs under Wine, in a prefix of the build's own (made on
# first use).
cmake_path(SET wine_run NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix ${wine_run})
