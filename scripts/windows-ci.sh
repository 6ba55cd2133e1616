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

step() { echo "--- windows: $* (${SECONDS}s)"; }

step "packages"
scripts/bootstrap.sh --test --windows

step "native black-box tests"
cmake --preset default >/dev/null
cmake --build --preset default --target app_blackbox_tests
if [[ -f tests/peers/package-lock.json && ! -d tests/peers/node_modules ]]; then
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
fi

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

passed=0
failed=0
failures=()
run_test() {
  local name=$1
  shift
  step "$name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

run_test "unit tests" ctest --preset windows
run_test "black-box tests" build/app/tests/app_blackbox_tests
for peer_test in tests/peers/*.test.mjs; do
  [[ -e "$peer_test" ]] || continue
  run_test "peer $(basename "$peer_test" .test.mjs)" \
    bash -c 'cd tests/peers && exec node "$1"' peer "$(basename "$peer_test")"
done

step "done"
[[ $failed -eq 0 ]] || echo "windows failures: ${failures[*]}"
echo "windows: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
