#!/usr/bin/env bash
# Compiles every source of src/ and apps/ for Windows, syntax only, with MinGW-w64 and Qt's Linux
# headers, so that a POSIX call, a missing include or a broken Windows branch shows here and not
# on the users' machines. Prints each failing file with the compiler's message; exits non-zero then.
set -euo pipefail
cd "$(dirname "$0")/.."

CXX=x86_64-w64-mingw32-g++-posix
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows: $CXX is not installed, nothing checked"
  exit 0
fi

QT=/usr/include/x86_64-linux-gnu/qt6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Empty stand-ins for the "*.moc" files that sources include: moc's output only defines what
# Q_OBJECT declared, and a syntax-only pass never links, so nothing of ours goes unchecked.
mkdir -p "$work/moc"
{ grep -rhoE --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+\.moc"' src apps || true; } |
  sed -E 's/.*"([^"]+)"/\1/' | sort -u | while read -r m; do : > "$work/moc/$m"; done

# Only the libraries' own headers from /usr/include, not the folder itself: glibc's pwd.h or
# sys/socket.h there would otherwise answer for a POSIX include that Windows does not have.
mkdir -p "$work/include"
for h in sqlite3.h sqlite3ext.h curl unicode nlohmann fmt simdjson.h pugixml.hpp pugiconfig.hpp zlib.h zconf.h; do
  for d in /usr/include /usr/include/x86_64-linux-gnu; do
    if [ -e "$d/$h" ]; then ln -s "$d/$h" "$work/include/$h"; break; fi
  done
done

FLAGS=(
  -fsyntax-only -std=c++20 -Wall -Wextra -Wpedantic -Werror
  # What the real build defines: CMake's own for MSVC, Qt's imported targets, a release build.
  -DWIN32 -D_WINDOWS -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00
  -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB -DQT_NO_DEBUG
  -Isrc -iquote "$work/moc"
  # After the compiler's own, so that MinGW's C and C++ runtime headers win over glibc's.
  -idirafter "$QT" -idirafter "$QT/QtCore" -idirafter "$QT/QtGui" -idirafter "$QT/QtWidgets" -idirafter "$QT/QtNetwork"
  -idirafter "$work/include"
)

# The flags go to the compiler as a response file, which the parallel jobs below share.
printf "'%s'\n" "${FLAGS[@]}" > "$work/flags"
mkdir -p "$work/log"

# One file; its messages are kept, under its path, only when it fails. A file that tests PITAMARU_PORTABLE is
# checked again with it on, as the folder handed out to users is built.
check_one() {
  local f=$1 log="$work/log/${1//\//%}"
  {
    echo "check-windows: $f does not compile for Windows:"
    nice "$CXX" @"$work/flags" "$f" &&
      { ! grep -q PITAMARU_PORTABLE "$f" || nice "$CXX" @"$work/flags" -DPITAMARU_PORTABLE=1 "$f"; }
  } >"$log" 2>&1 && rm -f "$log"
  return 0
}
export -f check_one
export CXX work

mapfile -d '' files < <(find src apps -name '*.cpp' -type f -print0 | sort -z)
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'check_one "$1"' _

# The resource script (icon, version, manifest), compiled as the MinGW build does, with the
# project's version from CMakeLists.txt.
RC=x86_64-w64-mingw32-windres
rc_failed=0
if command -v "$RC" >/dev/null 2>&1; then
  version=$(sed -nE 's/^project\(pitamaru VERSION ([0-9]+)\.([0-9]+)(\.([0-9]+))?.*/\1 \2 \4/p' CMakeLists.txt)
  read -r major minor patch <<<"$version"
  if ! "$RC" -DPITAMARU_VERSION_MAJOR="$major" -DPITAMARU_VERSION_MINOR="$minor" \
      -DPITAMARU_VERSION_PATCH="${patch:-0}" -DPITAMARU_MANIFEST -I packaging -I apps/pitamaru \
      -i apps/pitamaru/pitamaru.rc -O coff -o "$work/pitamaru.res.o" >"$work/rc.log" 2>&1; then
    echo "check-windows: apps/pitamaru/pitamaru.rc does not compile with $RC:"
    cat "$work/rc.log"
    rc_failed=1
  fi
else
  echo "check-windows: $RC is not installed, the resource script is not checked"
fi

failed=0
for log in "$work"/log/*; do
  [ -e "$log" ] || continue
  failed=$((failed + 1))
  cat "$log"
done
if [ "$failed" -ne 0 ]; then
  echo "check-windows: $failed of ${#files[@]} files do not compile for Windows"
  exit 1
fi
[ "$rc_failed" -eq 0 ] || exit 1
echo "check-windows: ${#files[@]} files and the resource script compile for Windows"
