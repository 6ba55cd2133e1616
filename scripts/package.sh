#!/usr/bin/env bash
# Builds the release packages into dist/, with a SHA256SUMS file:
#   linux-x86_64    tessaly-flow_<version>_amd64.deb, tessaly-flow-<version>-linux-x86_64.tar.gz
#   linux-aarch64   tessaly-flow_<version>_arm64.deb, tessaly-flow-<version>-linux-aarch64.tar.gz
#   linux-armhf     tessaly-flow_<version>_armhf.deb, tessaly-flow-<version>-linux-armhf.tar.gz
#   windows-x86_64  tessaly-flow-<version>-windows-x86_64.zip
#
#   scripts/package.sh                      every platform
#   scripts/package.sh linux-aarch64 ...    only these
#
# Each platform is a CMake preset (release, arm64, armhf, windows:
# build-release/, build-arm64/, build-armhf/, build-win/) built in Release
# and packed by CPack; the version is project(VERSION). The .deb holds the
# dynamic program, the .tar.gz the static one (docs/releases.md). Installs the cross compilers when run as root
# (otherwise prints the apt-get line). scripts/package-test.sh tests the result.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { echo "--- package: $* (${SECONDS}s)"; }

platforms=("$@")
[[ ${#platforms[@]} -gt 0 ]] || platforms=(linux-x86_64 linux-aarch64 linux-armhf windows-x86_64)

bootstrap_flags=(--package)
for platform in "${platforms[@]}"; do
  case "$platform" in
    linux-x86_64 | linux-aarch64 | linux-armhf) ;;
    windows-x86_64) bootstrap_flags+=(--windows) ;;
    *) echo "unknown platform: $platform (linux-x86_64, linux-aarch64, linux-armhf, windows-x86_64)" >&2
       exit 2 ;;
  esac
done

step "packages"
scripts/bootstrap.sh "${bootstrap_flags[@]}"

rm -rf dist
mkdir -p dist
for platform in "${platforms[@]}"; do
  case "$platform" in
    linux-x86_64) preset=release build_dir=build-release ;;
    linux-aarch64) preset=arm64 build_dir=build-arm64 ;;
    linux-armhf) preset=armhf build_dir=build-armhf ;;
    windows-x86_64) preset=windows build_dir=build-win ;;
  esac
  step "$platform: build ($preset preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"

  step "$platform: pack"
  rm -rf "$build_dir/packages"
  cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/packages" >/dev/null
  find "$build_dir/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) \
       -exec cp {} dist/ \;
done

step "checksums"
shopt -s nullglob
packages=(dist/*.deb dist/*.tar.gz dist/*.zip)
[[ ${#packages[@]} -gt 0 ]] || { echo "no packages were made" >&2; exit 1; }
(cd dist && sha256sum -- "${packages[@]#dist/}" > SHA256SUMS)
ls -l dist
cat dist/SHA256SUMS
