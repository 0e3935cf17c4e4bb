# The Windows console, 32 bits, Windows 2000 and later: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86.cmake
set(VOK_TRIPLET i686-w64-mingw32)
set(VOK_CROSS_PACKAGE g++-mingw-w64-i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/windows-cross.cmake)
