#!/bin/sh
# Runs a Windows program under Wine with a quiet, per-user prefix.
#   cmake/wine-run.sh PROGRAM.exe ARGS...   run one program (the PID stays
#                                           the program's, so signals reach it)
#   cmake/wine-run.sh --up                  create the prefix, start the server
#   cmake/wine-run.sh --down                stop the server
# The server and Wine's helper services are started on first use with their
# output detached: started by the program itself, they would inherit its
# standard streams and hold the pipes of whoever reads them (ctest, a test,
# "$(...)") open for seconds after the program has exited. The server stays
# TESSALY_WINESERVER_LINGER seconds (600) after its last program.
: "${WINEDEBUG:=-all}"
: "${WINEPREFIX:=${TMPDIR:-/tmp}/wine-tessaly-$(id -u)}"
export WINEDEBUG WINEPREFIX

start_server() {
  mkdir -p "$WINEPREFIX"
  # Exits with 2 when a server for this prefix is already running.
  if wineserver -p"${TESSALY_WINESERVER_LINGER:-600}" </dev/null >/dev/null 2>&1; then
    # A new server: create or update the prefix and start the services now.
    wineboot -i </dev/null >/dev/null 2>&1
  fi
}

case "${1:-}" in
  --up)
    start_server
    exit 0 ;;
  --down)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0 ;;
esac
start_server
exec wine "$@"
