#!/usr/bin/env bash
# The picture of the main window on the realistic dataset, as a player sees it after a while: a
# fresh data folder holding the dataset's three files, a first start that builds the station data,
# some taken stations written into the record, a second start whose main window is captured and
# kept as a small palette PNG (OUT_DIR/main-window.png, 1280 pixels wide).
#   screenshot.sh PITAMARU FIXTURES OUT_DIR      (FIXTURES: the realistic dataset's folder; the
#                                                 variable PITAMARU_SHARED_FIXTURES comes first)
set -euo pipefail
prog=$1 fixtures=${PITAMARU_SHARED_FIXTURES:-$2} out=$3
jp=$fixtures/jp
for f in kotorail_station.json kotorail_line.json kotorail_company.csv; do
  if [ ! -s "$jp/$f" ]; then
    echo "realistic dataset not found beside the clone: jp ($jp/$f); skipped"
    exit 77
  fi
done
source "$(dirname "$0")/common.sh"

fresh_data "$out"
data=$out/data
cp "$jp"/kotorail_station.json "$jp"/kotorail_line.json "$jp"/kotorail_company.csv "$data/"
# Tiles from a closed local port: the picture shows the program's own land outline, never a
# downloaded map, and the run needs no network.
printf '{\n "tile_url": "http://127.0.0.1:9"\n}' > "$data/settings.json"

"$prog" 2>"$out/first.err" &
pid=$!
found=$(xwin wait "ぴたまる - " 180) || fail "no main window within 180 s on the realistic dataset"
close_and_wait "${found%%$'\t'*}" "$pid" "$out/first.err"

# A record like a player's after some months: every active station of a few city regions in the
# app edition, a few in the other.
python3 - "$data/pitalog.db" <<'EOF'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = db.execute("select id, pref from station where closed = 0 order by id").fetchall()
near = {"東京都", "神奈川県", "埼玉県", "千葉県", "愛知県", "京都府", "大阪府", "兵庫県", "奈良県", "福岡県"}
app = [i for i, p in rows if p in near]
with db:
    db.executemany("insert into visit values (?, '2026-05-01 09:00:00', 'app')", [(i,) for i in app])
    db.executemany("insert into visit values (?, '2026-05-01 09:00:00', 'sorapo')",
                   [(i,) for i, p in rows if p == "東京都"][:50])
print(f"{len(app)} stations taken of {len(rows)}")
EOF

"$prog" 2>"$out/second.err" &
pid=$!
found=$(xwin wait "ぴたまる - " 60) || fail "no main window on the second start"
wid=${found%%$'\t'*}
wait_map_drawn "$wid"
import -window "$wid" "$out/window.png"
colours=$(identify -format %k "$out/window.png")
[ "$colours" -gt 50 ] || fail "the screenshot is nearly blank ($colours colours)"
# 1280 pixels wide and 128 colours: small enough to keep in the repository.
convert "$out/window.png" -resize '1280x>' -dither None -colors 128 -strip \
  -define png:compression-level=9 "PNG8:$out/main-window.png"
bytes=$(stat -c %s "$out/main-window.png")
[ "$bytes" -lt 200000 ] || fail "the picture takes $bytes bytes, too many to keep in the repository"
close_and_wait "$wid" "$pid" "$out/second.err"
echo "ok: $out/main-window.png ($(identify -format '%wx%h' "$out/main-window.png"), $bytes bytes)"
