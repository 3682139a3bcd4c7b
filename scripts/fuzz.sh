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
# Every target with the longest input it is given (libFuzzer's -max_len): as long as its reader's
# real files go, or far enough past their structure that nesting, counts and lengths are all
# reached, and short enough that a run still tries thousands of inputs a second.
#   target          max_len  what it reads
TABLE='
  match_keys          256    a station name, a reading or a search (real names are under 100 bytes)
  stations_json    262144    the station master (4 MB for the real one, a record is under 1 KB)
  builder          262144    one downloaded dataset file (the real line file is 75 KB)
  voronoi_json     262144    the station areas
  gpx              262144    a GPX log (the realistic walk is 77 KB)
  track_csv        262144    a CSV log (the realistic one is 14 KB)
  load_json        262144    settings.json, tracks.json, the exclusion list
  tile_tone         16384    a background tile, or the picture it decodes to (seeds are under 4 KB)
  visited_csv      262144    a list of taken stations (every station of Japan is about 200 KB)
  track_prepared    65536    a prepared log (16 bytes a point: thousands of points and their levels)
  lock_file          1024    the lock file (a real one is four short lines)
  views_json        65536    views.json (a hundred views are about 10 KB; nesting past any limit)
'
# No input may run longer than this, in seconds: a reader stuck on one is a fault as well.
TIMEOUT=20
declare -A MAX_LEN
ALL=()
while read -r t len _; do
  [ -n "$t" ] || continue
  ALL+=("$t")
  MAX_LEN[$t]=$len
done <<<"$TABLE"
[ $# -gt 0 ] && TARGETS=("$@") || TARGETS=("${ALL[@]}")
for t in "${TARGETS[@]}"; do
  [ -n "${MAX_LEN[$t]:-}" ] || { echo "no fuzz target $t; they are: ${ALL[*]}" >&2; exit 2; }
done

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
  echo "== $t: $SECONDS_EACH s, inputs up to ${MAX_LEN[$t]} bytes"
  rc=0
  "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -max_len="${MAX_LEN[$t]}" -timeout="$TIMEOUT" -rss_limit_mb=4096 \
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
