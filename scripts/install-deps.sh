#!/usr/bin/env bash
# Installs, with apt, the packages one of the project's commands needs, and nothing more.
# Safe to run again: it only calls apt when something is missing.
#   install-deps.sh run       building and running the program alone (scripts/run.sh)
#   install-deps.sh package   that, and the tools that make the Debian package (scripts/package.sh)
#   install-deps.sh           everything: the program, the tests (Xvfb and imagemagick for the
#                             end-to-end runs), the benchmarks, the package, and MinGW-w64 for
#                             scripts/check-windows.sh (the test command, CI)
#   install-deps.sh clang     everything, and clang with libFuzzer and the sanitizer runtimes
#                             (scripts/fuzz.sh, scripts/sanitize.sh)
# Another apt at work (unattended upgrades) is waited for, up to LOCK_WAIT seconds (600).
set -euo pipefail

SET=${1:-all}

# Building and running the program: compiler, Qt, the libraries it links, the Japanese font.
RUN=(
  build-essential cmake ninja-build pkg-config ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev libxkbcommon-dev
  libsqlite3-dev
  libicu-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev libsimdjson-dev
  libpugixml-dev
  libfmt-dev
  zlib1g-dev
  fonts-noto-cjk fontconfig
)
# Making the Debian package (dpkg-shlibdeps, file).
PACKAGE=(dpkg-dev file)
# The tests, the benchmarks, the end-to-end runs under Xvfb, the Windows compile check.
TEST=(
  git sqlite3
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  xvfb xauth x11-utils libx11-6 imagemagick python3
  g++-mingw-w64-x86-64-posix
)

case "$SET" in
  run) PACKAGES=("${RUN[@]}") ;;
  package) PACKAGES=("${RUN[@]}" "${PACKAGE[@]}") ;;
  all) PACKAGES=("${RUN[@]}" "${PACKAGE[@]}" "${TEST[@]}") ;;
  clang) PACKAGES=("${RUN[@]}" "${PACKAGE[@]}" "${TEST[@]}" clang libclang-rt-14-dev llvm) ;;
  *)
    echo "usage: install-deps.sh [run|package|all|clang]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed ($SET)"
  exit 0
fi

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
LOCK_WAIT=${LOCK_WAIT:-600}

# apt-get waiting for another apt: DPkg::Lock::Timeout covers dpkg's lock, but the package lists'
# and the download folder's locks fail at once, so a run refused for a held lock is tried again
# every few seconds until LOCK_WAIT has passed. Any other failure ends the script.
apt_waiting() {
  local err started=$SECONDS
  err=$(mktemp)
  while true; do
    if $SUDO env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@" 2>"$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 0
    fi
    cat "$err" >&2
    if ! grep -q 'Could not get lock' "$err" || [ $((SECONDS - started)) -ge "$LOCK_WAIT" ]; then
      rm -f "$err"
      return 1
    fi
    echo "install-deps: another apt is at work; trying again in 5 s (waited $((SECONDS - started)) of $LOCK_WAIT s)"
    sleep 5
  done
}

echo "install-deps: installing ${missing[*]}"
apt_waiting update
apt_waiting install -y --no-install-recommends "${missing[@]}"
