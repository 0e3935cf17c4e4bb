# s390x Linux: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-s390x.cmake
set(VOK_TRIPLET s390x-linux-gnu)
set(VOK_CROSS_PACKAGE g++-s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VOK_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
