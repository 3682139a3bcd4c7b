#!/usr/bin/env bash
# Installs, with apt, every package the build, the tests, the benchmarks and the running program need.
# Safe to run again: it only calls apt when something is missing.
#   install-deps.sh          the build, the tests, the benchmarks, the program, the package, and
#                            MinGW-w64 for scripts/check-windows.sh
#   install-deps.sh clang    also clang with libFuzzer and the sanitizer runtimes (scripts/fuzz.sh,
#                            scripts/sanitize.sh)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libsqlite3-dev sqlite3
  libicu-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev libsimdjson-dev
  libpugixml-dev
  libfmt-dev
  zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  fonts-noto-cjk fontconfig
  xvfb xauth x11-utils libx11-6 imagemagick python3
  dpkg-dev file
  g++-mingw-w64-x86-64-posix
)
if [ "${1:-}" = clang ]; then
  PACKAGES+=(clang libclang-rt-14-dev llvm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
