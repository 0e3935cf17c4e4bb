# arm64 Linux: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-arm64.cmake
set(VOK_TRIPLET aarch64-linux-gnu)
set(VOK_CROSS_PACKAGE g++-aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VOK_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
