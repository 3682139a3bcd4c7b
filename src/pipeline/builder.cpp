// Reading the dataset, the per-station tables, the area rings and the two output files.
#include "pipeline/builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/atomic_file.hpp"
#include "core/csv.hpp"
#include "core/json_file.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "pipeline/area_closing.hpp"

namespace pitamaru::pipeline {

const std::filesystem::path DEFAULT_DATA = core::exe_dir() / "data";

namespace {

namespace fs = std::filesystem;
using core::Json;

// The dataset is only looked up, never written back, so member order does not matter: the small
// line file is read as a plain document, the large station file as a stream (StationReader).
using Doc = nlohmann::json;

constexpr size_t NO_PREF_RANK = 99;

// One dataset file and the word that names it in messages.
struct Input {
    const char* kind;
    const char* name;
};

constexpr Input STATION_FILE{"駅", "kotorail_station.json"};
constexpr Input LINE_FILE{"路線", "kotorail_line.json"};
constexpr Input COMPANY_FILE{"会社", "kotorail_company.csv"};

[[noreturn]] void _fail(const Input& in, std::string_view what) {
    throw BuildError(fmt::format("{}のデータ({}){}", in.kind, in.name, what));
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

std::string _read(const fs::path& folder, const Input& in) {
    try {
        return core::read_file(folder / in.name);
    } catch (const core::FileError& e) {
        _fail(in, fmt::format("が読めないぬん: {}", e.what()));
    }
}

// Numbers as decimal text: 12 and 12.0 both read "12", so that either finds company 12.
std::string _number_text(std::int64_t n) { return std::to_string(n); }
std::string _number_text(std::uint64_t n) { return std::to_string(n); }
std::string _number_text(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e18)
        return std::to_string(static_cast<std::int64_t>(d));
    return core::shortest(d);
}

std::string _number_text(const Doc& v) {
    if (v.is_number_unsigned()) return _number_text(v.get<std::uint64_t>());
    if (v.is_number_integer()) return _number_text(v.get<std::int64_t>());
    return _number_text(v.get<double>());
}

// Line codes may be numbers or texts; the key keeps the two kinds apart, as the dataset does.
std::string _number_key(const std::string& digits) { return "#" + digits; }
std::string _text_key(const std::string& text) { return "$" + text; }

// ---- companies and lines ----------------------------------------------------------------------

using CompanyTable = std::unordered_map<std::string, std::string>;

CompanyTable _read_companies(const fs::path& folder) {
    std::string text = _read(folder, COMPANY_FILE);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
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

// The member `key`, or nullptr when it is absent or null.
const Doc* _member(const Doc& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

LineTable _read_lines(const fs::path& folder, const CompanyTable& companies) {
    const std::string text = _read(folder, LINE_FILE);
    Doc doc;
    try {
        doc = Doc::parse(text);
    } catch (const Doc::parse_error& e) {
        _not_json(LINE_FILE, e.byte);
    }
    if (!doc.is_array()) _fail(LINE_FILE, "が配列になっていないぬん。");

    LineTable lines;
    lines.reserve(doc.size());
    size_t index = 0;
    for (const Doc& item : doc) {
        ++index;
        if (!item.is_object()) _not_object(LINE_FILE, index);
        const Doc* code = _member(item, "code");
        std::string key;
        if (code && code->is_number())
            key = _number_key(_number_text(*code));
        else if (code && code->is_string())
            key = _text_key(code->get<std::string>());
        else
            _bad_field(LINE_FILE, index, "code", "無いか数値・文字列でない");
        const Doc* name = _member(item, "name");
        if (!name || !name->is_string()) _bad_field(LINE_FILE, index, "name", "無いか文字列でない");

        LineInfo info{name->get<std::string>(), {}};
        if (const Doc* cc = _member(item, "company_code")) {
            if (!cc->is_number() && !cc->is_string())
                _bad_field(LINE_FILE, index, "company_code", "数値・文字列でない");
            const std::string text = cc->is_string() ? cc->get<std::string>() : _number_text(*cc);
            if (auto it = companies.find(text); it != companies.end()) info.op = it->second;
        }
        lines.insert_or_assign(std::move(key), std::move(info));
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

// The areas in the order of their stations' first appearance: one shared point pool, so that
// thousands of small rings cost no allocation each.
struct Areas {
    struct Entry {
        std::int64_t code;
        size_t begin, end;  // range in `points`
    };
    std::vector<Entry> entries;
    std::unordered_map<std::int64_t, size_t> at;
    std::vector<LonLat> points;
    size_t closed_up = 0;
    size_t failed = 0;

    void put(std::int64_t code, size_t begin) {
        const Entry e{code, begin, points.size()};
        if (auto [it, fresh] = at.try_emplace(code, entries.size()); fresh)
            entries.push_back(e);
        else
            entries[it->second] = e;  // a later ring replaces, keeping the first place
    }
};

// Reads the station file in one pass without building a document of it: the file is large and
// most of it is coordinates, which go straight into the point pool.
class StationReader final : public nlohmann::json_sax<Doc> {
public:
    // `size` (the file's length) guesses the number of stations, to reserve room once.
    StationReader(const LineTable& lines, size_t size) : lines_(lines) {
        stations.reserve(size / 256);
        areas.points.reserve(size / 64);
    }

    std::vector<Station> stations;
    Areas areas;

    bool null() override { return _scalar({Scalar::NUL}); }
    bool boolean(bool v) override { return _scalar({Scalar::BOOL, v}); }
    bool number_integer(number_integer_t v) override { return _scalar({Scalar::INT, false, v}); }
    bool number_unsigned(number_unsigned_t v) override {
        return _scalar({Scalar::UINT, false, 0, v});
    }
    bool number_float(number_float_t v, const string_t&) override {
        return _scalar({Scalar::FLOAT, false, 0, 0, v});
    }
    bool string(string_t& v) override { return _scalar({Scalar::STR, false, 0, 0, 0.0, &v}); }
    bool binary(binary_t&) override { return _scalar({Scalar::NUL}); }
    bool key(string_t& k) override;
    bool start_object(std::size_t) override { return _open(false); }
    bool start_array(std::size_t) override { return _open(true); }
    bool end_object() override { return _close(); }
    bool end_array() override { return _close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        _not_json(STATION_FILE, position);
    }

private:
    struct Scalar {
        enum Kind { NUL, BOOL, INT, UINT, FLOAT, STR } kind;
        bool b = false;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        double d = 0.0;
        std::string* s = nullptr;

        bool is_number() const { return kind == INT || kind == UINT || kind == FLOAT; }
        double number() const {
            return kind == INT ? static_cast<double>(i) : kind == UINT ? static_cast<double>(u) : d;
        }
    };

    enum class Ctx { TOP, LIST, STATION, LINES, FEATURE, GEOMETRY, COORDS };
    enum class Key {
        OTHER,
        CODE,
        NAME,
        KANA,
        LAT,
        LNG,
        PREF,
        LINES,
        CLOSED,
        ATTR,
        ADDRESS,
        VORONOI,
        GEOMETRY,
        TYPE,
        COORDINATES
    };
    enum class Got { ABSENT, OK, BAD };
    enum class Geo { NONE, POLYGON, LINE_STRING };

    // The coordinates as a flat token list, read once the whole station is known (its type and
    // position may come after them).
    struct Tok {
        enum Kind : std::uint8_t { OPEN, CLOSE, NUM, OTHER } kind;
        double v = 0.0;
    };

    bool _scalar(const Scalar& v);
    bool _open(bool array);
    bool _close();
    void _station_field(const Scalar& v);
    void _line_ref(const Scalar& v);
    void _reset_geometry() {
        geo_ = Geo::NONE;
        coords_ok_ = false;
        toks_.clear();
    }
    void _finish_station();
    void _take_area(const Station& st, double lon, double lat);
    bool _read_points(size_t& i);

    const LineTable& lines_;
    std::vector<Ctx> ctx_{Ctx::TOP};
    int skip_ = 0;  // depth inside a value nobody reads
    Key key_ = Key::OTHER;
    size_t index_ = 0;  // of the current station, from 1

    Station cur_;
    Got code_ = Got::ABSENT, name_ = Got::ABSENT, kana_ = Got::ABSENT, lat_ = Got::ABSENT,
        lng_ = Got::ABSENT, lines_got_ = Got::ABSENT, attr_ = Got::ABSENT, address_ = Got::ABSENT;
    Geo geo_ = Geo::NONE;
    bool coords_ok_ = false;
    std::vector<Tok> toks_;
    std::string line_key_;
};

bool StationReader::key(string_t& k) {
    if (skip_) return true;
    key_ = Key::OTHER;
    switch (ctx_.back()) {
        case Ctx::STATION: {
            static const std::unordered_map<std::string, Key> KEYS{
                {"code", Key::CODE},       {"name", Key::NAME},       {"name_kana", Key::KANA},
                {"lat", Key::LAT},         {"lng", Key::LNG},         {"prefecture", Key::PREF},
                {"lines", Key::LINES},     {"closed", Key::CLOSED},   {"attr", Key::ATTR},
                {"address", Key::ADDRESS}, {"voronoi", Key::VORONOI},
            };
            if (auto it = KEYS.find(k); it != KEYS.end()) key_ = it->second;
            break;
        }
        case Ctx::FEATURE:
            if (k == "geometry") key_ = Key::GEOMETRY;
            break;
        case Ctx::GEOMETRY:
            if (k == "type") key_ = Key::TYPE;
            if (k == "coordinates") key_ = Key::COORDINATES;
            break;
        default: break;
    }
    return true;
}

bool StationReader::_scalar(const Scalar& v) {
    if (skip_) return true;
    switch (ctx_.back()) {
        case Ctx::TOP: _fail(STATION_FILE, "が配列になっていないぬん。");
        case Ctx::LIST: _not_object(STATION_FILE, ++index_);
        case Ctx::STATION: _station_field(v); break;
        case Ctx::LINES: _line_ref(v); break;
        case Ctx::FEATURE:
            if (key_ == Key::GEOMETRY) _reset_geometry();
            break;
        case Ctx::GEOMETRY:
            if (key_ == Key::TYPE) {
                geo_ = Geo::NONE;
                if (v.kind == Scalar::STR && *v.s == "Polygon") geo_ = Geo::POLYGON;
                if (v.kind == Scalar::STR && *v.s == "LineString") geo_ = Geo::LINE_STRING;
            } else if (key_ == Key::COORDINATES) {
                coords_ok_ = false;
                toks_.clear();
            }
            break;
        case Ctx::COORDS:
            toks_.push_back(v.is_number() ? Tok{Tok::NUM, v.number()} : Tok{Tok::OTHER});
            break;
    }
    return true;
}

void StationReader::_station_field(const Scalar& v) {
    const bool null = v.kind == Scalar::NUL;
    auto text = [&](Got& got, std::string& out) {
        out.clear();
        got = null ? Got::ABSENT : v.kind == Scalar::STR ? Got::OK : Got::BAD;
        if (got == Got::OK) out = std::move(*v.s);
    };
    auto number = [&](Got& got, Json& out) {
        got = null ? Got::ABSENT : v.is_number() ? Got::OK : Got::BAD;
        if (v.kind == Scalar::INT) out = v.i;
        if (v.kind == Scalar::UINT) out = v.u;
        if (v.kind == Scalar::FLOAT) out = v.d;
    };
    switch (key_) {
        case Key::CODE:
            code_ = null ? Got::ABSENT : Got::BAD;
            if (v.kind == Scalar::INT) {
                cur_.code = v.i;
                code_ = Got::OK;
            } else if (v.kind == Scalar::UINT &&
                       v.u <=
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                cur_.code = static_cast<std::int64_t>(v.u);
                code_ = Got::OK;
            }
            break;
        case Key::NAME: text(name_, cur_.name); break;
        case Key::KANA: text(kana_, cur_.kana); break;
        case Key::ATTR: text(attr_, cur_.attr); break;
        case Key::ADDRESS: text(address_, cur_.address); break;
        case Key::LAT: number(lat_, cur_.lat); break;
        case Key::LNG: number(lng_, cur_.lon); break;
        case Key::PREF:
            cur_.rank = NO_PREF_RANK;
            if (v.kind == Scalar::INT && v.i >= 1 && v.i <= static_cast<std::int64_t>(PREFS.size()))
                cur_.rank = static_cast<size_t>(v.i - 1);
            if (v.kind == Scalar::UINT && v.u >= 1 && v.u <= PREFS.size())
                cur_.rank = static_cast<size_t>(v.u - 1);
            break;
        case Key::CLOSED:
            // true, a non-zero number or a non-empty text
            cur_.closed = (v.kind == Scalar::BOOL && v.b) || (v.kind == Scalar::INT && v.i != 0) ||
                          (v.kind == Scalar::UINT && v.u != 0) ||
                          (v.kind == Scalar::FLOAT && v.d != 0.0) ||
                          (v.kind == Scalar::STR && !v.s->empty());
            break;
        case Key::LINES:
            cur_.lines.clear();
            lines_got_ = null ? Got::ABSENT : Got::BAD;
            break;
        case Key::VORONOI: _reset_geometry(); break;
        default: break;
    }
}

void StationReader::_line_ref(const Scalar& v) {
    switch (v.kind) {
        case Scalar::INT: line_key_ = _number_key(_number_text(v.i)); break;
        case Scalar::UINT: line_key_ = _number_key(_number_text(v.u)); break;
        case Scalar::FLOAT: line_key_ = _number_key(_number_text(v.d)); break;
        case Scalar::STR: line_key_ = _text_key(*v.s); break;
        default: return;
    }
    // A code the line file does not know is passed over.
    if (auto it = lines_.find(line_key_); it != lines_.end()) cur_.lines.push_back(&it->second);
}

bool StationReader::_open(bool array) {
    if (skip_) {
        ++skip_;
        return true;
    }
    Ctx next = Ctx::TOP;  // TOP here means: skip the container
    switch (ctx_.back()) {
        case Ctx::TOP:
            if (!array) _fail(STATION_FILE, "が配列になっていないぬん。");
            next = Ctx::LIST;
            break;
        case Ctx::LIST:
            ++index_;
            if (array) _not_object(STATION_FILE, index_);
            cur_ = Station{};
            code_ = name_ = kana_ = lat_ = lng_ = lines_got_ = attr_ = address_ = Got::ABSENT;
            _reset_geometry();
            next = Ctx::STATION;
            break;
        case Ctx::STATION:
            switch (key_) {
                case Key::LINES:
                    cur_.lines.clear();
                    lines_got_ = array ? Got::OK : Got::BAD;
                    if (array) next = Ctx::LINES;
                    break;
                case Key::VORONOI:
                    _reset_geometry();
                    if (!array) next = Ctx::FEATURE;
                    break;
                case Key::CODE: code_ = Got::BAD; break;
                case Key::NAME: name_ = Got::BAD; break;
                case Key::KANA: kana_ = Got::BAD; break;
                case Key::ATTR: attr_ = Got::BAD; break;
                case Key::ADDRESS: address_ = Got::BAD; break;
                case Key::LAT: lat_ = Got::BAD; break;
                case Key::LNG: lng_ = Got::BAD; break;
                case Key::PREF: cur_.rank = NO_PREF_RANK; break;
                case Key::CLOSED: cur_.closed = false; break;
                default: break;
            }
            break;
        case Ctx::FEATURE:
            if (key_ == Key::GEOMETRY) {
                _reset_geometry();
                if (!array) next = Ctx::GEOMETRY;
            }
            break;
        case Ctx::GEOMETRY:
            if (key_ == Key::TYPE) geo_ = Geo::NONE;
            if (key_ == Key::COORDINATES) {
                toks_.clear();
                coords_ok_ = array;
                if (array) {
                    toks_.push_back({Tok::OPEN});
                    next = Ctx::COORDS;
                }
            }
            break;
        case Ctx::COORDS:
            if (array) {
                toks_.push_back({Tok::OPEN});
                next = Ctx::COORDS;
            } else {
                toks_.push_back({Tok::OTHER});
            }
            break;
        case Ctx::LINES: break;  // a nested value is no line code
    }
    if (next == Ctx::TOP)
        skip_ = 1;
    else
        ctx_.push_back(next);
    return true;
}

bool StationReader::_close() {
    if (skip_) {
        --skip_;
        return true;
    }
    const Ctx done = ctx_.back();
    ctx_.pop_back();
    if (done == Ctx::COORDS) toks_.push_back({Tok::CLOSE});
    if (done == Ctx::STATION) _finish_station();
    return true;
}

void StationReader::_finish_station() {
    const Input& in = STATION_FILE;
    if (code_ != Got::OK) _bad_field(in, index_, "code", "無いか整数でない");
    if (name_ != Got::OK) _bad_field(in, index_, "name", "無いか文字列でない");
    if (kana_ == Got::BAD) _bad_field(in, index_, "name_kana", "文字列でない");
    if (lat_ != Got::OK) _bad_field(in, index_, "lat", "無いか数値でない");
    if (lng_ != Got::OK) _bad_field(in, index_, "lng", "無いか数値でない");
    if (lines_got_ == Got::BAD) _bad_field(in, index_, "lines", "配列でない");
    if (attr_ == Got::BAD) _bad_field(in, index_, "attr", "文字列でない");
    if (address_ == Got::BAD) _bad_field(in, index_, "address", "文字列でない");
    _take_area(cur_, cur_.lon.get<double>(), cur_.lat.get<double>());
    stations.push_back(std::move(cur_));
    cur_ = Station{};
}

// A list of [lon, lat, ...] points at toks_[i], appended to the pool; i moves past it. False
// when it is not such a list.
bool StationReader::_read_points(size_t& i) {
    const auto& t = toks_;
    if (i >= t.size() || t[i].kind != Tok::OPEN) return false;
    ++i;
    while (i < t.size() && t[i].kind != Tok::CLOSE) {
        if (t[i].kind != Tok::OPEN || i + 2 >= t.size() || t[i + 1].kind != Tok::NUM ||
            t[i + 2].kind != Tok::NUM)
            return false;
        areas.points.push_back({t[i + 1].v, t[i + 2].v});
        i += 3;
        // Anything after the two numbers (a height) is passed over.
        for (int depth = 1; i < t.size() && depth > 0; ++i) {
            if (t[i].kind == Tok::OPEN) ++depth;
            if (t[i].kind == Tok::CLOSE) --depth;
        }
    }
    if (i >= t.size()) return false;
    ++i;
    return true;
}

void StationReader::_take_area(const Station& st, double lon, double lat) {
    auto& pts = areas.points;
    const size_t begin = pts.size();
    bool ok = false;
    if (geo_ == Geo::POLYGON && coords_ok_) {
        // The outer boundary only: the first ring of the list.
        size_t i = 1;
        ok = _read_points(i);
    } else if (geo_ == Geo::LINE_STRING && coords_ok_) {
        size_t i = 0;
        if (_read_points(i) && pts.size() > begin) {
            const Ring line(pts.begin() + static_cast<std::ptrdiff_t>(begin), pts.end());
            pts.resize(begin);
            if (auto ring = close_open_region(line, lon, lat)) {
                pts.insert(pts.end(), ring->begin(), ring->end());
                ok = true;
                ++areas.closed_up;
            }
        }
    }
    if (!ok || pts.size() == begin) {
        pts.resize(begin);
        ++areas.failed;
        return;
    }
    areas.put(st.code, begin);
}

struct StationData {
    std::vector<Station> stations;
    Areas areas;
};

StationData _read_stations(const fs::path& folder, const LineTable& lines) {
    const std::string text = _read(folder, STATION_FILE);
    StationReader reader(lines, text.size());
    Doc::sax_parse(text, &reader);
    return {std::move(reader.stations), std::move(reader.areas)};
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

// Adds `item` unless an equal one is already there; the lists are a station's few lines.
template <class T, class Eq>
void _add_once(std::vector<T>& list, const T& item, Eq eq) {
    if (std::none_of(list.begin(), list.end(), [&](const T& x) { return eq(x, item); }))
        list.push_back(item);
}

Json _station_json(Station& st) {
    std::vector<const LineInfo*> routes;
    std::vector<const std::string*> names, operators;
    const auto same_text = [](const std::string* a, const std::string* b) { return *a == *b; };
    for (const LineInfo* li : st.lines) {
        _add_once(routes, li, [](const LineInfo* a, const LineInfo* b) {
            return a->op == b->op && a->name == b->name;
        });
        _add_once(names, &li->name, same_text);
        if (!li->op.empty()) _add_once(operators, &li->op, same_text);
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
std::string _voronoi_text(const Areas& areas) {
    std::string out = "{\"count\":" + std::to_string(areas.entries.size()) + ",\"polygons\":{";
    out.reserve(areas.points.size() * 24 + areas.entries.size() * 16);
    for (size_t n = 0; n < areas.entries.size(); ++n) {
        const auto& e = areas.entries[n];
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

std::string _stations_text(std::vector<Station>& stations, const std::vector<size_t>& order) {
    std::string out = "{\"count\": " + std::to_string(stations.size()) +
                      ", \"source\": " + core::dump_json(Json(SOURCE)) + ", \"stations\": [";
    out.reserve(stations.size() * 400);
    for (size_t n = 0; n < order.size(); ++n) {
        if (n) out += ", ";
        out += core::dump_json(_station_json(stations[order[n]]), core::JSON_SPACED);
    }
    out += "]}";
    return out;
}

void _log(const core::Log& log, const std::string& message) {
    if (log) log(message);
}

}  // namespace

std::size_t build(const fs::path& data, const core::Log& log) {
    const fs::path folder = data.empty() ? DEFAULT_DATA : data;
    for (const Input* in : {&STATION_FILE, &LINE_FILE, &COMPANY_FILE}) {
        std::error_code ec;
        if (!fs::exists(folder / in->name, ec))
            throw BuildError(fmt::format("{}のデータ({})が無いぬん。", in->kind, in->name));
    }

    _log(log, "路線と会社を読み込み中ぬん...");
    const CompanyTable companies = _read_companies(folder);
    const LineTable lines = _read_lines(folder, companies);

    _log(log, "駅を読み込み中ぬん...");
    auto [stations, areas] = _read_stations(folder, lines);

    _log(log, "領域(ボロノイ)を書き出し中ぬん...");
    core::write_file_atomic(folder / "voronoi.json", _voronoi_text(areas));
    const std::string tail = areas.failed > 0
                                 ? fmt::format("、{} 駅は閉じられなかったぬん", areas.failed)
                                 : std::string();
    _log(log, fmt::format("領域 {} 駅ぶん（うち {} 駅は開いていたので矩形の縁で閉じたぬん{}）",
                          areas.entries.size(), areas.closed_up, tail));

    std::vector<size_t> order(stations.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // UTF-8 byte order is code-point order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Station& x = stations[a];
        const Station& y = stations[b];
        if (x.rank != y.rank) return x.rank < y.rank;
        return x.name < y.name;
    });

    core::write_file_atomic(folder / "stations.json", _stations_text(stations, order));
    const auto closed = static_cast<size_t>(
        std::count_if(stations.begin(), stations.end(), [](const Station& s) { return s.closed; }));

    _log(log, fmt::format("駅 {} (現役 {} / 廃駅 {})", stations.size(), stations.size() - closed,
                          closed));
    _log(log, fmt::format("路線 {} / 会社 {}", lines.size(), companies.size()));
    return stations.size();
}

}  // namespace pitamaru::pipeline
