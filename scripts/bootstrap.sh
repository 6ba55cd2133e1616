#!/usr/bin/env bash
# Installs the Debian packages tessaly-flow needs. Nothing else is downloaded.
#   scripts/bootstrap.sh             build dependencies
#   scripts/bootstrap.sh --test      plus what the tests drive (Node.js, Chromium, mandoc,
#                                    bash-completion, zsh, fish, tmux, systemd)
#   scripts/bootstrap.sh --windows   plus the Windows cross compiler and Wine
#   scripts/bootstrap.sh --fuzz      plus clang and libFuzzer for the fuzz targets
#   scripts/bootstrap.sh --package   plus what release packages need: the arm64 and
#                                    armhf cross compilers, qemu-user to run their
#                                    programs, dpkg-dev, file and lintian for the .deb,
#                                    unzip, debootstrap for the Debian 11 test root
#   scripts/bootstrap.sh --lint      plus clang-format and clang-tidy (scripts/lint.sh)
# The flags combine.
set -euo pipefail

packages=(g++ cmake ninja-build nlohmann-json3-dev libasio-dev libcli11-dev libfmt-dev
          libgtest-dev libbenchmark-dev)
for flag in "$@"; do
  case "$flag" in
    # The manual page and completions are checked with mandoc and the real
    # shells (zsh under tmux), the user unit with systemd-analyze.
    --test) packages+=(nodejs npm chromium curl mandoc bash-completion zsh fish tmux systemd) ;;
    # posix threads: GCC 12's std::thread needs winpthreads. wine32 is not
    # needed for a 64-bit program.
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # Static libstdc++ comes with the cross g++; the arm64 and armhf libc and
    # loader (libc6-arm64-cross, libc6-armhf-cross) are what qemu-aarch64 and
    # qemu-arm run the programs on.
    --package) packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user dpkg-dev file
                          lintian unzip curl debootstrap) ;;
    --lint) packages+=(clang-format clang-tidy python3) ;;
    *) echo "unknown option: $flag" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# A Node.js installed outside Debian's packages serves as well.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for package in "${missing[@]}"; do
    [[ "$package" == nodejs || "$package" == npm ]] || filtered+=("$package")
  done
  missing=("${filtered[@]}")
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo ${install[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
"${install[@]}"
