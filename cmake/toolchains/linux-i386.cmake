# i386 Linux: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i386.cmake
set(VOK_TRIPLET i686-linux-gnu)
set(VOK_CROSS_PACKAGE g++-i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
# An x86-64 machine runs i386 programs itself.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64|i.86)$")
  set(VOK_QEMU qemu-i386-static)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
