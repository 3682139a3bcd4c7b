#!/usr/bin/env bash
# Builds a release of the program and the two tools and makes an installable Debian package
# (build-release/pitamaru_<version>_amd64.deb); install it with `apt install ./pitamaru_*.deb`.
# Where lintian is installed, the package is checked with it and an error fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
bash scripts/install-deps.sh package
# Debian's hardening flags (stack protector, fortified functions, read-only relocations bound at
# start), without -g: the package's programs are stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed -E 's/(^| )-g( |$)/ /')"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPITAMARU_TESTS=OFF -DPITAMARU_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
cmake --build "$BUILD_DIR" --target pitamaru fetch_kotorail_db build_stations pitamaru_docs
rm -f "$BUILD_DIR"/pitamaru_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/pitamaru_*.deb
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$BUILD_DIR"/pitamaru_*.deb
fi
