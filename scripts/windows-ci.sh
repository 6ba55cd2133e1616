#!/usr/bin/env bash
# The Windows job: cross-builds tessaly-flow.exe and the unit tests with
# mingw-w64 and runs them under Wine: the unit tests, then the black-box tests
# (console, HUD, MCP) and the npm peer tests against the .exe. Those are the
# Linux build's own (build/), pointed at the .exe through the launcher script
# beside it (build-win/tessaly-flow-launcher).
#   scripts/windows-ci.sh
# Installs the cross compiler and Wine when run as root (otherwise prints the
# apt-get line). The Wine prefix lives in build-win/wineprefix (about 700 MB).
set -euo pipefail
cd "$(dirname "$0")/.."

check_label=windows
source scripts/lib/checks.sh

step "packages"
scripts/bootstrap.sh --test --windows

step "native black-box tests"
prepare_program_tests
cmake --build --preset default --target hud_flood_soak

step "cross build"
cmake --preset windows >/dev/null
cmake --build --preset windows
ls -l build-win/tessaly-flow.exe
cmake --build --preset windows-unit-tests

step "Wine server"
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
wine_run=cmake/wine-run.sh
trap '"$wine_run" --down' EXIT
# Started before the tests, so that the prefix is created (about 10 s) and
# the services run before anything is timed or captured.
"$wine_run" --up

export TESSALY_PROGRAM="$PWD/build-win/tessaly-flow-launcher"
export TESSALY_PROGRAM_PLATFORM=windows
export TESSALY_ARTIFACTS="$PWD/build-win/artifacts"
mkdir -p "$TESSALY_ARTIFACTS"

run_test "unit tests" ctest --preset windows
run_program_tests ""
# The HUD's Windows accept path under a small flood: the good client must
# still be answered within a second (memory is Wine's to judge, not ours).
run_test "HUD flood soak" build/soak/hud_flood_soak --clients 300 --seconds 3 \
  --good-requests 50 --small-round-clients 0
report
