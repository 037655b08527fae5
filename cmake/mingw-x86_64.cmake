# Cross-compiles the Windows programs with mingw-w64 for 64-bit x86 (x64).
# Only the renderer and its Wine tests are built this way (KIVO_RENDERER_ONLY):
# the launcher stays 32-bit, and the installer puts this Kivocom.exe on x64 Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# CTest runs the Windows test programs through Wine's 64-bit loader, in a 64-bit
# prefix (scripts/wine-env.sh with KIVO_WINE_ARCH=win64). Debian's "wine" is the
# 32-bit loader, which hands a 64-bit program on to another process.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
