#!/bin/sh
# Runs a Linux armhf program on another machine with qemu-user (Debian's
# qemu-user or qemu-user-static), taking its shared libraries (the dynamic
# loader, libc) from Debian's cross sysroot.
#   cmake/qemu-arm-run.sh PROGRAM ARGS...
# exec: the PID stays the program's, so signals reach it.
: "${QEMU_LD_PREFIX:=/usr/arm-linux-gnueabihf}"
export QEMU_LD_PREFIX
if command -v qemu-arm >/dev/null 2>&1; then
  exec qemu-arm "$@"
fi
exec qemu-arm-static "$@"
