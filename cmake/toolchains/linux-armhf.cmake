# armhf Linux: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-armhf.cmake
set(VOK_TRIPLET arm-linux-gnueabihf)
set(VOK_CROSS_PACKAGE g++-arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VOK_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
