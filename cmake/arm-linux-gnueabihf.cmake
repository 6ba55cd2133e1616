# Cross-compiles tessaly-flow for Linux on 32-bit ARM (ARMv7 with a hardware
# FPU, Debian's armhf) with Debian's g++-arm-linux-gnueabihf.
#   cmake --preset armhf        (or -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake)
# Built programs run under qemu-user through cmake/qemu-arm-run.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER   arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# 64-bit time_t (and with it 64-bit file offsets, which glibc requires for
# it; glibc 2.34 or later), so that times after January 2038 work.
set(CMAKE_C_FLAGS_INIT   "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")

# Libraries and packages come from the cross sysroot only; the host's
# header-only libraries are exposed separately (cmake/Dependencies.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/qemu-arm-run.sh")
