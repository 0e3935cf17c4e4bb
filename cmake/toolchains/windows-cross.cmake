# What both Windows toolchain files share: MinGW-w64's compiler for
# VOK_TRIPLET, and its own headers and libraries alone.
set(CMAKE_SYSTEM_NAME Windows)
find_program(VOK_CROSS_CXX ${VOK_TRIPLET}-g++)
if(NOT VOK_CROSS_CXX)
  message(FATAL_ERROR "${VOK_TRIPLET}-g++ not found: install ${VOK_CROSS_PACKAGE} (Debian, Ubuntu)")
endif()
set(CMAKE_CXX_COMPILER ${VOK_CROSS_CXX})
set(CMAKE_FIND_ROOT_PATH /usr/${VOK_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
