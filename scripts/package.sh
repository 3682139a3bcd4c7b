#!/usr/bin/env bash
# Builds a release of the program and the two tools and makes an installable Debian package
# (build-release/pitamaru_<version>_amd64.deb); install it with `apt install ./pitamaru_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
bash scripts/install-deps.sh package
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPITAMARU_TESTS=OFF -DPITAMARU_BENCH=OFF
cmake --build "$BUILD_DIR" --target pitamaru fetch_kotorail_db build_stations
(cd "$BUILD_DIR" && cpack -G DEB)
ls "$BUILD_DIR"/pitamaru_*.deb
