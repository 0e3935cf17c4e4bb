# VOK_DEBIAN_ARCH: the Debian architecture the tool is built for, from the
# compiler's multiarch name (aarch64-linux-gnu is arm64), whatever machine
# builds it; empty where dpkg-dev is missing or the compiler names none.
include_guard(GLOBAL)
set(VOK_DEBIAN_ARCH "")
find_program(VOK_DPKG_ARCHITECTURE dpkg-architecture)
if(VOK_DPKG_ARCHITECTURE AND CMAKE_CXX_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND ${VOK_DPKG_ARCHITECTURE} -t ${CMAKE_CXX_LIBRARY_ARCHITECTURE} -qDEB_TARGET_ARCH
                  OUTPUT_VARIABLE VOK_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
