# The pseudo-terminal harness of the tests and the benchmark: one run of a
# program, by default the built tool, on a terminal of the test's own.
if(NOT TARGET vok_pty)
  add_library(vok_pty STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_run.cpp)
  target_include_directories(vok_pty PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(vok_pty PRIVATE VOKCOLOR_BINARY="$<TARGET_FILE:vokcolor>")
endif()
