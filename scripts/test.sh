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
rc=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j "$(nproc)" || rc=$?
# The tests on the realistic dataset skip without it, saying so in their output: count them from
# ctest's log, so that a run without the dataset never reads as a whole one.
skipped=$(awk '/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name) }
  /realistic dataset not found beside the clone/ && name != "" && !(name in seen) { seen[name] = 1; n++ }
  END { print n + 0 }' Testing/Temporary/LastTest.log 2>/dev/null || echo 0)
if [ "$skipped" -gt 0 ]; then
  echo "$skipped tests skipped for want of the realistic dataset: set PITAMARU_SHARED_FIXTURES to its folder" \
       "(the one holding jp/, gps/ and visited/; by default ../shared/fixtures beside the clone) and run again."
fi
[ "$rc" -eq 0 ] || exit "$rc"
cd - >/dev/null

# Windows is the users' platform: every source must compile there too, checked wherever MinGW-w64 is.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  bash scripts/check-windows.sh
fi
