#!/usr/bin/env bash
# Checks that the includes of src/ and apps/ point one way: every project header a file includes
# from another folder belongs to a lower layer, and the layers without Qt include none of it.
# The layers, top to bottom, are those of ARCHITECTURE.md; change both together.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A LAYER=(
  [apps]=4
  [ui]=3
  [map]=2 [bootstrap]=2
  [store]=1 [pipeline]=1 [tracks]=1
  [core]=0 [net]=0 [look]=0
)
NO_QT=(core net store pipeline tracks)

failures=0
while IFS= read -r file; do
  folder=$(echo "$file" | cut -d/ -f2)
  [ "${file%%/*}" = apps ] && folder=apps
  own=${LAYER[$folder]:-}
  if [ -z "$own" ]; then
    echo "check-layers: $file: folder '$folder' has no layer"
    failures=$((failures + 1))
    continue
  fi
  while IFS= read -r included; do
    [ "$included" = "$folder" ] && continue
    theirs=${LAYER[$included]:-}
    if [ -z "$theirs" ] || [ "$theirs" -ge "$own" ]; then
      echo "check-layers: $file includes $included/ (layer ${theirs:-?}), not below its own $folder/ (layer $own)"
      failures=$((failures + 1))
    fi
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file" | sort -u)
  for plain in "${NO_QT[@]}"; do
    if [ "$folder" = "$plain" ] && grep -q '^#include <Q' "$file"; then
      echo "check-layers: $file includes Qt, which $folder/ does without"
      failures=$((failures + 1))
    fi
  done
done < <(find src apps -name '*.cpp' -o -name '*.hpp' | sort)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) against the layers"
  exit 1
fi
echo "check-layers: every include points down"
