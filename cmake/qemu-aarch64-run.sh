#!/bin/sh
# Runs a Linux arm64 program on another machine with qemu-user (Debian's
# qemu-user or qemu-user-static), taking its shared libraries (the dynamic
# loader, libc) from Debian's cross sysroot.
#   cmake/qemu-aarch64-run.sh PROGRAM ARGS...
# exec: the PID stays the program's, so signals reach it.
: "${QEMU_LD_PREFIX:=/usr/aarch64-linux-gnu}"
export QEMU_LD_PREFIX
if command -v qemu-aarch64 >/dev/null 2>&1; then
  exec qemu-aarch64 "$@"
fi
exec qemu-aarch64-static "$@"
