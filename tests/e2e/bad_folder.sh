#!/usr/bin/env bash
# The real program on a data folder it cannot use, as a user meets it: PITAMARU_DATA names a
# regular file. A box naming the folder comes up instead of the main window, the same text goes
# to the error output, and once the box is closed the program ends with status 1.
#   bad_folder.sh PITAMARU OUT_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

prog=$1 out=$2
fresh_data "$out"
folder=$out/data.file
printf 'not a folder' > "$folder"
export PITAMARU_DATA=$folder

"$prog" 2>"$out/err" &
pid=$!
found=$(xwin wait "ぴたまる" 60) || { kill "$pid" 2>/dev/null || true; fail "no box within 60 s"; }
[ "${found#*$'\t'}" = "ぴたまる" ] || { kill "$pid"; fail "\"${found#*$'\t'}\" opened instead of the box"; }
for _ in $(seq 100); do grep -q 'フォルダの場所' "$out/err" && break; sleep 0.1; done
xwin close "${found%%$'\t'*}"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "still running 10 s after the box was closed"; }
rc=0
wait "$pid" || rc=$?
[ "$rc" -eq 1 ] || fail "exit status $rc, not 1"
grep -qF "データフォルダの場所にフォルダではないファイルがあるぬん。" "$out/err" || fail "no message on the error output: $(cat "$out/err")"
grep -qF "フォルダの場所: $folder" "$out/err" || fail "the folder is not named: $(cat "$out/err")"
[ "$(cat "$folder")" = "not a folder" ] || fail "the file in the folder's place was changed"
echo "ok: status 1, told on the error output"
