#!/usr/bin/env python3
"""Writes the small invented station dataset under samples/dataset.

The three files have the layout of the published dataset that the program downloads at its
first start (out/main/station.json, out/main/line.json, src/company.csv), so the demo run and
the end-to-end tests can fetch them from a file:// address. Every name, position and line is
made up; the output depends only on SEED. Python 3 standard library only.

Run: python3 samples/make_dataset.py
"""

import json
import math
import os
import random

SEED = 20240615
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dataset")

# The clip box of the station areas (west, south, east, north) in degrees.
X0, Y0, X1, Y1 = 112.0, 20.0, 160.0, 60.0
BOX_CORNERS = [(X0, Y0), (X1, Y0), (X1, Y1), (X0, Y1)]

PREF_NO = {
    "北海道": 1, "宮城県": 4, "新潟県": 15, "千葉県": 12, "東京都": 13, "神奈川県": 14,
    "愛知県": 23, "大阪府": 27, "広島県": 34, "福岡県": 40, "長崎県": 42, "鹿児島県": 46,
    "沖縄県": 47,
}

rng = random.Random(SEED)


# Only random() is used, so the output does not depend on how a Python version draws choices.
def uniform(a, b):
    return a + (b - a) * rng.random()


def pick(seq):
    return seq[int(rng.random() * len(seq))]


# ---------------------------------------------------------------------------------------------
# Companies and lines

# code, name, reading, formal name, url
COMPANIES = [
    (1, "北辰鉄道", "ホクシンテツドウ", "北辰鉄道株式会社", "https://hokushin-rail.example/"),
    (2, "みちのく電鉄", "ミチノクデンテツ", "みちのく電気鉄道株式会社", "https://michinoku-dentetsu.example/"),
    (3, "武蔵中央鉄道", "ムサシチュウオウテツドウ", "武蔵中央鉄道株式会社", "https://musashi-chuo.example/"),
    (4, "東都メトロ", "トウトメトロ", "東都高速度交通株式会社", "https://toto-metro.example/"),
    (5, "湘南臨海電鉄", "ショウナンリンカイデンテツ", "湘南臨海電気鉄道株式会社", "https://shonan-rinkai.example/"),
    (6, "越後平野鉄道", "エチゴヘイヤテツドウ", "越後平野鉄道株式会社", ""),
    (7, "尾張急行電鉄", "オワリキュウコウデンテツ", "尾張急行電鉄株式会社", "https://owari-kyuko.example/"),
    (8, "浪速高速鉄道", "ナニワコウソクテツドウ", "浪速高速鉄道株式会社", "https://naniwa-kosoku.example/"),
    (9, "安芸電気軌道", "アキデンキキドウ", "安芸電気軌道株式会社", "https://aki-kido.example/"),
    (10, "筑紫急行", "ツクシキュウコウ", "筑紫急行電鉄株式会社", "https://tsukushi-kyuko.example/"),
    (11, "西海交通", "サイカイコウツウ", "西海交通株式会社", "https://saikai-kotsu.example/"),
    (12, "南風都市交通", "ハエトシコウツウ", "南風都市交通株式会社", "https://hae-toshi.example/"),
]

# Hubs: stations shared by several lines, placed exactly where the lines meet.
HUBS = {
    "sapporo": (141.350, 43.068, "北辰大通", "ほくしんおおどおり"),
    "iwami": (141.775, 43.205, "岩見原", "いわみはら"),
    "asahi": (142.360, 43.765, "大雪口", "だいせつぐち"),
    "sendai": (140.882, 38.260, "杜の都", "もりのみやこ"),
    "tocho": (139.692, 35.690, "中央公園（都庁前）", "ちゅうおうこうえん"),
    "hachi": (139.338, 35.656, "多摩中央", "たまちゅうおう"),
    "yoko": (139.620, 35.465, "浜風台", "はまかぜだい"),
    "nagoya": (136.882, 35.171, "金鯱口", "きんしゃちぐち"),
    "osaka": (135.497, 34.703, "浪速中央", "なにわちゅうおう"),
    "aki": (132.475, 34.397, "安芸中央", "あきちゅうおう"),
    "fuku": (130.420, 33.590, "那の津", "なのつ"),
}

# The loop line runs round a circle through the hub "tocho"; two more hubs sit on it.
LOOP_C = (139.745, 35.683)
LOOP_R = math.hypot(HUBS["tocho"][0] - LOOP_C[0], HUBS["tocho"][1] - LOOP_C[1])
LOOP_A0 = math.atan2(HUBS["tocho"][1] - LOOP_C[1], HUBS["tocho"][0] - LOOP_C[0])
LOOP_N = 16


def loop_point(k):
    a = LOOP_A0 - 2 * math.pi * k / LOOP_N  # clockwise from the hub
    return (LOOP_C[0] + LOOP_R * math.cos(a), LOOP_C[1] + LOOP_R * math.sin(a))


HUBS["kinshi"] = loop_point(4) + ("錦糸原", "きんしはら")
HUBS["sakura"] = loop_point(11) + ("桜川台", "さくらがわだい")

# code, name, reading, company code (None: the key is left out), closed, stops, stations
# between two stops. A stop is a hub key, (lon, lat) or (lon, lat, name, reading).
LINES = [
    (80101, "大雪線", "タイセツセン", 1, False,
     ["sapporo", (141.48, 43.10), "iwami", (141.87, 43.42), (141.91, 43.555),
      (142.04, 43.72), "asahi"], 2),
    (80102, "北辰線", "ホクシンセン", 1, False,
     ["asahi", (142.40, 44.10), (142.46, 44.36), (142.27, 44.73), (141.93, 45.02),
      (141.75, 45.25), (141.678, 45.412)], 1),
    (80103, "霧多布線", "キリタップセン", 1, False,
     [(144.385, 42.990), (144.55, 43.03), (144.72, 43.06), (144.845, 43.050), (145.03, 43.13),
      (145.25, 43.19), (145.42, 43.28), (145.585, 43.330), (145.78, 43.370, "東の岬", "ひがしのみさき")], 1),
    (80104, "夕張鉱山線", "ユウバリコウザンセン", 1, True,
     ["iwami", (141.85, 43.15), (141.90, 43.10), (141.97, 43.06)], 1),
    (80201, "松島線", "マツシマセン", 2, False,
     ["sendai", (140.96, 38.28), (141.01, 38.31), (141.065, 38.38), (141.16, 38.41),
      (141.21, 38.43), (141.30, 38.43)], 1),
    (80202, "大崎線", "オオサキセン", 2, False,
     ["sendai", (140.90, 38.35), (140.92, 38.45), (140.96, 38.57), (141.01, 38.72)], 2),
    (80301, "中央線", "チュウオウセン", 3, False,
     ["tocho", (139.63, 35.70), (139.55, 35.70), (139.47, 35.70), (139.40, 35.67), "hachi"], 2),
    (80302, "多摩丘陵線", "タマキュウリョウセン", 3, False,
     ["hachi", (139.37, 35.71), (139.40, 35.76), (139.45, 35.80)], 2),
    (80401, "中央線", "チュウオウセン", 4, False,
     ["tocho", (139.73, 35.70), (139.765, 35.70), "kinshi", (139.84, 35.70), (139.87, 35.705)], 1),
    (80402, "環状線", "カンジョウセン", 4, False, ["loop"], 0),
    (80403, "湾岸線", "ワンガンセン", 4, False,
     ["kinshi", (139.83, 35.67), (139.86, 35.665), (139.91, 35.66), (139.96, 35.68),
      (140.02, 35.685), (140.06, 35.65), (140.115, 35.613)], 1),
    (80501, "臨海本線", "リンカイホンセン", 5, False,
     ["sakura", (139.70, 35.59), (139.70, 35.555), (139.665, 35.505), "yoko"], 1),
    (80502, "湘南線", "ショウナンセン", 5, False,
     ["yoko", (139.55, 35.405), (139.49, 35.34), (139.41, 35.333), (139.35, 35.328),
      (139.255, 35.300), (139.155, 35.257)], 1),
    (80601, "信濃川線", "シナノガワセン", 6, False,
     [(139.060, 37.912), (139.02, 37.82), (139.00, 37.74), (138.96, 37.63), (138.89, 37.53),
      (138.850, 37.447)], 2),
    (80701, "尾張本線", "オワリホンセン", 7, False,
     ["nagoya", (136.93, 35.13), (136.98, 35.08), (137.04, 35.03), (137.10, 34.97),
      (137.17, 34.955), (137.25, 34.87), (137.32, 34.82), (137.390, 34.765)], 1),
    (80702, "木曽川線", "キソガワセン", 7, False,
     ["nagoya", (136.90, 35.22), (136.91, 35.28), (136.94, 35.33), (136.945, 35.385)], 2),
    (80801, "泉州線", "センシュウセン", 8, False,
     ["osaka", (135.50, 34.65), (135.49, 34.61), (135.48, 34.57), (135.46, 34.53),
      (135.42, 34.495), (135.372, 34.460)], 2),
    (80802, "淀川線", "ヨドガワセン", 8, False,
     ["osaka", (135.54, 34.73), (135.60, 34.77), (135.65, 34.81), (135.69, 34.84)], 2),
    (80901, "安芸本線", "アキホンセン", 9, False,
     ["aki", (132.53, 34.41), (132.60, 34.43), (132.67, 34.43), (132.74, 34.43),
      (132.85, 34.40), (132.97, 34.40), (133.08, 34.40)], 1),
    (80902, "市内線", "シナイセン", 9, False,
     ["aki", (132.46, 34.385), (132.455, 34.37, "城南通（県庁前）", "じょうなんどおり"),
      (132.46, 34.355), (132.47, 34.345)], 1),
    (81001, "筑紫本線", "ツクシホンセン", 10, False,
     ["fuku", (130.44, 33.55), (130.48, 33.51), (130.52, 33.45), (130.55, 33.40),
      (130.53, 33.32)], 2),
    (81002, "遠賀線", "オンガセン", 10, False,
     ["fuku", (130.45, 33.66, "大学病院前（医学部前）", "だいがくびょういんまえ"), (130.48, 33.75),
      (130.55, 33.81), (130.64, 33.85), (130.73, 33.86), (130.82, 33.88), (130.882, 33.886)], 1),
    (81101, "大村湾線", "オオムラワンセン", 11, False,
     [(129.873, 32.752), (129.89, 32.80), (129.93, 32.80), (129.99, 32.83), (130.05, 32.84),
      (129.962, 32.902)], 1),
    (81102, "薩摩線", "サツマセン", 11, False,
     [(130.541, 31.584), (130.48, 31.60), (130.40, 31.63), (130.35, 31.70), (130.30, 31.81)], 1),
    (81201, "本島線", "ホントウセン", 12, False,
     [(127.680, 26.215), (127.72, 26.25), (127.75, 26.28), (127.80, 26.335), (127.83, 26.43),
      (127.90, 26.49), (127.95, 26.55), (127.978, 26.592)], 1),
    # the company code as text, as some rows of the published file have it
    (81202, "石垣線", "イシガキセン", "12", False,
     [(124.156, 24.340), (124.18, 24.37), (124.20, 24.40), (124.22, 24.43), (124.245, 24.46)], 0),
    # no company code at all
    (89901, "港湾線", "コウワンセン", None, False,
     ["osaka", (135.47, 34.68), (135.445, 34.665), (135.428, 34.655, "港町（市場前）", "みなとまち")], 1),
    # a company code that company.csv does not have
    (89902, "空港連絡線", "クウコウレンラクセン", 99, False,
     ["sapporo", (141.47, 43.035), (141.56, 42.985), (141.58, 42.88), (141.65, 42.82),
      (141.68, 42.79)], 1),
]

# A code that line.json does not have, listed by one station.
MISSING_LINE = 89999

# ---------------------------------------------------------------------------------------------
# Names

PREFIXES = [("東", "ひがし"), ("西", "にし"), ("南", "みなみ"), ("北", "きた"), ("新", "しん"),
            ("上", "かみ"), ("下", "しも"), ("中", "なか"), ("大", "おお"), ("奥", "おく")]
ROOTS = [("桜", "さくら"), ("若葉", "わかば"), ("青葉", "あおば"), ("松", "まつ"), ("杉", "すぎ"),
         ("梅", "うめ"), ("藤", "ふじ"), ("柳", "やなぎ"), ("緑", "みどり"), ("泉", "いずみ"),
         ("白鳥", "しらとり"), ("鶴", "つる"), ("亀", "かめ"), ("鷹", "たか"), ("鹿", "しか"),
         ("星", "ほし"), ("月見", "つきみ"), ("朝日", "あさひ"), ("夕日", "ゆうひ"), ("花", "はな"),
         ("菊", "きく"), ("竹", "たけ"), ("稲", "いな"), ("栗", "くり"), ("柿", "かき"),
         ("椿", "つばき"), ("楓", "かえで"), ("萩", "はぎ"), ("葵", "あおい"), ("光", "ひかり"),
         ("風", "かぜ"), ("雲", "くも"), ("岩", "いわ"), ("石", "いし"), ("砂", "すな"),
         ("潮", "しお"), ("波", "なみ"), ("森", "もり"), ("林", "はやし"), ("宮", "みや"),
         ("寺", "てら"), ("城", "しろ"), ("市場", "いちば"), ("千代", "ちよ"), ("若松", "わかまつ"),
         ("高砂", "たかさご"), ("常盤", "ときわ"), ("曙", "あけぼの"), ("錦", "にしき"), ("宝", "たから")]
SUFFIXES = [("台", "だい"), ("町", "まち"), ("原", "はら"), ("野", "の"), ("橋", "ばし"),
            ("川", "がわ"), ("坂", "ざか"), ("沢", "さわ"), ("田", "だ"), ("崎", "ざき"),
            ("ヶ丘", "がおか"), ("平", "だいら"), ("山", "やま"), ("浦", "うら"), ("島", "じま"),
            ("口", "ぐち"), ("本町", "ほんまち"), ("通", "どおり"), ("公園", "こうえん"),
            ("団地", "だんち"), ("の森", "のもり"), ("浜", "はま"), ("見", "み"), ("木", "ぎ")]

# Names set by hand are kept out of the invented ones.
used_names = {name: None for name in ["緑町", "旭町"]}


def invent_name(pref):
    while True:
        name, kana = "", ""
        if rng.random() < 0.3:
            p = pick(PREFIXES)
            name, kana = p[0], p[1]
        r, s = pick(ROOTS), pick(SUFFIXES)
        name, kana = name + r[0] + s[0], kana + r[1] + s[1]
        if name not in used_names:
            used_names[name] = pref
            return name, kana


CITIES = {
    "北海道": ["石狩市", "空知郡北辰町", "上川郡大雪町", "釧路郡霧多布町", "宗谷郡北辰村"],
    "宮城県": ["杜の都市", "松島郡青海町", "大崎市"],
    "新潟県": ["越後市", "信濃川市", "中蒲原郡稲穂町"],
    "千葉県": ["湾岸市", "葛南市"],
    "東京都": ["新都区", "錦糸区", "桜川区", "多摩中央市", "武蔵野原市"],
    "神奈川県": ["浜風市", "湘南市", "臨海市"],
    "愛知県": ["金鯱市", "尾張三河市", "木曽川市"],
    "大阪府": ["浪速市", "泉州市", "淀川市"],
    "広島県": ["安芸市", "賀茂市"],
    "福岡県": ["那の津市", "筑紫野原市", "遠賀市"],
    "長崎県": ["大村湾市", "西彼杵郡波佐町"],
    "鹿児島県": ["薩摩中央市", "日置郡伊集町"],
    "沖縄県": ["南風市", "中頭郡北谷原村", "八重山郡石垣村"],
}


def invent_address(pref, name):
    town = name.split("（")[0]
    city = pick(CITIES[pref])
    tail = pick(["{}丁目{}-{}".format(1 + int(rng.random() * 5), 1 + int(rng.random() * 30),
                                       1 + int(rng.random() * 20)),
                 "{}番地".format(1 + int(rng.random() * 3000))])
    head = pref if rng.random() < 0.85 else ""
    return head + city + town + tail


def pref_at(lon, lat):
    """Rough prefecture of a point; good enough for the few areas the sample covers."""
    if lat > 41.4:
        return "北海道"
    if lat < 27.0:
        return "沖縄県"
    if lat < 32.0:
        return "鹿児島県"
    if lon < 130.2:
        return "長崎県"
    if lon < 131.0:
        return "福岡県"
    if lon < 133.5:
        return "広島県"
    if lon < 136.0:
        return "大阪府"
    if lon < 137.6:
        return "愛知県"
    if lat > 38.0:
        return "宮城県"
    if lat > 37.0:
        return "新潟県"
    if lon > 139.87:
        return "千葉県"
    # the Tama river, roughly
    edge = 35.54 + (139.78 - lon) * 0.35 if lon > 139.47 else 35.62
    return "神奈川県" if lat < edge else "東京都"


# ---------------------------------------------------------------------------------------------
# Stations along the lines

stations = []  # dicts in file order
hub_index = {}


def new_station(code, lon, lat, name=None, kana=None):
    pref = pref_at(lon, lat)
    if name is None:
        name, kana = invent_name(pref)
    st = {"code": code, "name": name, "name_kana": kana, "lat": round(lat, 6), "lng": round(lon, 6),
          "pref": pref, "lines": [], "closed": False, "hub": False}
    stations.append(st)
    return st


def line_stops(stops):
    if stops == ["loop"]:
        pts = []
        for k in range(LOOP_N):
            hub = {0: "tocho", 4: "kinshi", 11: "sakura"}.get(k)
            pts.append(hub if hub else loop_point(k))
        return pts + ["tocho"]
    return stops


def place_line(code, stops, between):
    stops = line_stops(stops)
    seq = []  # stations in line order
    nseq = [0]

    def add(st):
        if code not in st["lines"]:
            st["lines"].append(code)
        seq.append(st)

    def fresh(lon, lat, name=None, kana=None):
        nseq[0] += 1
        return new_station(code * 100 + nseq[0], lon, lat, name, kana)

    def pos(stop):
        return HUBS[stop][:2] if isinstance(stop, str) else stop[:2]

    for i, stop in enumerate(stops):
        if i > 0:
            (ax, ay), (bx, by) = pos(stops[i - 1]), pos(stop)
            seg = math.hypot(bx - ax, by - ay)
            nx, ny = -(by - ay) / seg, (bx - ax) / seg
            for k in range(1, between + 1):
                t = (k + uniform(-0.15, 0.15)) / (between + 1)
                off = max(-0.006, min(0.006, uniform(-0.06, 0.06) * seg))
                add(fresh(ax + t * (bx - ax) + off * nx, ay + t * (by - ay) + off * ny))
        if isinstance(stop, str):
            if stop not in hub_index:
                lon, lat, name, kana = HUBS[stop]
                st = fresh(lon, lat, name, kana)
                st["hub"] = True
                hub_index[stop] = st
            add(hub_index[stop])
        elif len(stop) == 4:
            add(fresh(*stop))
        else:
            add(fresh(stop[0], stop[1]))
    return seq


named = list(HUBS.values()) + [s for line in LINES for s in line[5] if isinstance(s, tuple) and len(s) == 4]
for stop in named:
    used_names[stop[2]] = None

line_stations = {}
for code, _name, _kana, _company, _closed, stops, between in LINES:
    line_stations[code] = place_line(code, stops, between)

by_code = {st["code"]: st for st in stations}
assert len(by_code) == len(stations), "station codes must be unique"

# Two pairs of equal names in different prefectures.
for code, name, kana in [(8010105, "緑町", "みどりちょう"), (8090203, "緑町", "みどりちょう"),
                         (8020103, "旭町", "あさひまち"), (8070104, "旭町", "あさひまち")]:
    by_code[code]["name"], by_code[code]["name_kana"] = name, kana
assert by_code[8010105]["pref"] != by_code[8090203]["pref"]
assert by_code[8020103]["pref"] != by_code[8070104]["pref"]

# The closed line's own stations are closed; so are a few on running lines.
for st in line_stations[80104]:
    if not st["hub"]:
        st["closed"] = True
candidates = [st for st in stations if not st["hub"] and not st["closed"] and len(st["lines"]) == 1
              and st["code"] % 100 > 1 and "（" not in st["name"]]
while sum(st["closed"] for st in stations) < 18:
    pick(candidates)["closed"] = True

# Listing quirks of the published file.
by_code[8090101]["lines"].append(80901)              # 安芸中央: the same line twice
by_code[8100204]["lines"].insert(0, MISSING_LINE)    # a line that line.json lacks
assert by_code[8090101]["hub"] and not by_code[8100204]["hub"]

# Readings: most stations have one; some lack the field, a few have it empty.
for st in stations:
    if st["hub"] or "（" in st["name"]:
        continue
    r = rng.random()
    if r < 0.04:
        st["name_kana"] = None
    elif r < 0.06:
        st["name_kana"] = ""

for st in stations:
    st["attr"] = None if st["closed"] else pick(["eco", "heat", "cool"])
    st["address"] = invent_address(st["pref"], st["name"])

# Stations too close together would give slivers of areas.
for i, a in enumerate(stations):
    for b in stations[i + 1:]:
        assert math.hypot(a["lng"] - b["lng"], a["lat"] - b["lat"]) > 0.002, (a["name"], b["name"])

# ---------------------------------------------------------------------------------------------
# Station areas: Voronoi cells over all stations in lon/lat degrees, clipped to the box


def clip_half(poly, s, q):
    """Keeps the part of the convex polygon that is nearer to s than to q."""
    mx, my = (s[0] + q[0]) / 2, (s[1] + q[1]) / 2
    dx, dy = q[0] - s[0], q[1] - s[1]
    f = [(p[0] - mx) * dx + (p[1] - my) * dy for p in poly]
    out = []
    n = len(poly)
    for i in range(n):
        j = (i + 1) % n
        p, r = poly[i], poly[j]
        if f[i] <= 0:
            out.append(p)
        if (f[i] <= 0) != (f[j] <= 0):
            t = f[i] / (f[i] - f[j])
            out.append((p[0] + t * (r[0] - p[0]), p[1] + t * (r[1] - p[1])))
    return out


def dedupe(ring, eps):
    out = []
    for p in ring:
        if not out or abs(p[0] - out[-1][0]) > eps or abs(p[1] - out[-1][1]) > eps:
            out.append(p)
    while len(out) > 1 and abs(out[0][0] - out[-1][0]) <= eps and abs(out[0][1] - out[-1][1]) <= eps:
        out.pop()
    return out


def voronoi_cell(i, pts):
    s = pts[i]
    others = sorted((math.hypot(p[0] - s[0], p[1] - s[1]), j) for j, p in enumerate(pts) if j != i)
    poly = list(BOX_CORNERS)
    for d, j in others:
        reach = max(math.hypot(p[0] - s[0], p[1] - s[1]) for p in poly)
        if d / 2 > reach:
            break  # no farther station can cut the cell any more
        poly = dedupe(clip_half(poly, s, pts[j]), 1e-12)
    return poly


def edge_sides(p, eps=1e-9):
    sides = set()
    if abs(p[1] - Y0) < eps:
        sides.add("S")
    if abs(p[0] - X1) < eps:
        sides.add("E")
    if abs(p[1] - Y1) < eps:
        sides.add("N")
    if abs(p[0] - X0) < eps:
        sides.add("W")
    return sides


def snap(p):
    """Rounds like the published file; points on the box edge get the edge's exact value."""
    x, y = round(p[0], 6), round(p[1], 6)
    sides = edge_sides(p)
    if "W" in sides:
        x = X0
    if "E" in sides:
        x = X1
    if "S" in sides:
        y = Y0
    if "N" in sides:
        y = Y1
    return (x, y)


def area_geometry(ring):
    """Polygon, or the open LineString of the one stretch of boundary inside the box."""
    ring = dedupe([snap(p) for p in ring], 0.0)
    n = len(ring)
    sides = [edge_sides(p) for p in ring]
    inner = [not (sides[i] & sides[(i + 1) % n]) for i in range(n)]  # segment i: i -> i+1
    starts = [i for i in range(n) if inner[i] and not inner[i - 1]]
    if len(starts) == 1 and not all(inner):
        k = starts[0]
        line = [ring[k]]
        while inner[k % n]:
            k += 1
            line.append(ring[k % n])
        return {"type": "LineString", "coordinates": [list(p) for p in line]}
    return {"type": "Polygon", "coordinates": [[list(p) for p in ring + [ring[0]]]]}


# The closing rule of the reader, for the self-check below.
def perimeter_pos(lon, lat, eps=1e-6):
    w, h = X1 - X0, Y1 - Y0
    if abs(lat - Y0) < eps:
        return (lon - X0) / w
    if abs(lon - X1) < eps:
        return 1 + (lat - Y0) / h
    if abs(lat - Y1) < eps:
        return 2 + (X1 - lon) / w
    if abs(lon - X0) < eps:
        return 3 + (Y1 - lat) / h
    return None


def corners_between(a, b):
    span = (b - a) % 4
    found = []
    for k in range(4):
        d = (k - a) % 4
        if 0 < d <= span:
            found.append((d, BOX_CORNERS[k]))
    return [c for _, c in sorted(found)]


def point_in_ring(lon, lat, ring):
    inside = False
    j = len(ring) - 1
    for i in range(len(ring)):
        xi, yi = ring[i]
        xj, yj = ring[j]
        if (yi > lat) != (yj > lat):
            x = (xj - xi) * (lat - yi) / (yj - yi) + xi
            if lon < x:
                inside = not inside
        j = i
    return inside


def ring_area(ring):
    return sum(ring[i - 1][0] * ring[i][1] - ring[i][0] * ring[i - 1][1] for i in range(len(ring))) / 2


pts = [(st["lng"], st["lat"]) for st in stations]
line_strings = 0
for i, st in enumerate(stations):
    cell = voronoi_cell(i, pts)
    geom = area_geometry(cell)
    coords = geom["coordinates"]
    if geom["type"] == "LineString":
        line_strings += 1
        a, b = perimeter_pos(*coords[0]), perimeter_pos(*coords[-1])
        assert a is not None and b is not None, st["name"]
        assert all(perimeter_pos(*p) is None for p in coords[1:-1]), st["name"]
        closed = [tuple(p) for p in coords] + corners_between(b, a)
        assert point_in_ring(st["lng"], st["lat"], closed), st["name"]
        # the closed ring is the whole cell, not its complement in the box
        assert abs(ring_area(closed) - ring_area(cell)) < 1e-4 * max(1.0, ring_area(cell)), st["name"]
    else:
        ring = coords[0]
        assert ring[0] == ring[-1] and len(ring) >= 4, st["name"]
        assert point_in_ring(st["lng"], st["lat"], ring[:-1]), st["name"]
        assert ring_area(ring[:-1]) > 0, st["name"]
    st["voronoi"] = {"type": "Feature", "geometry": geom, "properties": {}}

assert line_strings >= 5, line_strings

# ---------------------------------------------------------------------------------------------
# Files


def dumps(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(",", ":"))


def write(rel, text):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return path


def station_object(st):
    obj = {"code": st["code"], "name": st["name"]}
    if st["name_kana"] is not None:
        obj["name_kana"] = st["name_kana"]
    obj.update({"lat": st["lat"], "lng": st["lng"], "prefecture": PREF_NO[st["pref"]],
                "lines": st["lines"], "closed": st["closed"], "attr": st["attr"],
                "address": st["address"], "voronoi": st["voronoi"]})
    return obj


def line_object(line):
    code, name, kana, company, closed = line[:5]
    obj = {"code": code, "name": name, "name_kana": kana}
    if company is not None:
        obj["company_code"] = company
    obj["closed"] = closed
    return obj


station_path = write("out/main/station.json",
                     "[\n" + ",\n".join(dumps(station_object(st)) for st in stations) + "\n]\n")
line_path = write("out/main/line.json",
                  "[\n" + ",\n".join(dumps(line_object(line)) for line in LINES) + "\n]\n")
company_path = write("src/company.csv",
                     "code,name,name_kana,name_formal,url\n"
                     + "".join(",".join(str(v) for v in row) + "\n" for row in COMPANIES))

# Read back what was written.
with open(station_path, encoding="utf-8") as f:
    back = json.load(f)
assert len(back) == len(stations)
with open(line_path, encoding="utf-8") as f:
    assert len(json.load(f)) == len(LINES)
with open(company_path, encoding="utf-8") as f:
    assert not f.read(1) == "\ufeff"

total = sum(os.path.getsize(p) for p in (station_path, line_path, company_path))
print("stations {} (closed {}), lines {}, companies {}, open areas {}, {} bytes".format(
    len(stations), sum(st["closed"] for st in stations), len(LINES), len(COMPANIES),
    line_strings, total))
