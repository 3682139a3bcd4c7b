// Reading the dataset, the per-station tables, the area rings and the two output files.
#include "pipeline/builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "core/atomic_file.hpp"
#include "core/csv.hpp"
#include "core/json_file.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "net/http_client.hpp"
#include "pipeline/area_closing.hpp"
#include "pipeline/area_thinning.hpp"

namespace pitamaru::pipeline {

namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr size_t NO_PREF_RANK = 99;
// Of the stations left out (a repeated code, an area over the bound) the log names this many of
// each kind and counts the rest: a broken file of thousands of them stays a few lines.
constexpr size_t MAX_NAMED = 5;

// One dataset file and the word that names it in messages.
struct Input {
    const char* kind;
    const char* name;
};

constexpr Input STATION_FILE{"駅", "kotorail_station.json"};
constexpr Input LINE_FILE{"路線", "kotorail_line.json"};
constexpr Input COMPANY_FILE{"会社", "kotorail_company.csv"};

// A count as the player reads it, with thousands separators.
std::string _count(size_t n) { return core::group_thousands(static_cast<std::int64_t>(n)); }

[[noreturn]] void _fail(const Input& in, std::string_view what) {
    throw BuildError(fmt::format("{}のデータ({}){}", in.kind, in.name, what), in.name);
}

[[noreturn]] void _not_object(const Input& in, size_t index) {
    _fail(in, fmt::format("の {} 番目の項目がオブジェクトでないぬん。", index));
}

// A member of the `index`-th item (counted from 1) that is missing or of the wrong kind.
[[noreturn]] void _bad_field(const Input& in, size_t index, std::string_view key,
                             std::string_view expected) {
    _fail(in, fmt::format("の {} 番目の項目で「{}」が{}ぬん。", index, key, expected));
}

[[noreturn]] void _not_json(const Input& in, size_t byte) {
    _fail(in, fmt::format("がJSONとして読めないぬん({} バイト目あたり)。", byte));
}

// The build's cancel token, looked at between stations and between areas.
struct Stop {
    const net::CancelToken* token;
    std::string folder;
    void check() const {
        if (token) token->check(folder);
    }
};

std::string _read(const fs::path& folder, const Input& in) {
    try {
        return core::read_file(folder / in.name);
    } catch (const core::FileError& e) {
        _fail(in, fmt::format("が読めないぬん: {}", e.what()));
    }
}

// ---- JSON files -------------------------------------------------------------------------------

// The dataset is only looked up, never written back: both JSON files are read as simdjson
// documents, which cost a fraction of a document of nlohmann objects in time and memory.
namespace dom = simdjson::dom;
using Member = std::optional<dom::element>;

// Finds where a text stops being JSON, for the message: simdjson does not say where, while
// nlohmann's reader counts the bytes it has read.
struct ErrorSpot final : nlohmann::json_sax<nlohmann::json> {
    size_t byte = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        byte = position;
        return false;
    }
};

// The top-level array of a dataset file; `parser` owns it.
dom::array _parse_list(dom::parser& parser, const std::string& text, const Input& in) {
    const std::string_view json = core::skip_bom(text);  // simdjson does not skip it
    dom::element doc;
    if (parser.parse(json.data(), json.size()).get(doc) != simdjson::SUCCESS) {
        ErrorSpot spot;
        nlohmann::json::sax_parse(text, &spot);
        // An integer beyond 64 bits or nesting deeper than 1024 is refused by simdjson alone,
        // with no place to point at but the end.
        _not_json(in, spot.byte ? spot.byte : text.size());
    }
    dom::array list;
    if (doc.get(list) != simdjson::SUCCESS) _fail(in, "が配列になっていないぬん。");
    return list;
}

// The member `key` of `obj` when that is an object; nothing when either is absent or null. Of
// repeated members the last one counts.
Member _member(const Member& obj, std::string_view key) {
    dom::object members;
    if (!obj || obj->get(members) != simdjson::SUCCESS) return std::nullopt;
    Member found;
    for (const dom::key_value_pair m : members)
        if (m.key == key) found = m.value.is_null() ? Member() : Member(m.value);
    return found;
}

// A text member into `out` ("" when absent); false when it is there but no text.
bool _read_text(const Member& v, std::string& out) {
    std::string_view text;
    if (v && v->get(text) != simdjson::SUCCESS) return false;
    out = text;
    return true;
}

// A number member into `out`, kept as the dataset writes it: an integer stays an integer in the
// output. False when absent or no number.
bool _read_number(const Member& v, Json& out) {
    if (!v) return false;
    switch (v->type()) {
        case dom::element_type::INT64: out = std::int64_t(*v); return true;
        case dom::element_type::UINT64: out = std::uint64_t(*v); return true;
        case dom::element_type::DOUBLE: out = double(*v); return true;
        default: return false;
    }
}

// Numbers as decimal text: 12 and 12.0 both read "12", so that either finds company 12.
std::optional<std::string> _number_text(dom::element v) {
    switch (v.type()) {
        case dom::element_type::INT64: return std::to_string(std::int64_t(v));
        case dom::element_type::UINT64: return std::to_string(std::uint64_t(v));
        case dom::element_type::DOUBLE: {
            const double d = v;
            if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e18)
                return std::to_string(static_cast<std::int64_t>(d));
            return core::shortest(d);
        }
        default: return std::nullopt;
    }
}

// Line codes may be numbers or texts; the key keeps the two kinds apart, as the dataset does.
// Nothing when the code is neither.
std::optional<std::string> _line_key(dom::element code) {
    if (auto digits = _number_text(code)) return "#" + *digits;
    if (std::string_view text; code.get(text) == simdjson::SUCCESS) return "$" + std::string(text);
    return std::nullopt;
}

// ---- companies and lines ----------------------------------------------------------------------

using CompanyTable = std::unordered_map<std::string, std::string>;

CompanyTable _read_companies(const fs::path& folder) {
    std::string text = _read(folder, COMPANY_FILE);
    core::drop_bom(text);
    if (!core::is_utf8(text)) _fail(COMPANY_FILE, "がUTF-8で読めないぬん。");
    const auto rows = core::read_csv(text);

    // The first non-empty record names the columns; a later column of the same name wins.
    size_t r = 0;
    while (r < rows.size() && rows[r].empty()) ++r;
    std::optional<size_t> code_col, name_col;
    if (r < rows.size()) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == "code") code_col = c;
            if (rows[r][c] == "name") name_col = c;
        }
    }
    if (!code_col) _fail(COMPANY_FILE, "に「code」の列が無いぬん。");
    if (!name_col) _fail(COMPANY_FILE, "に「name」の列が無いぬん。");

    CompanyTable companies;
    for (++r; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.size() <= *code_col) continue;  // blank or cut-short record
        companies[row[*code_col]] = *name_col < row.size() ? row[*name_col] : std::string();
    }
    return companies;
}

struct LineInfo {
    std::string name;
    std::string op;  // operator name, "" when the company is unknown
};

using LineTable = std::unordered_map<std::string, LineInfo>;

LineTable _read_lines(const fs::path& folder, const CompanyTable& companies, const Stop& stop) {
    const std::string text = _read(folder, LINE_FILE);
    dom::parser parser;
    const dom::array list = _parse_list(parser, text, LINE_FILE);

    LineTable lines;
    lines.reserve(list.size());
    size_t index = 0;
    for (const dom::element item : list) {
        ++index;
        stop.check();
        if (!item.is_object()) _not_object(LINE_FILE, index);
        const Member code = _member(item, "code");
        std::optional<std::string> key = code ? _line_key(*code) : std::nullopt;
        if (!key) _bad_field(LINE_FILE, index, "code", "無いか数値・文字列でない");
        const Member name = _member(item, "name");
        LineInfo info;
        if (!name || !_read_text(name, info.name))
            _bad_field(LINE_FILE, index, "name", "無いか文字列でない");

        if (const Member cc = _member(item, "company_code")) {
            std::string_view text;
            const auto company =
                cc->get(text) == simdjson::SUCCESS ? std::string(text) : _number_text(*cc);
            if (!company) _bad_field(LINE_FILE, index, "company_code", "数値・文字列でない");
            if (auto it = companies.find(*company); it != companies.end()) info.op = it->second;
        }
        lines.insert_or_assign(std::move(*key), std::move(info));
    }
    return lines;
}

// ---- stations ---------------------------------------------------------------------------------

struct Station {
    std::int64_t code = 0;
    std::string name, kana, attr, address;
    Json lat, lon;               // numbers, written back as the dataset gives them
    size_t rank = NO_PREF_RANK;  // index into PREFS
    bool closed = false;
    std::vector<const LineInfo*> lines;  // the known lines, in the station's order
};

// A station left out, or whose area was, for the log: the first MAX_NAMED of a kind by name,
// the rest counted.
struct LeftOut {
    std::vector<std::string> named;
    size_t count = 0;

    void note(const std::function<std::string()>& line) {
        if (count++ < MAX_NAMED) named.push_back(line());
    }
};

// The areas in the order of their stations: one shared point pool, so that thousands of small
// rings cost no allocation each.
struct Areas {
    struct Entry {
        std::int64_t code;
        size_t begin, end;  // range in `points`
    };
    std::vector<Entry> entries;
    std::vector<LonLat> points;
    size_t closed_up = 0;
    size_t failed = 0;
    LeftOut thinned, refused;
};

// Whether a flag member is set: true, a non-zero number or a non-empty text.
bool _is_set(const Member& v) {
    if (!v) return false;
    switch (v->type()) {
        case dom::element_type::BOOL: return bool(*v);
        case dom::element_type::INT64:
        case dom::element_type::UINT64:
        case dom::element_type::DOUBLE: return double(*v) != 0.0;
        case dom::element_type::STRING: return !std::string_view(*v).empty();
        default: return false;
    }
}

// The `index`-th station object (counted from 1).
Station _read_station(dom::element item, size_t index, const LineTable& lines) {
    const Input& in = STATION_FILE;
    Station st;
    const Member code = _member(item, "code");
    if (!code || code->get(st.code) != simdjson::SUCCESS)
        _bad_field(in, index, "code", "無いか整数でない");
    const Member name = _member(item, "name");
    if (!name || !_read_text(name, st.name)) _bad_field(in, index, "name", "無いか文字列でない");
    if (!_read_text(_member(item, "name_kana"), st.kana))
        _bad_field(in, index, "name_kana", "文字列でない");
    if (!_read_number(_member(item, "lat"), st.lat))
        _bad_field(in, index, "lat", "無いか数値でない");
    if (!_read_number(_member(item, "lng"), st.lon))
        _bad_field(in, index, "lng", "無いか数値でない");
    if (const Member codes = _member(item, "lines")) {
        dom::array list;
        if (codes->get(list) != simdjson::SUCCESS) _bad_field(in, index, "lines", "配列でない");
        for (const dom::element c : list) {
            // A code the line file does not know is passed over, and so is one of another kind.
            const auto key = _line_key(c);
            const auto it = key ? lines.find(*key) : lines.end();
            if (it != lines.end()) st.lines.push_back(&it->second);
        }
    }
    if (!_read_text(_member(item, "attr"), st.attr)) _bad_field(in, index, "attr", "文字列でない");
    if (!_read_text(_member(item, "address"), st.address))
        _bad_field(in, index, "address", "文字列でない");

    std::int64_t pref = 0;
    if (const Member p = _member(item, "prefecture");
        p && p->get(pref) == simdjson::SUCCESS && pref >= 1 &&
        pref <= static_cast<std::int64_t>(PREFS.size()))
        st.rank = static_cast<size_t>(pref - 1);
    st.closed = _is_set(_member(item, "closed"));
    return st;
}

// How the points of a ring were read.
struct PointsRead {
    bool ok = false;  // a list of [lon, lat, ...] points
    AreaFit fit = AreaFit::kept;
    size_t count = 0;  // in the list
};

// Appends the [lon, lat, ...] points of `list` to `pts` (anything after the two numbers, such as
// a height, is passed over), thinned when there are more than `limit`; not ok when it is not
// such a list. Of a ring refused the rest is not read.
PointsRead _read_points(dom::element list, std::vector<LonLat>& pts, size_t limit) {
    PointsRead read;
    dom::array points;
    if (list.get(points) != simdjson::SUCCESS) return read;
    read.count = points.size();
    AreaThinning thinning(pts, read.count, limit);
    for (const dom::element p : points) {
        double lon = 0.0, lat = 0.0;
        if (p.at(0).get(lon) != simdjson::SUCCESS || p.at(1).get(lat) != simdjson::SUCCESS)
            return read;
        if (!thinning.add({lon, lat})) break;
    }
    read.fit = thinning.finish();
    read.ok = true;
    return read;
}

// The ring of the station's `voronoi` feature into the pool: the outer boundary of a "Polygon",
// or a "LineString" closed along the clip box, thinned when it has more than MAX_AREA_POINTS
// points. A station without such a ring counts as failed; one whose ring stays over the bound
// thinned is refused.
void _take_area(Areas& areas, const Station& st, const Member& voronoi) {
    const Member geometry = _member(voronoi, "geometry");
    const Member coords = _member(geometry, "coordinates");
    std::string type;  // stays "" unless it is a text
    _read_text(_member(geometry, "type"), type);

    auto& pts = areas.points;
    const size_t begin = pts.size();
    bool ok = false;
    PointsRead read;
    if (type == "Polygon" && coords) {
        // The outer boundary only: the first ring of the list.
        dom::element outer;
        if (coords->at(0).get(outer) == simdjson::SUCCESS) read = _read_points(outer, pts, MAX_AREA_POINTS);
        ok = read.ok;
    } else if (type == "LineString" && coords) {
        // Closing adds up to the box's four corners.
        read = _read_points(*coords, pts, MAX_AREA_POINTS - BOX_CORNERS.size());
        if (read.ok && read.fit != AreaFit::refused && pts.size() > begin) {
            const Ring line(pts.begin() + static_cast<std::ptrdiff_t>(begin), pts.end());
            pts.resize(begin);
            if (auto ring = close_open_region(line, st.lon.get<double>(), st.lat.get<double>())) {
                pts.insert(pts.end(), ring->begin(), ring->end());
                ok = true;
                ++areas.closed_up;
            }
        }
    }
    if (read.ok && read.fit == AreaFit::refused) {
        pts.resize(begin);
        areas.refused.note([&] {
            return fmt::format("駅コード {}「{}」の領域は点が {} 個もあって、見た目を変えずには {} 個に減らせないので、"
                               "入れなかったぬん（駅はそのままぬん）。",
                               st.code, st.name, _count(read.count),
                               _count(MAX_AREA_POINTS));
        });
        return;
    }
    if (!ok || pts.size() == begin) {
        pts.resize(begin);
        ++areas.failed;
        return;
    }
    if (read.fit == AreaFit::thinned) {
        areas.thinned.note([&] {
            return fmt::format("駅コード {}「{}」の領域は点が {} 個もあったので、見た目の変わらない {} 個に減らしたぬん。",
                               st.code, st.name, _count(read.count),
                               _count(pts.size() - begin));
        });
    }
    areas.entries.push_back({st.code, begin, pts.size()});
}

struct StationData {
    std::vector<Station> stations;
    Areas areas;
    LeftOut repeated;  // stations whose code came before
};

StationData _read_stations(const fs::path& folder, const LineTable& lines, const Stop& stop) {
    const std::string text = _read(folder, STATION_FILE);
    dom::parser parser;
    const dom::array list = _parse_list(parser, text, STATION_FILE);

    StationData data;
    data.stations.reserve(list.size());
    data.areas.points.reserve(text.size() / 64);  // most of the file is area coordinates
    std::unordered_map<std::int64_t, size_t> first;  // a station's place in data.stations by code
    first.reserve(list.size());
    size_t index = 0;
    for (const dom::element item : list) {
        ++index;
        stop.check();
        if (!item.is_object()) _not_object(STATION_FILE, index);
        Station st = _read_station(item, index, lines);
        // The master keeps one station per code; the first is the one the file meant to be there
        // (a later copy is most likely a repeated block), so the later one is left out, area and
        // all, and said so rather than lost from the table unseen.
        if (const auto [it, fresh] = first.try_emplace(st.code, data.stations.size()); !fresh) {
            data.repeated.note([&] {
                return fmt::format("駅コード {} の駅が {} 番目にもう一度出てきたので、最初の「{}」を残して「{}」は入れなかったぬん。",
                                   st.code, _count(index),
                                   data.stations[it->second].name, st.name);
            });
            continue;
        }
        data.stations.push_back(std::move(st));
        _take_area(data.areas, data.stations.back(), _member(item, "voronoi"));
    }
    return data;
}

// ---- output -----------------------------------------------------------------------------------

// Members of an object whose keys are already unique: appended directly, without the ordered
// object's linear search for an existing key.
void _put(Json& obj, const char* key, Json value) {
    obj.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

Json _text_array(const std::vector<const std::string*>& items) {
    Json arr = Json::array();
    auto& a = arr.get_ref<Json::array_t&>();
    a.reserve(items.size());
    for (const std::string* s : items) a.emplace_back(*s);
    return arr;
}

// What a station's lists already hold, by hash: a station may name any number of lines, and
// looking each one up in the lists so far would cost their square. Kept from station to station
// so that its tables are made once.
struct Seen {
    struct PairHash {
        size_t operator()(const std::pair<std::string_view, std::string_view>& p) const noexcept {
            const size_t h = std::hash<std::string_view>()(p.first);
            return h ^ (std::hash<std::string_view>()(p.second) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
        }
    };
    std::unordered_set<std::pair<std::string_view, std::string_view>, PairHash> routes;
    std::unordered_set<std::string_view> names, operators;
};

Json _station_json(Station& st, Seen& seen) {
    std::vector<const LineInfo*> routes;
    std::vector<const std::string*> names, operators;
    seen.routes.clear();
    seen.names.clear();
    seen.operators.clear();
    for (const LineInfo* li : st.lines) {
        if (seen.routes.emplace(li->op, li->name).second) routes.push_back(li);
        if (seen.names.insert(li->name).second) names.push_back(&li->name);
        if (!li->op.empty() && seen.operators.insert(li->op).second) operators.push_back(&li->op);
    }
    Json route_arr = Json::array();
    auto& ra = route_arr.get_ref<Json::array_t&>();
    ra.reserve(routes.size());
    for (const LineInfo* r : routes) ra.push_back(Json::array({r->op, r->name}));

    Json obj = Json::object();
    obj.get_ref<Json::object_t&>().reserve(13);
    _put(obj, "id", st.code);
    _put(obj, "name", std::move(st.name));
    _put(obj, "kana", std::move(st.kana));
    _put(obj, "lat", st.lat);
    _put(obj, "lon", st.lon);
    _put(obj, "pref", st.rank < PREFS.size() ? std::string(PREFS[st.rank]) : std::string());
    _put(obj, "routes", std::move(route_arr));
    _put(obj, "lines", _text_array(names));
    _put(obj, "operators", _text_array(operators));
    _put(obj, "railway", "");
    _put(obj, "closed", st.closed ? 1 : 0);
    _put(obj, "attr", std::move(st.attr));
    _put(obj, "address", std::move(st.address));
    return obj;
}

// A coordinate rounded to 5 decimals, in the shortest form that reads back as that value. For
// ordinary magnitudes this is the correctly rounded 5-decimal text without its trailing zeros
// (it has fewer digits than a double holds, so it reads back as itself and nothing shorter
// does); making it that way takes a third of the time, and areas are most of the output.
std::string _coord_text(double v) {
    const double a = std::abs(v);
    if (!(a >= 1e-3 && a < 1e9)) return core::shortest(core::round_decimals(v, 5));
    std::string s = core::fixed(v, 5);
    size_t end = s.size();
    while (s[end - 1] == '0') --end;
    if (s[end - 1] == '.') ++end;  // 112.0
    s.resize(end);
    return s;
}

// The documents are written entry by entry, so that no document of every station is ever held
// in memory at once: station entries laid out by dump_json, area rings by hand.
std::string _voronoi_text(const Areas& areas, const Stop& stop) {
    std::string out = "{\"count\":" + std::to_string(areas.entries.size()) + ",\"polygons\":{";
    out.reserve(areas.points.size() * 24 + areas.entries.size() * 16);
    for (size_t n = 0; n < areas.entries.size(); ++n) {
        const auto& e = areas.entries[n];
        stop.check();
        if (n) out += ',';
        out += '"' + std::to_string(e.code) + "\":[";
        for (size_t i = e.begin; i < e.end; ++i) {
            if (i != e.begin) out += ',';
            out += '[';
            out += _coord_text(areas.points[i].lon);
            out += ',';
            out += _coord_text(areas.points[i].lat);
            out += ']';
        }
        out += ']';
    }
    out += "}}";
    return out;
}

std::string _stations_text(std::vector<Station>& stations, const std::vector<size_t>& order, const Stop& stop) {
    std::string out = "{\"count\": " + std::to_string(stations.size()) +
                      ", \"source\": " + core::dump_json(Json(SOURCE)) + ", \"stations\": [";
    out.reserve(stations.size() * 400);
    Seen seen;
    for (size_t n = 0; n < order.size(); ++n) {
        stop.check();
        if (n) out += ", ";
        out += core::dump_json(_station_json(stations[order[n]], seen), core::JSON_SPACED);
    }
    out += "]}";
    return out;
}

void _log(const core::Log& log, const std::string& message) {
    if (log) log(message);
}

// The stations of `left` by name, then how many more; `rest` words the count.
void _log_left_out(const core::Log& log, const LeftOut& left, std::string_view rest) {
    for (const std::string& line : left.named) _log(log, line);
    if (left.count > left.named.size())
        _log(log, fmt::format("ほかにも {} 駅、{}", _count(left.count - left.named.size()), rest));
}

}  // namespace

std::size_t build(const fs::path& data, const core::Log& log, const net::CancelToken* cancel) {
    const fs::path folder = data.empty() ? core::tool_data_dir() : data;
    const Stop stop{cancel, core::path_to_utf8(folder)};
    for (const Input* in : {&STATION_FILE, &LINE_FILE, &COMPANY_FILE}) {
        std::error_code ec;
        if (!fs::exists(folder / in->name, ec))
            throw BuildError(fmt::format("{}のデータ({})が {} に無いぬん。", in->kind, in->name,
                                         core::path_to_utf8(folder)),
                             in->name);
    }

    _log(log, "路線と会社を読み込み中ぬん...");
    const CompanyTable companies = _read_companies(folder);
    const LineTable lines = _read_lines(folder, companies, stop);

    _log(log, "駅を読み込み中ぬん...");
    StationData data_read = _read_stations(folder, lines, stop);
    std::vector<Station>& stations = data_read.stations;
    const Areas& areas = data_read.areas;
    _log_left_out(log, data_read.repeated, "駅コードが前の駅と同じなので、最初の駅を残して入れなかったぬん。");
    _log_left_out(log, areas.thinned, "領域の点を見た目の変わらない数に減らしたぬん。");
    _log_left_out(log, areas.refused, "領域の点が多すぎるので、領域を入れなかったぬん（駅はそのままぬん）。");

    _log(log, "領域(ボロノイ)を書き出し中ぬん...");
    const std::string areas_text = _voronoi_text(areas, stop);
    const std::string tail = areas.failed > 0
                                 ? fmt::format("、{} 駅は閉じられなかったぬん", _count(areas.failed))
                                 : std::string();
    _log(log, fmt::format("領域 {} 駅ぶん（うち {} 駅は開いていたので矩形の縁で閉じたぬん{}）",
                          _count(areas.entries.size()), _count(areas.closed_up), tail));

    std::vector<size_t> order(stations.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // UTF-8 byte order is code-point order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Station& x = stations[a];
        const Station& y = stations[b];
        if (x.rank != y.rank) return x.rank < y.rank;
        return x.name < y.name;
    });

    const std::string stations_text = _stations_text(stations, order, stop);
    // The last moment to stop: from here both files are written, together.
    stop.check();
    core::write_file_atomic(folder / "voronoi.json", areas_text);
    core::write_file_atomic(folder / "stations.json", stations_text);
    const auto closed = static_cast<size_t>(
        std::count_if(stations.begin(), stations.end(), [](const Station& s) { return s.closed; }));

    _log(log, fmt::format("駅 {} (現役 {} / 廃駅 {})", _count(stations.size()), _count(stations.size() - closed),
                          _count(closed)));
    _log(log, fmt::format("路線 {} / 会社 {}", _count(lines.size()), _count(companies.size())));
    return stations.size();
}

}  // namespace pitamaru::pipeline
