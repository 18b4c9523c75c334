# Sanitizer and fuzzing instrumentation for every target of the tree, chosen
# when configuring; the flags are written here and nowhere else.
#   -DDEKLUNO_SANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer,
#                          stopping at the first finding, with libstdc++'s
#                          bounds checks (scripts/test-sanitizers)
#   -DDEKLUNO_FUZZ=ON      the same with libFuzzer's coverage, and the fuzz
#                          targets of fuzz/; needs clang (fuzz/build-fuzzers)
option(DEKLUNO_SANITIZE "Build everything with ASan and UBSan" OFF)
option(DEKLUNO_FUZZ "Build the fuzz targets and instrument everything for them (clang)" OFF)

if(DEKLUNO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage for the libraries under test; the targets link libFuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(DEKLUNO_SANITIZE OR DEKLUNO_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer
                      # A debug build at -O1 keeps the tests quick.
                      $<$<CONFIG:Debug>:-O1>)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()

# The link option that makes a fuzz target of an executable.
set(DEKLUNO_FUZZER_LINK_OPTION -fsanitize=fuzzer)
