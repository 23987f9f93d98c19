# Cross build for 32-bit Windows: the same as cmake/mingw-w64.cmake with
# Debian's i686 compilers (the posix threads variant, for the same reasons).
# The tests run under Wine's 32-bit side (wine32), in the same prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# Doubles in SSE2 registers as on x64, not in the x87's 80 bits: the same
# numbers, rounded at the same steps, give the same records. With the x87's
# wider intermediates some waves' angles come out as 360, outside [0, 360)
# (wave_tests). Windows 8 and later need SSE2; every x86 processor sold since
# 2004 has it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH quevra_source_root)
set(CMAKE_CROSSCOMPILING_EMULATOR ${quevra_source_root}/tools/wine-env run wine)
