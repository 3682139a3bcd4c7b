#!/usr/bin/env bash
# The run command: installs what is needed, builds the program and starts it on a demo data folder
# whose dataset address is the bundled sample dataset (file://), so the first start "downloads"
# and builds its station data offline. A second run reuses the folder and its records.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/install-deps.sh run
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" --target pitamaru
DEMO=${PITAMARU_DATA:-$PWD/$BUILD_DIR/demo-data}
mkdir -p "$DEMO"
if [ ! -f "$DEMO/settings.json" ]; then
  printf '{\n "dataset_url": "file://%s/samples/dataset/"\n}' "$PWD" > "$DEMO/settings.json"
fi
PITAMARU_DATA="$DEMO" exec "$BUILD_DIR/apps/pitamaru/pitamaru"
