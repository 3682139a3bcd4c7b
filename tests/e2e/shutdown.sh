#!/usr/bin/env bash
# The real program on a virtual X display ends soon after its window's close button while every
# tile download hangs in the middle of a body; prints the time from the close to the exit.
# Fails only when the program has not ended after ten seconds.
#   shutdown.sh PITAMARU SAMPLE_DATASET OUT_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

prog=$1 sample=$2 out=$3
fresh_data "$out"
data=$out/data

python3 "$e2e_here/stall_server.py" "$out/held.log" > "$out/port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -s "$out/port" ] && break; sleep 0.05; done
[ -s "$out/port" ] || fail "the stalling server did not start"
printf '{\n "dataset_url": "file://%s/",\n "tile_url": "http://127.0.0.1:%s"\n}' "$sample" "$(cat "$out/port")" \
  > "$data/settings.json"

"$prog" 2>"$out/err" &
pid=$!
found=$(xwin wait "ぴたまる - " 120) || fail "no main window within 120 s"
# Every tile worker waits in the middle of a body.
for _ in $(seq 600); do [ "$(grep -c '^held' "$out/held.log" 2>/dev/null)" -ge 3 ] && break; sleep 0.05; done
held=$(grep -c '^held' "$out/held.log" || true)
[ "$held" -ge 3 ] || fail "only $held tile downloads started"
close_and_wait "${found%%$'\t'*}" "$pid" "$out/err"
echo "closed with $held tile downloads hung mid-body: the program ended $ended s after the close button"
