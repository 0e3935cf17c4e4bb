# The static link (make static): one file that runs on any Linux, with no
# dynamic loader, no library to map and no symbol to look up at start. It is
# static-pie where the compiler and C library can link one (its objects are
# position-independent already where the compiler builds PIE by default),
# plain static where they cannot (Debian's C library has no static-pie start
# on armhf, riscv64 and s390x); where neither links, the static build is not
# offered. Windows programs are always linked statically.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
set(vok_static_probe "#include <cstdio>\nint main() { std::puts(\"\"); return 0; }")
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("${vok_static_probe}" VOK_STATIC_PIE_WORKS)
set(CMAKE_REQUIRED_LINK_OPTIONS -static)
check_cxx_source_compiles("${vok_static_probe}" VOK_STATIC_WORKS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

function(vok_static target)
  if(VOK_STATIC_PIE_WORKS)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
