#!/bin/sh
# Runs a Windows program under Wine with a quiet, per-user prefix.
#   cmake/wine-run.sh PROGRAM.exe ARGS...   run one program (the PID stays
#                                           the program's, so signals reach it)
#   cmake/wine-run.sh --up                  create the prefix, start the server
#   cmake/wine-run.sh --down                stop the server
# The server lingers TESSALY_WINESERVER_LINGER seconds (600) after the last
# program exits. Start it with --up before anything captures a program's output:
# the first Wine process starts wineserver and its helper services, which
# inherit its standard streams and hold pipes open for seconds after the
# program has exited.
: "${WINEDEBUG:=-all}"
: "${WINEPREFIX:=${TMPDIR:-/tmp}/wine-tessaly-$(id -u)}"
export WINEDEBUG WINEPREFIX
case "${1:-}" in
  --up)
    mkdir -p "$WINEPREFIX"
    # Exits with 2 when a server for this prefix is already running.
    wineserver -p"${TESSALY_WINESERVER_LINGER:-600}" </dev/null >/dev/null 2>&1
    exec wineboot -i </dev/null >/dev/null 2>&1 ;;
  --down)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0 ;;
esac
exec wine "$@"
