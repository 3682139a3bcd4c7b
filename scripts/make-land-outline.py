#!/usr/bin/env python3
"""Makes src/map/land/japan_land.bin, the land outline the map draws when no tile is drawn.

The land polygons are Natural Earth's (public domain), as the `world-atlas` package of the npm
registry carries them in TopoJSON. This script is run by hand when the outline should change; its
output is committed, and neither the build nor the program downloads anything.

    scripts/make-land-outline.py                   # fetches world-atlas with `npm pack`
    scripts/make-land-outline.py path/to/land-10m.json

Steps: decode the TopoJSON arcs, keep the land inside the box around Japan (clipped to it, so the
neighbouring coasts frame the islands), simplify each ring in Web-Mercator world units (half a pixel
at zoom 9), drop rings smaller than a pixel or two there, and write them quantised.

Output layout (little-endian):
    8 bytes   b"PTLAND1\\n"
    4 float64 lon_min, lat_min, lon_max, lat_max  (the box the quantised values span)
    uint32    ring count
    per ring: uint32 point count, then per point uint16 qx, uint16 qy
              lon = lon_min + qx / 65535 * (lon_max - lon_min); lat likewise (qy = 0 is lat_min)
"""
import json
import math
import os
import struct
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "world-atlas@2.0.2"
SOURCE = "land-10m.json"
BOX = (110.0, 17.0, 160.0, 52.0)  # lon_min, lat_min, lon_max, lat_max
TOLERANCE = 0.5 / (256 * 2**9)    # world units: half a pixel at zoom 9
MIN_EXTENT = 2.0 / (256 * 2**7)   # rings smaller than two pixels at zoom 7 either way are dropped
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "map", "land", "japan_land.bin")


def fetch_topology():
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["npm", "pack", PACKAGE, "--silent"], cwd=tmp, check=True, stdout=subprocess.DEVNULL)
        tgz = next(f for f in os.listdir(tmp) if f.endswith(".tgz"))
        with tarfile.open(os.path.join(tmp, tgz)) as t:
            return json.load(t.extractfile("package/" + SOURCE))


def decode_arcs(topo):
    sx, sy = topo["transform"]["scale"]
    tx, ty = topo["transform"]["translate"]
    arcs = []
    for arc in topo["arcs"]:
        x = y = 0
        pts = []
        for dx, dy in arc:
            x += dx
            y += dy
            pts.append((x * sx + tx, y * sy + ty))
        arcs.append(pts)
    return arcs


def ring_points(indices, arcs):
    pts = []
    for i in indices:
        arc = arcs[i] if i >= 0 else arcs[~i][::-1]
        pts.extend(arc if not pts else arc[1:])
    return pts


def polygons(topo, arcs):
    def walk(geom):
        if geom["type"] == "GeometryCollection":
            for g in geom["geometries"]:
                yield from walk(g)
        elif geom["type"] == "Polygon":
            yield [ring_points(r, arcs) for r in geom["arcs"]]
        elif geom["type"] == "MultiPolygon":
            for p in geom["arcs"]:
                yield [ring_points(r, arcs) for r in p]

    yield from walk(topo["objects"]["land"])


def clip(ring, box):
    """Sutherland-Hodgman against the box: the rings are filled, so seams along its edge do no harm."""
    lon0, lat0, lon1, lat1 = box
    edges = [
        (lambda p: p[0] >= lon0, lambda a, b: (lon0, a[1] + (b[1] - a[1]) * (lon0 - a[0]) / (b[0] - a[0]))),
        (lambda p: p[0] <= lon1, lambda a, b: (lon1, a[1] + (b[1] - a[1]) * (lon1 - a[0]) / (b[0] - a[0]))),
        (lambda p: p[1] >= lat0, lambda a, b: (a[0] + (b[0] - a[0]) * (lat0 - a[1]) / (b[1] - a[1]), lat0)),
        (lambda p: p[1] <= lat1, lambda a, b: (a[0] + (b[0] - a[0]) * (lat1 - a[1]) / (b[1] - a[1]), lat1)),
    ]
    out = ring
    for inside, cut in edges:
        if not out:
            break
        src, out = out, []
        prev = src[-1]
        for cur in src:
            if inside(cur):
                if not inside(prev):
                    out.append(cut(prev, cur))
                out.append(cur)
            elif inside(prev):
                out.append(cut(prev, cur))
            prev = cur
    return out


def to_world(lon, lat):
    lat = max(min(lat, 85.0511), -85.0511)
    x = (lon + 180.0) / 360.0
    s = math.sin(math.radians(lat))
    y = 0.5 - math.log((1 + s) / (1 - s)) / (4 * math.pi)
    return x, y


def simplify(pts, tol):
    """Douglas-Peucker on a closed ring (first point not repeated), in world units."""
    if len(pts) < 4:
        return pts
    w = [to_world(*p) for p in pts]
    # split the ring at its first point and the point farthest from it
    far = max(range(len(w)), key=lambda i: (w[i][0] - w[0][0]) ** 2 + (w[i][1] - w[0][1]) ** 2)
    keep = [False] * len(w)
    keep[0] = keep[far] = True
    stack = [(0, far), (far, len(w))]
    while stack:
        a, b = stack.pop()
        if b - a < 2:
            continue
        ax, ay = w[a]
        bx, by = w[b % len(w)]
        dx, dy = bx - ax, by - ay
        norm = math.hypot(dx, dy)
        best, best_d = -1, tol
        for i in range(a + 1, b):
            px, py = w[i]
            d = abs(dx * (ay - py) - dy * (ax - px)) / norm if norm > 0 else math.hypot(px - ax, py - ay)
            if d > best_d:
                best, best_d = i, d
        if best >= 0:
            keep[best] = True
            stack.append((a, best))
            stack.append((best, b))
    return [p for p, k in zip(pts, keep) if k]


def extent(pts):
    w = [to_world(*p) for p in pts]
    xs = [p[0] for p in w]
    ys = [p[1] for p in w]
    return max(xs) - min(xs), max(ys) - min(ys)


def main():
    topo = json.load(open(sys.argv[1])) if len(sys.argv) > 1 else fetch_topology()
    arcs = decode_arcs(topo)
    rings = []
    for poly in polygons(topo, arcs):
        for ring in poly:
            if ring and ring[0] == ring[-1]:
                ring = ring[:-1]
            ring = clip(ring, BOX)
            if len(ring) < 3:
                continue
            ex, ey = extent(ring)
            if ex < MIN_EXTENT and ey < MIN_EXTENT:
                continue
            ring = simplify(ring, TOLERANCE)
            if len(ring) >= 3:
                rings.append(ring)

    lon0, lat0, lon1, lat1 = BOX
    out = bytearray(b"PTLAND1\n")
    out += struct.pack("<4d", lon0, lat0, lon1, lat1)
    out += struct.pack("<I", len(rings))
    for ring in rings:
        q = []
        for lon, lat in ring:
            qx = round((lon - lon0) / (lon1 - lon0) * 65535)
            qy = round((lat - lat0) / (lat1 - lat0) * 65535)
            if not q or q[-1] != (qx, qy):
                q.append((qx, qy))
        out += struct.pack("<I", len(q))
        for qx, qy in q:
            out += struct.pack("<HH", qx, qy)
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    tmp = OUT + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, OUT)
    print(f"{len(rings)} rings, {sum(len(r) for r in rings)} points, {len(out)} bytes -> {os.path.relpath(OUT)}")


if __name__ == "__main__":
    main()
