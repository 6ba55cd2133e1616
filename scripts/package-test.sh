#!/usr/bin/env bash
# Tests the release packages in dist/ (made by scripts/package.sh) the way a
# user gets them: each package is unpacked into a fresh temporary folder
# (dpkg-deb -x, tar, unzip; nothing is installed system-wide) and the program
# in it, not the build tree's, passes a smoke run there: --version, test, one
# MCP tools/call and one HUD request. The arm64 program runs under qemu-aarch64,
# the .exe under Wine. lintian checks each .deb (any error fails).
#
# Then the black-box tests (build/app/tests/app_blackbox_tests) and the npm
# peer tests (tests/peers) run against the packaged arm64 program under qemu,
# as scripts/windows-ci.sh runs them against the .exe under Wine.
#
#   scripts/package-test.sh              all of it
#   scripts/package-test.sh --smoke      only the checksums, lintian and smoke runs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

smoke_only=false
case "${1:-}" in
  "") ;;
  --smoke) smoke_only=true ;;
  *) echo "usage: scripts/package-test.sh [--smoke]" >&2; exit 2 ;;
esac

check_label=package-test
source scripts/lib/checks.sh

shopt -s nullglob
packages=(dist/*.deb dist/*.tar.gz dist/*.zip)
if [[ ${#packages[@]} -eq 0 ]]; then
  echo "dist/ holds no packages: run scripts/package.sh first" >&2
  exit 1
fi

step "packages"
bootstrap_flags=(--package)
$smoke_only || bootstrap_flags+=(--test)
[[ -n "$(compgen -G 'dist/*.zip')" ]] && bootstrap_flags+=(--windows)
scripts/bootstrap.sh "${bootstrap_flags[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-packages.XXXXXX")
wine_started=false
cleanup() {
  if $wine_started; then cmake/wine-run.sh --down; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- what each package holds --------------------------------------------------

# Sets program, docs, license, runner (the command put before the program)
# and machine (what `file` says about the program) for one unpacked package.
unpack() {
  local package=$1 prefix=$2 name
  name=$(basename "$package")
  mkdir -p "$prefix"
  case "$name" in
    *.deb)
      dpkg-deb -x "$package" "$prefix"
      program=$prefix/usr/bin/tessaly-flow
      docs=$prefix/usr/share/doc/tessaly-flow
      license=LICENSE ;;
    *.tar.gz)
      tar -xzf "$package" -C "$prefix"
      program=$prefix/${name%.tar.gz}/bin/tessaly-flow
      docs=$prefix/${name%.tar.gz}/share/doc/tessaly-flow
      license=LICENSE ;;
    *.zip)
      unzip -q "$package" -d "$prefix"
      program=$prefix/${name%.zip}/tessaly-flow.exe
      docs=$prefix/${name%.zip}
      license=LICENSE.txt ;;
  esac
  case "$name" in
    *_amd64.deb | *-linux-x86_64.tar.gz) runner=() machine="x86-64" ;;
    *_arm64.deb | *-linux-aarch64.tar.gz) runner=("$root/cmake/qemu-aarch64-run.sh") machine="ARM aarch64" ;;
    *-windows-x86_64.zip) runner=("$root/cmake/wine-run.sh") machine="PE32+ executable (console) x86-64" ;;
    *) echo "unknown package: $name" >&2; return 1 ;;
  esac
}

# The version in a package's file name: tessaly-flow_1.0.0_amd64.deb,
# tessaly-flow-1.0.0-linux-x86_64.tar.gz.
version_of() {
  local name
  name=$(basename "$1")
  name=${name#tessaly-flow[-_]}
  echo "${name%%[-_]*}"
}

# --- the smoke run -------------------------------------------------------------

expect_in() {
  local what=$1 needle=$2 haystack=$3
  if [[ "$haystack" != *"$needle"* ]]; then
    echo "$what: expected to find $needle in:" >&2
    printf '%s\n' "$haystack" | head -20 >&2
    return 1
  fi
}

# Starts `ui` on a free port and asks it for /api/status.
hud_request() {
  local log=$1 attempt port pid reply=""
  for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    "${runner[@]}" "$program" ui -p "$port" </dev/null >"$log" 2>&1 &
    pid=$!
    # Wine and qemu take a while to start the program.
    for _ in $(seq 1 300); do
      reply=$(curl -fsS --max-time 5 "http://127.0.0.1:$port/api/status" 2>/dev/null) && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [[ -n "$reply" ]] && break
    grep -q AddrInUse "$log" || break  # only a taken port is worth another try
  done
  [[ -n "$reply" ]] || { echo "no HUD reply; the program wrote:" >&2; cat "$log" >&2; return 1; }
  expect_in "GET /api/status" '{"telemetry":{' "$reply"
}

smoke() {
  local package=$1 prefix=$2 version out requests
  version=$(version_of "$package")
  unpack "$package" "$prefix"
  [[ -x "$program" ]] || { echo "no program at $program" >&2; return 1; }
  expect_in "file $program" "$machine" "$(file -b "$program")"
  for paper in README.md "$license" THIRD_PARTY_NOTICES.md CHANGELOG.md; do
    [[ -s "$docs/$paper" ]] || { echo "missing $docs/$paper" >&2; return 1; }
  done
  if [[ "$package" == *.deb ]]; then
    [[ "$(dpkg-deb -f "$package" Version)" == "$version" ]] ||
      { echo "the .deb's Version is not $version" >&2; return 1; }
  fi

  out=$("${runner[@]}" "$program" --version)
  [[ "$out" == "tessaly-flow $version" ]] || { echo "--version printed: $out" >&2; return 1; }

  out=$("${runner[@]}" "$program" test)
  expect_in "test" "[SUCCESS] All 41-in-1 Tessaly Automation Engines Passed" "$out"

  requests='{"jsonrpc":"2.0","id":1,"method":"initialize"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"corvane_run_workflow","arguments":{"workflow_id":"recipe_kb1_corvane"}}}'
  out=$(printf '%s\n' "$requests" | "${runner[@]}" "$program" mcp)
  expect_in "mcp initialize" '{"jsonrpc":"2.0","id":1,"result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"tessaly-corvane-mcp","version":"1.0.0"}}}' "$out"
  expect_in "mcp tools/call" '{"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"{\n  \"workflow_id\": \"recipe_kb1_corvane\",' "$out"
  expect_in "mcp tools/call" '\"success\": true' "$out"

  hud_request "$prefix.hud.log"
}

# --- the checks ----------------------------------------------------------------

run_test "checksums" bash -c 'cd dist && sha256sum --check --strict SHA256SUMS'

for package in dist/*.deb; do
  # lintian's warnings and notes are shown; only errors fail.
  run_test "lintian $(basename "$package")" lintian --fail-on error --display-info "$package"
done

if [[ -n "$(compgen -G 'dist/*.zip')" ]]; then
  # One Wine prefix for the run, the Windows job's own when it is there.
  export WINEPREFIX=${WINEPREFIX:-$root/build-win/wineprefix} WINEDEBUG=-all
  step "Wine server"
  cmake/wine-run.sh --up
  wine_started=true
fi

for package in "${packages[@]}"; do
  run_test "smoke $(basename "$package")" smoke "$package" "$work/$(basename "$package").d"
done

if ! $smoke_only; then
  arm64_deb=(dist/*_arm64.deb)
  if [[ ${#arm64_deb[@]} -eq 0 ]]; then
    echo "no arm64 .deb in dist/: the black-box tests under qemu are skipped" >&2
  else
    step "black-box tests against the packaged arm64 program"
    prepare_program_tests
    arm64_prefix=$work/arm64-blackbox
    mkdir -p "$arm64_prefix"
    dpkg-deb -x "${arm64_deb[0]}" "$arm64_prefix"
    launcher=$work/tessaly-flow-arm64
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/cmake/qemu-aarch64-run.sh" \
           "$arm64_prefix/usr/bin/tessaly-flow" > "$launcher"
    chmod +x "$launcher"
    export TESSALY_PROGRAM=$launcher
    export TESSALY_ARTIFACTS=$root/build-arm64/artifacts
    mkdir -p "$TESSALY_ARTIFACTS"
    run_program_tests "arm64 "
  fi
fi

report
