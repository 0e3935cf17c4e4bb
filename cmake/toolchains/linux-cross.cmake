# What every Linux cross toolchain file shares: Debian's cross compiler for
# VOK_TRIPLET, its C library under /usr/VOK_TRIPLET, and qemu-user (VOK_QEMU)
# to run what the build itself runs (the benchmark's screen generator, the
# tests).
# Libraries are looked for in the cross C library's tree, in the target's
# multiarch folders (libgtest-dev:ARCH and the like), and under
# VOKCOLOR_TARGET_ROOT, a folder into which the target's packages were
# unpacked, where given.
set(CMAKE_SYSTEM_NAME Linux)
find_program(VOK_CROSS_CXX ${VOK_TRIPLET}-g++)
if(NOT VOK_CROSS_CXX)
  message(FATAL_ERROR "${VOK_TRIPLET}-g++ not found: install ${VOK_CROSS_PACKAGE} (Debian, Ubuntu)")
endif()
set(CMAKE_CXX_COMPILER ${VOK_CROSS_CXX})
if(VOK_QEMU)
  find_program(VOK_QEMU_PROGRAM ${VOK_QEMU})
  if(VOK_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VOK_QEMU_PROGRAM} -L /usr/${VOK_TRIPLET})
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VOK_TRIPLET} ${VOKCOLOR_TARGET_ROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
