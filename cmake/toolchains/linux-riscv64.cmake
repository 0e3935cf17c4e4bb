# riscv64 Linux: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-riscv64.cmake
set(VOK_TRIPLET riscv64-linux-gnu)
set(VOK_CROSS_PACKAGE g++-riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(VOK_QEMU qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
