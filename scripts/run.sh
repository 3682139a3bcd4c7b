#!/usr/bin/env bash
# The run command: installs what is needed, builds the program and starts it. Without
# PITAMARU_DATA it runs on its own demo data folder, whose dataset address is preset to the bundled
# sample dataset (file://), so the first start "downloads" and builds its station data offline
# and a second run reuses the folder and its records. A folder given in PITAMARU_DATA is the
# player's own: it starts as any first start does, asking for the dataset.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh run
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target pitamaru
if [ -n "${PITAMARU_DATA:-}" ]; then
  DATA=$PITAMARU_DATA
else
  DATA=$PWD/$BUILD_DIR/demo-data
  mkdir -p "$DATA"
  if [ ! -f "$DATA/settings.json" ]; then
    printf '{\n "dataset_url": "file://%s/samples/dataset/"\n}' "$PWD" > "$DATA/settings.json.tmp"
    mv "$DATA/settings.json.tmp" "$DATA/settings.json"
  fi
fi
PITAMARU_DATA="$DATA" exec "$BUILD_DIR/apps/pitamaru/pitamaru"
