# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 on a 64-bit
# Raspberry Pi OS or Debian) with Debian's aarch64 cross toolchain. The
# programs link the target's glibc and libstdc++ dynamically, as a native
# arm64 build does, so the .deb depends on the Pi's own libc6 and libstdc++6.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(aarch64_prefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${aarch64_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_prefix}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The test programs run on this machine under qemu-user, which finds the
# target's loader and libraries in the cross toolchain's folder.
find_program(BRIVANO_QEMU_AARCH64 qemu-aarch64)
if(BRIVANO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIVANO_QEMU_AARCH64} -L /usr/${aarch64_prefix})
endif()
