#!/usr/bin/env bash
# The real program on a real X display (Xvfb), as a user meets it: a fresh data folder whose
# dataset address is the bundled sample, the first-run window fetching and building, the main
# window, a screenshot, the window's close button; then a second start on the same folder (named
# with --data, holding a lock copied from another machine), and a third while the second runs
# (named in the environment), which hands over to it.
#   smoke.sh PITAMARU SAMPLE_DATASET OUT_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

prog=$1 sample=$2 out=$3
fresh_data "$out"
data=$out/data
# Tiles from a closed local port: no network, and the map still draws.
printf '{\n "dataset_url": "file://%s/",\n "tile_url": "http://127.0.0.1:9"\n}' "$sample" > "$data/settings.json"

start=$(now)
"$prog" 2>"$out/first.err" &
pid=$!
found=$(xwin wait "ぴたまる - " 120) || fail "no main window within 120 s"
wid=${found%%$'\t'*}
echo "first start: main window \"${found#*$'\t'}\" after $(since "$start") s"
wait_map_drawn "$wid"
import -window root "$out/first.png"
colours=$(identify -format %k "$out/first.png")
[ "$colours" -gt 50 ] || fail "the screenshot is nearly blank ($colours colours)"

for f in kotorail_station.json kotorail_line.json kotorail_company.csv stations.json voronoi.json pitalog.db; do
  [ -s "$data/$f" ] || fail "$f missing from the data folder"
done
want=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$sample/out/main/station.json")
have=$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from station").fetchone()[0])' "$data/pitalog.db")
[ "$have" = "$want" ] || fail "pitalog.db holds $have stations, the sample $want"
close_and_wait "$wid" "$pid" "$out/first.err"

stamp=$(stat -c %Y.%s "$data/stations.json")
# The folder as restored from a backup taken on another machine while the program ran there.
printf '4242\npitamaru\nanother-pc\n' > "$data/pitamaru.lock"
start=$(now)
# The second start names the folder on its command line instead of in the environment.
mkdir -p "$out/home"
env -u PITAMARU_DATA -u APPDATA HOME="$out/home" "$prog" --data "$data" 2>"$out/second.err" &
pid=$!
found=$(xwin wait "ぴたまる" 60) || fail "no window on the second start"
# On the bundled sample dataset the title says so.
[ "${found#*$'\t'}" = "ぴたまる - アプリ版 - サンプルのデータ" ] || fail "second start opened \"${found#*$'\t'}\", not the main window"
echo "second start: main window after $(since "$start") s"
wait_map_drawn "${found%%$'\t'*}"
import -window root "$out/second.png"
[ "$(stat -c %Y.%s "$data/stations.json")" = "$stamp" ] || fail "stations.json was built again"

# A start on the folder the running program uses hands over to it and ends, with no window.
"$prog" 2>"$out/third.err" &
third=$!
for _ in $(seq 100); do kill -0 "$third" 2>/dev/null || break; sleep 0.1; done
kill -0 "$third" 2>/dev/null && { kill "$third"; fail "a start beside the running program did not end"; }
rc=0
wait "$third" || rc=$?
[ "$rc" -eq 0 ] || fail "a start beside the running program ended with status $rc: $(cat "$out/third.err")"
[ "$(xwin titles | grep -c '^ぴたまる')" -eq 1 ] || fail "two windows on one data folder"
close_and_wait "${found%%$'\t'*}" "$pid" "$out/second.err"
echo "ok: screenshots in $out"
