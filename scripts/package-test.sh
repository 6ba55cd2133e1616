#!/usr/bin/env bash
# Tests the release packages in dist/ (made by scripts/package.sh) the way a
# user gets them: each package is unpacked into a fresh temporary folder
# (dpkg-deb -x, tar, unzip; nothing is installed system-wide) and the program
# in it, not the build tree's, passes a smoke run there: --version, test, one
# MCP tools/call and one HUD request. The arm64 and armhf programs run under
# qemu-aarch64 and qemu-arm, the .exe under Wine. lintian checks each .deb
# (any error fails, and so does a missing manual page); the manual page, the
# completions and the user unit are checked where each package puts them.
# The .tar.gz programs are static: they run with no C library beside them,
# and the x86-64 one in a Debian 11 root (glibc 2.31) made with debootstrap.
#
# Then the black-box tests (build/app/tests/app_blackbox_tests) and the npm
# peer tests (tests/peers) run against the packaged arm64 and armhf programs
# under qemu, as scripts/windows-ci.sh runs them against the .exe under Wine.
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
    *_armhf.deb | *-linux-armhf.tar.gz) runner=("$root/cmake/qemu-arm-run.sh") machine="ARM, EABI5" ;;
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
  if [[ "$package" == *.tar.gz ]]; then
    expect_in "file $program" "statically linked" "$(file -b "$program" | sed 's/static-pie linked/statically linked/')"
    # Nothing to load: a qemu run finds no C library for it either.
    export QEMU_LD_PREFIX=$prefix/no-libraries
  fi
  expect_in "file $program" "$machine" "$(file -b "$program")"
  [[ "$package" == *.zip ]] || linux_extras "$package" "$prefix"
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

# The manual page and the completions where each package puts them; the
# .deb's user unit as systemd-analyze sees it, pointed at the unpacked
# program.
linux_extras() {
  local package=$1 prefix=$2 share unit file
  share=$(dirname "$(dirname "$docs")")
  for file in man/man1/tessaly-flow.1.gz bash-completion/completions/tessaly-flow \
              zsh/vendor-completions/_tessaly-flow fish/vendor_completions.d/tessaly-flow.fish; do
    [[ -s "$share/$file" ]] || { echo "missing $share/$file" >&2; return 1; }
  done
  out=$(mandoc -T lint "$share/man/man1/tessaly-flow.1.gz" 2>&1) ||
    { echo "mandoc -T lint: $out" >&2; return 1; }
  if [[ "$package" == *.deb ]]; then
    unit=$prefix/usr/lib/systemd/user/tessaly-flow.service
    grep -qx 'ExecStart=/usr/bin/tessaly-flow daemon' "$unit" ||
      { echo "$unit does not start /usr/bin/tessaly-flow" >&2; return 1; }
    sed "s|^ExecStart=/usr/bin/tessaly-flow|ExecStart=$program|" "$unit" > "$prefix.service"
    verify_user_unit "$prefix.service" "$share/man"
  elif [[ -e "$(dirname "$(dirname "$program")")/lib/systemd" ]]; then
    echo "the archive holds a systemd unit" >&2
    return 1
  fi
}

# --- Debian 11 -------------------------------------------------------------------

# A minimal Debian 11 (bullseye, glibc 2.31) root, made once with debootstrap
# from the Debian mirror apt uses here and kept in build-bullseye/.
bullseye_root=$root/build-bullseye/root
debian_mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' |
        grep -v security | head -1)
  [[ -n "$uri" ]] ||
    uri=$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
          awk '{print $2}' | grep -v security | head -1)
  [[ -n "$uri" ]] || { echo "no Debian mirror in apt's sources" >&2; return 1; }
  echo "$uri"
}
make_bullseye_root() {
  [[ -e "$bullseye_root/.tessaly-ready" ]] && return 0
  rm -rf "$bullseye_root"
  mkdir -p "$(dirname "$bullseye_root")"
  debootstrap --variant=minbase bullseye "$bullseye_root" "$(debian_mirror)" \
    > "$bullseye_root.log" 2>&1 || { tail -20 "$bullseye_root.log" >&2; return 1; }
  touch "$bullseye_root/.tessaly-ready"
}

# The x86-64 archive unpacked into the Debian 11 root, its program run
# there with chroot: the smoke run's commands, `cron` and `run`, and a HUD
# that the build machine asks over the loopback address they share.
bullseye_smoke() {
  local package=$1 name out
  name=$(basename "$package" .tar.gz)
  rm -rf "$bullseye_root/opt/$name"
  tar -xzf "$package" -C "$bullseye_root/opt"
  expect_in "the root's C library" "2.31" "$(chroot "$bullseye_root" ldd --version | head -1)"
  program=/opt/$name/bin/tessaly-flow
  runner=(chroot "$bullseye_root")
  out=$("${runner[@]}" "$program" cron)
  expect_in "cron" "[+] Evaluated 5 Tessaly DAG Jobs in 0.04ms." "$out"
  out=$("${runner[@]}" "$program" run recipe_kb2_ecom -p '{"order_id": 42}')
  expect_in "run" "SUCCESS" "$out"
  out=$("${runner[@]}" "$program" test)
  expect_in "test" "[SUCCESS] All 41-in-1 Tessaly Automation Engines Passed" "$out"
  out=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"tools/list"}' | "${runner[@]}" "$program" mcp)
  expect_in "mcp tools/list" '"name":"corvane_run_workflow"' "$out"
  hud_request "$work/bullseye.hud.log"
}

# --- the README's figures ----------------------------------------------------------

# The README gives the range of the programs' and the packages' sizes ("Its
# programs are 1.1 to 3.4 MB and its packages 0.5 to 1.4 MB"); every
# package made here, and the program in it, must fall in it.
sizes_as_told() {
  local sentence low_program high_program low_package high_package package file bytes
  sentence=$(tr '\n' ' ' < README.md | grep -oE 'programs are [0-9.]+ to [0-9.]+ MB and its packages [0-9.]+ to [0-9.]+ MB')
  [[ -n "$sentence" ]] || { echo "README.md does not give the sizes" >&2; return 1; }
  read -r low_program high_program low_package high_package \
    <<<"$(grep -oE '[0-9.]+' <<<"$sentence" | tr '\n' ' ')"
  within() {
    awk -v b="$1" -v lo="$2" -v hi="$3" 'BEGIN { mb = b / 1e6; exit !(mb >= lo && mb <= hi) }' ||
      { echo "$4: $1 bytes, not $2 to $3 MB as README.md says" >&2; return 1; }
  }
  for package in "${packages[@]}"; do
    within "$(stat -c %s "$package")" "$low_package" "$high_package" "$(basename "$package")"
  done
  for file in "$work"/*.d/usr/bin/tessaly-flow "$work"/*.d/*/bin/tessaly-flow \
              "$work"/*.d/*/tessaly-flow.exe; do
    [[ -e "$file" ]] || continue
    within "$(stat -c %s "$file")" "$low_program" "$high_program" "${file#"$work/"}"
  done
}

# --- the checks ----------------------------------------------------------------

# lintian's warnings and notes are shown; errors fail, and so does a
# missing manual page.
lintian_clean() {
  local out
  out=$(lintian --fail-on error --display-info "$1") || { echo "$out"; return 1; }
  echo "$out"
  [[ "$out" != *no-manual-page* ]]
}

run_test "checksums" bash -c 'cd dist && sha256sum --check --strict SHA256SUMS'

for package in dist/*.deb; do
  # lintian's warnings and notes are shown; only errors fail.
  run_test "lintian $(basename "$package")" lintian_clean "$package"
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

run_test "the sizes README.md gives" sizes_as_told

for package in dist/*-linux-x86_64.tar.gz; do
  step "Debian 11 root"
  if make_bullseye_root; then
    run_test "Debian 11: $(basename "$package")" bullseye_smoke "$package"
  else
    run_test "Debian 11 root (debootstrap)" false
  fi
done

# The black-box and peer tests against a packaged cross-built program
# under qemu.
emulated_program_tests() {
  local deb=$1 emulator=$2 label=$3 build_dir=$4 prefix launcher
  prefix=$work/$label-blackbox
  mkdir -p "$prefix"
  dpkg-deb -x "$deb" "$prefix"
  launcher=$work/tessaly-flow-$label
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$root/cmake/$emulator" \
         "$prefix/usr/bin/tessaly-flow" > "$launcher"
  chmod +x "$launcher"
  export TESSALY_PROGRAM=$launcher
  export TESSALY_ARTIFACTS=$root/$build_dir/artifacts
  mkdir -p "$TESSALY_ARTIFACTS"
  run_program_tests "$label "
}

if ! $smoke_only; then
  prepared=false
  for target in "arm64 qemu-aarch64-run.sh build-arm64" "armhf qemu-arm-run.sh build-armhf"; do
    read -r arch emulator build_dir <<<"$target"
    deb=(dist/*_"$arch".deb)
    if [[ ${#deb[@]} -eq 0 ]]; then
      echo "no $arch .deb in dist/: the black-box tests under qemu are skipped" >&2
      continue
    fi
    step "black-box tests against the packaged $arch program"
    $prepared || prepare_program_tests
    prepared=true
    emulated_program_tests "${deb[0]}" "$emulator" "$arch" "$build_dir"
  done
fi

report
