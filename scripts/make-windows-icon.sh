#!/usr/bin/env bash
# Makes packaging/pitamaru.ico, the Windows file icon, from packaging/pitamaru.png: one PNG entry
# per size Explorer asks for (16 to 256), each drawn at its own size rather than shrunk by Windows.
# Needs ImageMagick's convert and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for s in 16 24 32 48 64 128; do
  convert packaging/pitamaru.png -resize "${s}x${s}" -strip "PNG32:$work/$s.png"
done
cp packaging/pitamaru.png "$work/256.png"
python3 - "$work" packaging/pitamaru.ico <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(f"{work}/{s}.png", "rb").read() for s in sizes]
head = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, png in zip(sizes, images):
    # Width and height 0 stand for 256 in an icon directory.
    head += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(png), offset)
    offset += len(png)
tmp = out + ".tmp"
with open(tmp, "wb") as f:
    f.write(head + b"".join(images))
import os
os.replace(tmp, out)
PY
echo "made packaging/pitamaru.ico"
