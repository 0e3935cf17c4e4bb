# The Windows console, 64 bits: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x64.cmake
set(VOK_TRIPLET x86_64-w64-mingw32)
set(VOK_CROSS_PACKAGE g++-mingw-w64-x86-64)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
