#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a while. A crash is kept under tests/fixtures/fuzz/<target>/, where the normal test
# suite replays it from then on; the growing corpus stays in build-fuzz/corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target, 60 by default; all targets by default
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
BUILD_DIR=${BUILD_DIR:-build-fuzz}
ALL=(match_keys stations_json builder voronoi_json gpx track_csv load_json tile_tone visited_csv)
[ $# -gt 0 ] && TARGETS=("$@") || TARGETS=("${ALL[@]}")

bash scripts/install-deps.sh clang
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPITAMARU_FUZZ=ON -DPITAMARU_TESTS=OFF -DPITAMARU_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
status=0
summary=()
for t in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  found="tests/fixtures/fuzz/$t"
  mkdir -p "$corpus" "$found"
  log="$BUILD_DIR/fuzz-$t.log"
  echo "== $t: $SECONDS_EACH s"
  rc=0
  "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$found/" "$corpus" "fuzz/seeds/$t" >"$log" 2>&1 || rc=$?
  runs=$(grep -oE '^(#[0-9]+|Done [0-9]+ runs)' "$log" | tail -1 | grep -oE '[0-9]+' || echo 0)
  if [ "$rc" -ne 0 ]; then
    status=1
    summary+=("$t: FOUND after $runs runs, see $log and $found/")
    tail -30 "$log"
  else
    summary+=("$t: $runs runs, nothing found")
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
