#!/usr/bin/env bash
# The test suite under the sanitizers, each in a build folder of its own.
#   scripts/sanitize.sh asan   the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/sanitize.sh tsan   the threaded tests (downloads and the loopback server, the dataset
#                              fetcher, the tile workers, the GPS log reader and import, the areas' fill bands,
#                              the first-run worker and window, the tools) and the main window's
#                              tests under ThreadSanitizer
#   scripts/sanitize.sh KIND REGEX [TARGET...]   only the tests matching REGEX, building only
#                              the test programs named (everything when none is)
set -euo pipefail
cd "$(dirname "$0")/.."
KIND=${1:-asan}
SUPP=$PWD/scripts/sanitizers
bash scripts/install-deps.sh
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
    TESTS='^(TileLayerTest|TileLayerLifetime|TrackStoreLoading|TrackImport|Renderer|VoronoiLayerDraw)\.'
    TARGETS=(--target map_tests "${PROGRAMS[@]}")
    ;;
  *) echo "usage: $0 asan|tsan [REGEX TARGET...]" >&2; exit 2 ;;
esac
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
  ctest --test-dir "$BUILD_DIR" --output-on-failure -L "$LABELS" || rc=$?
  ctest --test-dir "$BUILD_DIR" --output-on-failure -R "$TESTS" || rc=$?
  exit "$rc"
fi
ctest --test-dir "$BUILD_DIR" --output-on-failure ${TESTS:+-R "$TESTS"}
