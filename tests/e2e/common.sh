# What the end-to-end scripts share: the re-run on a virtual X display, finding and closing the
# program's windows, and waiting for the program to end. Sourced, with the script's arguments.
if ! command -v xvfb-run >/dev/null || ! command -v import >/dev/null; then
  echo "xvfb-run or imagemagick missing (scripts/install-deps.sh installs them); skipped"
  exit 77
fi
if [ -z "${E2E_ON_DISPLAY:-}" ]; then
  export E2E_ON_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 ${E2E_SCREEN:-1600x1000}x24" bash "$0" "$@"
fi

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xwin() { python3 "$e2e_here/xwin.py" "$@"; }
fail() { echo "FAIL: $*"; xwin titles || true; exit 1; }
now() { date +%s.%N; }
since() { awk "BEGIN { printf \"%.${2:-1}f\", $(now) - $1 }"; }

# A fresh data folder and runtime folder under OUT, the program's data folder pointed at it.
fresh_data() {
  local out=$1
  rm -rf "$out" && mkdir -p "$out/data" "$out/runtime"
  chmod 700 "$out/runtime"
  export XDG_RUNTIME_DIR=$out/runtime PITAMARU_DATA=$out/data
  unset QT_QPA_PLATFORM
}

# Waits, for at most twenty seconds, until the map of main window WID shows a drawn frame: until
# then the map's part of the window (the middle of its right half) is one flat colour.
wait_map_drawn() {
  local wid=$1 shot colours=0
  shot=$(mktemp --suffix=.png)
  for _ in $(seq 200); do
    if import -window "$wid" "$shot" 2>/dev/null; then
      colours=$(convert "$shot" -gravity East -crop 50%x60%+0+0 +repage -format %k info:)
      [ "$colours" -gt 2 ] && { rm -f "$shot"; return 0; }
    fi
    sleep 0.1
  done
  rm -f "$shot"
  fail "the map drew nothing within 20 s ($colours colours where it lies)"
}

# The window's close button, then the program must end by itself within ten seconds, with exit
# status 0 and nothing on its error output (ERR). Sets `ended` to the seconds from the close
# (counted once the close request has been sent, so that the helper's own start is left out).
close_and_wait() {
  local wid=$1 pid=$2 err=$3 start
  xwin close "$wid"
  start=$(now)
  while kill -0 "$pid" 2>/dev/null && awk "BEGIN { exit !($(now) - $start < 10) }"; do sleep 0.01; done
  ended=$(since "$start" 2)
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "still running 10 s after the close button"; }
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "exit status $rc"
  [ ! -s "$err" ] || fail "error output: $(cat "$err")"
}
