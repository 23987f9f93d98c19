# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads variant:
# std::thread and GoogleTest's locks work with it, and -static folds winpthread
# into the tests). The win32 variant would have no winpthread at all, but GCC
# 12's has no std::mutex or std::thread: GoogleTest 1.12 does not build with it
# on Windows, nor do the NumberText and TextValue checks. GCC 13's has both.
# quevra.exe and quevra-run.exe carry no winpthread all the same: built
# without exceptions, they link neither libstdc++'s exception runtime nor
# libgcc's TLS emulation, the only callers of thread functions there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The tests run under Wine in the project's one Wine setup (prefix, fonts, DPI).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH quevra_source_root)
set(CMAKE_CROSSCOMPILING_EMULATOR ${quevra_source_root}/tools/wine-env run wine)
