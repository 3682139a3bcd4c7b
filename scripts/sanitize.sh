#!/usr/bin/env bash
# The test suite under the sanitizers, each in a build folder of its own.
#   scripts/sanitize.sh asan   the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan   the threaded tests (downloads and the loopback server, the dataset
#                              fetcher, the tile workers, the GPS log reader and import, the areas' fill bands,
#                              the first-run worker and window, the tools), the main window's tests
#                              and every test on the realistic dataset under ThreadSanitizer
#   scripts/sanitize.sh KIND REGEX [TARGET...]   only the tests matching REGEX, building only
#                              the test programs named (everything when none is)
# The realistic dataset is found as the test command finds it (PITAMARU_SHARED_FIXTURES, else
# ../shared/fixtures beside the clone); a test on it that skips makes the run fail, so that a
# sanitizer run never passes without the largest inputs.
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the build's and the tests' jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
KIND=${1:-asan}
SUPP=$PWD/scripts/sanitizers
bash scripts/install-deps.sh
# The names of the tests that read the realistic dataset, as a ctest regex: every TEST whose body
# asks for a shared fixture, found in the sources so that a new one is covered without a list.
realistic_tests() {
  local names
  names=$(grep -rlE 'shared_fixture|SHARED_FIXTURE_OR_SKIP' tests --include='*.cpp' | sort | xargs -r awk '
    /^(TEST|TEST_F|TEST_P)\(/ { s = $0; sub(/^[A-Z_]+\(/, "", s); split(s, a, /[ ,)]+/); cur = a[1] "\\." a[2]; next }
    /^}/ { cur = ""; next }
    cur != "" && /SHARED_FIXTURE_OR_SKIP|shared_fixture\(|DATASET_OR_SKIP/ && !(cur in seen) { seen[cur] = 1; print cur }' || true)
  if [ -n "$names" ]; then echo "(^|/)($(paste -sd'|' <<<"$names"))(/|\$)"; fi
}

# ctest, its output kept to see whether a realistic test skipped (its dataset not found) instead of
# passing.
run_ctest() {
  local log rc=0
  log=$(mktemp "$BUILD_DIR/ctest.XXXXXX")
  ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error "$@" 2>&1 | tee "$log" || rc=${PIPESTATUS[0]}
  if [ -n "$REALISTIC" ] && sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log" | grep -E "$REALISTIC" >/dev/null; then
    echo "Tests on the realistic dataset skipped: set PITAMARU_SHARED_FIXTURES to its folder." >&2
    rc=1
  fi
  rm -f "$log"
  return "$rc"
}

case "$KIND" in
  asan)
    # "undefined" leaves out float-cast-overflow: a double cast to an integer it does not fit
    FLAGS="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer"
    export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS=suppressions=$SUPP/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1
    LABELS=
    TESTS=
    TARGETS=()
    ;;
  tsan)
    FLAGS="-fsanitize=thread -fno-omit-frame-pointer"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp"
    # Whole test programs, chosen by their label; of the map's the tile layer, the track reader,
    # the renderer (its name preparer) and the areas (their fill bands).
    PROGRAMS=(net_tests pipeline_tests bootstrap_tests tools_tests
              app_tests app_files_tests app_maintenance_tests app_views_tests)
    LABELS="^($(IFS='|'; echo "${PROGRAMS[*]}"))\$"
    TESTS='^(TileLayerTest|TileLayerLifetime|TrackStoreLoading|TrackImport|TrackList|Renderer|RowBands|VoronoiLayerDraw)\.'
    # The realistic tests live in most test programs, so every program is built.
    TARGETS=()
    ;;
  *) echo "usage: $0 asan|tsan [REGEX TARGET...]" >&2; exit 2 ;;
esac
REALISTIC=$(realistic_tests)
if [ $# -gt 1 ]; then
  TESTS=$2
  LABELS=
  TARGETS=()
  if [ $# -gt 2 ]; then TARGETS=(--target "${@:3}"); fi
fi
BUILD_DIR=${BUILD_DIR:-build-$KIND}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPITAMARU_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS"
cmake --build "$BUILD_DIR" "${TARGETS[@]}"
if [ -n "$LABELS" ]; then
  rc=0
  run_ctest -L "$LABELS" || rc=$?
  run_ctest -R "$TESTS" || rc=$?
  # The realistic tests of the programs not run whole above.
  if [ -n "$REALISTIC" ]; then run_ctest -R "$REALISTIC" -LE "$LABELS" || rc=$?; fi
  exit "$rc"
fi
run_ctest ${TESTS:+-R "$TESTS"}
