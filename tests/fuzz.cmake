# Fuzzing with libFuzzer: a build of its own (fuzz/) with clang, where clang
# can link a fuzzer here; a short run of each target is a test.
set(VOK_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
find_program(VOK_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(VOK_CLANGXX AND NOT DEFINED VOK_LIBFUZZER_WORKS)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer-probe)
  file(WRITE ${probe}.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${VOK_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(works ON)
  else()
    set(works OFF)
  endif()
  set(VOK_LIBFUZZER_WORKS ${works} CACHE BOOL "clang++ links libFuzzer with the sanitizers")
endif()

if(VOK_LIBFUZZER_WORKS)
  include(ExternalProject)
  set(vok_fuzz_dir ${PROJECT_BINARY_DIR}/fuzz)
  ExternalProject_Add(vok_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${vok_fuzz_dir}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VOK_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${vok_fuzz_dir}/keys_fuzz ${vok_fuzz_dir}/labels_fuzz)
  foreach(target keys labels)
    add_test(NAME fuzz.${target}
      COMMAND ${vok_fuzz_dir}/${target}_fuzz -max_total_time=${VOK_FUZZ_SECONDS} -timeout=10
              -artifact_prefix=${vok_fuzz_dir}/ ${vok_fuzz_dir}/corpus/${target}
              ${PROJECT_SOURCE_DIR}/fuzz/seeds/${target})
    set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
else()
  message(STATUS "No clang++ that links libFuzzer: the fuzz targets are left out")
endif()
