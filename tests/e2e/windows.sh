#!/usr/bin/env bash
# Every window and box of the program on a real X display (Xvfb) of the given size: the test
# program windows_fit opens them from the menus and fails when one does not fit the screen; the
# screenshots stay in OUT_DIR.
#   windows.sh WINDOWS_FIT SIZE OUT_DIR
set -euo pipefail
export E2E_SCREEN=$2
source "$(dirname "$0")/common.sh"

prog=$1 out=$3
fresh_data "$out"
export E2E_OUT=$out QT_QPA_PLATFORM=xcb
start=$(now)
"$prog" >"$out/log" 2>&1 || fail "a window or box does not fit $E2E_SCREEN: $(grep -A4 Failure "$out/log" || true)"
echo "ok at $E2E_SCREEN in $(since "$start") s: screenshots in $out"
