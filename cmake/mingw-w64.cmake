# What the two Windows toolchain files share. Each sets CMAKE_SYSTEM_PROCESSOR,
# DEKLUNO_MINGW_TRIPLET and, when it needs more, DEKLUNO_MINGW_LINK_FLAGS,
# then includes this file.
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model: the program runs on one thread, and this model
# builds the C++ runtime on Windows' own primitives instead of linking
# winpthreads, whose thread machinery (suspending threads, setting their
# context, affinity masks) would only add imports.
set(CMAKE_C_COMPILER ${DEKLUNO_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${DEKLUNO_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${DEKLUNO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DEKLUNO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows Vista (6.0) is the oldest system the programs start on, in the
# headers as in the imports (GetTickCount64) and the header of the program
# below: the headers declare nothing newer, so a call that would raise the
# floor fails to compile. Source paths are written relative to the source
# tree, so that where the tree lies does not change the program's bytes.
get_filename_component(DEKLUNO_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0600 -DWINVER=0x0600 -ffile-prefix-map=${DEKLUNO_SOURCE_ROOT}/=")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

# Linked statically, so the program needs only Windows' own DLLs. No link
# time in the header, so two builds of one source give the same bytes. The
# header names Vista (6.0) as the oldest system: older ones refuse the
# program at once instead of failing on a missing function.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp -Wl,--major-subsystem-version,6,--minor-subsystem-version,0 -Wl,--major-os-version,6,--minor-os-version,0 ${DEKLUNO_MINGW_LINK_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
