# The static-pie link (make static): one file that runs on any Linux, with
# no dynamic loader, no library to map and no symbol to look up at start.
# The objects are position-independent already where the compiler builds
# PIE by default; where it does not, or the C library has no static-pie
# start, the check fails and the static build is not offered.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("#include <cstdio>\nint main() { std::puts(\"\"); return 0; }" VOK_STATIC_PIE_WORKS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(vok_static_pie target)
  target_link_options(${target} PRIVATE -static-pie)
endfunction()
