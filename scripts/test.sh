#!/usr/bin/env bash
# The test command: installs every dependency, configures, builds (program, tests, benchmarks)
# and runs the whole suite, then checks that every source compiles for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPITAMARU_WERROR=ON
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
cd - >/dev/null

# Windows is the users' platform: every source must compile there too, checked wherever MinGW-w64 is.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  bash scripts/check-windows.sh
fi
