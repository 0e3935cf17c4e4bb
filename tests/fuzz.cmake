# Fuzzing with libFuzzer: a build of its own (fuzz/) with clang, where clang
# can link a fuzzer here; a short run of each target is a test.
set(VOK_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
set(vok_fuzz_targets keys terminfo encoder)
if(CMAKE_CROSSCOMPILING)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-needs.txt "make fuzz: ${vok_other_cpu}")
  vok_not_run(Fuzz "${vok_other_cpu}" LABELS fuzz)
  return()
endif()
find_program(VOK_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14
             NO_CMAKE_SYSTEM_PATH)
if(VOK_CLANGXX AND NOT VOK_LIBFUZZER_WORKS)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer-probe)
  file(WRITE ${probe}.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${VOK_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  # Only success is kept: a probe that failed is made again on the next
  # configure, which finds a libFuzzer installed since.
  if(probe_result EQUAL 0)
    set(VOK_LIBFUZZER_WORKS ON CACHE BOOL "clang++ links libFuzzer with the sanitizers" FORCE)
  endif()
endif()

set(vok_fuzz_needs "the fuzz targets need a clang++ on PATH that links libFuzzer (Debian: clang libclang-rt-dev)")
# `make fuzz` shows it and stops.
if(VOK_LIBFUZZER_WORKS)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-needs.txt "")
else()
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-needs.txt "${vok_fuzz_needs}")
endif()

if(VOK_LIBFUZZER_WORKS)
  include(ExternalProject)
  set(vok_fuzz_dir ${PROJECT_BINARY_DIR}/fuzz)
  set(vok_fuzz_binaries ${vok_fuzz_targets})
  list(TRANSFORM vok_fuzz_binaries PREPEND ${vok_fuzz_dir}/)
  list(TRANSFORM vok_fuzz_binaries APPEND _fuzz)
  ExternalProject_Add(vok_fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${vok_fuzz_dir}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VOK_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${vok_fuzz_binaries})
  foreach(target IN LISTS vok_fuzz_targets)
    add_test(NAME fuzz.${target}
      COMMAND ${vok_fuzz_dir}/${target}_fuzz -max_total_time=${VOK_FUZZ_SECONDS} -timeout=10
              -artifact_prefix=${vok_fuzz_dir}/ ${vok_fuzz_dir}/corpus/${target}
              ${PROJECT_SOURCE_DIR}/fuzz/seeds/${target})
    set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 120)
  endforeach()
  # The targets `make fuzz` runs.
  list(JOIN vok_fuzz_targets " " names)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets.txt "${names}")
else()
  foreach(target IN LISTS vok_fuzz_targets)
    vok_not_run(fuzz.${target} "${vok_fuzz_needs}" LABELS fuzz)
  endforeach()
  vok_look_again("clang libclang-rt-dev")
endif()
