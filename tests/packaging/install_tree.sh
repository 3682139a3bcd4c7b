#!/usr/bin/env bash
# What an install puts in place, checked on a real install of the build folder: a gzipped manual
# page for every program, the Debian copyright file in its machine-readable form, and one
# maintainer and one kind of program in the package, its copyright file, changelog and menu entry.
#   install_tree.sh BUILD_DIR
set -euo pipefail
BUILD=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$root/usr" >/dev/null
doc=$root/usr/share/doc/pitamaru

for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  page=$root/usr/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "no manual page for $name"
  gzip -t "$page" || fail "$page is not gzip"
  zcat "$page" | grep -q "^\.TH ${name^^} 1 " || fail "$page has no .TH line for $name in section 1"
  zcat "$page" | grep -q "^$name \\\\- " || fail "$page has no NAME line for $name"
  if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page: $warnings"
  fi
done

copyright=$doc/copyright
[ -f "$copyright" ] || fail "no copyright file"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable form"
grep -q '@[A-Z_]*@' "$copyright" && fail "the copyright file has a placeholder left"
grep -A2 -x 'Files: src/map/land/japan_land.bin' "$copyright" | grep -qx 'License: public-domain' ||
  fail "the copyright file does not name the land outline's licence"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not hold the project's licence"

maintainer=$(sed -nE 's/^set\(CPACK_DEBIAN_PACKAGE_MAINTAINER "(.*)"\)$/\1/p' "$BUILD/CPackConfig.cmake")
[ -n "$maintainer" ] || fail "the package has no maintainer"
grep -qxF "Upstream-Contact: $maintainer" "$copyright" || fail "the copyright file names another contact than $maintainer"
zcat "$doc/changelog.gz" | grep -qF " -- $maintainer  " || fail "the changelog names another maintainer than $maintainer"

# Debian's section and the menu's main category say the same kind of program.
section=$(sed -nE 's/^set\(CPACK_DEBIAN_PACKAGE_SECTION "(.*)"\)$/\1/p' "$BUILD/CPackConfig.cmake")
main=$(sed -nE 's/^Categories=([^;]*);.*/\1/p' "$root/usr/share/applications/pitamaru.desktop")
case "$section:$main" in
  utils:Utility | games:Game | graphics:Graphics | education:Education) ;;
  *) fail "the package's section $section and the menu's category $main disagree" ;;
esac
echo "install_tree: $(ls "$root/usr/bin" | wc -l) programs, each with its manual page; copyright, maintainer and category agree"
