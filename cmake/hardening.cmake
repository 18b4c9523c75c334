# The defences of a program that reads files from outside, for every target
# of the tree; the flags are written here and nowhere else.
#
# Linux: what Debian's dpkg-buildflags gives with hardening=+all (Debian 12):
# a position-independent program (the system places it anywhere), a stack
# protector on every function with an array or an address taken
# (-fstack-protector-strong), the C library's checked calls
# (-D_FORTIFY_SOURCE=2, which needs the optimiser), and the program's
# relocations done at start and then made read-only (-z relro, -z now).
# package/linux_package_test.sh has hardening-check and lintian judge the
# packaged program.
#
# Windows (MinGW-w64): placed anywhere (DYNAMICBASE, with the relocations
# that takes; HIGH_ENTROPY_VA on 64 bits), data never run (NXCOMPAT), and
# the stack protector, its runtime linked in. scripts/test-windows reads the
# flags from the programs' headers.
#
# The sanitizer and fuzzing builds keep their own instrumentation alone:
# _FORTIFY_SOURCE's checked calls hide reads and writes from AddressSanitizer.
if(DEKLUNO_SANITIZE OR DEKLUNO_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

add_compile_options(-fstack-protector-strong)
if(WIN32)
  # MinGW-w64 has no stack protector in its C library: GCC's own runtime,
  # libssp, is linked statically with the rest.
  add_link_options(-fstack-protector-strong)
  set(dekluno_image_flags -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND dekluno_image_flags -Wl,--high-entropy-va)
  endif()
  add_link_options(${dekluno_image_flags})
else()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
