# Cross-compiles dekluno.exe for 32-bit x86 Windows with MinGW-w64; it runs on
# 32-bit and 64-bit Windows alike:
#   cmake -S . -B build-windows-32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(DEKLUNO_MINGW_TRIPLET i686-w64-mingw32)
# 4 GiB of address space instead of 2 on 64-bit Windows, for large reports.
set(DEKLUNO_MINGW_LINK_FLAGS -Wl,--large-address-aware)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
