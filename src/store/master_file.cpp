// The station master import.
#include "store/master_file.hpp"

#include <simdjson.h>

#include <cmath>
#include <fstream>
#include <tuple>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

namespace {

// The master is read with simdjson: it is parsed at every start after a change of the file, and
// a DOM of nlohmann objects for 9,000 stations costs more than the rest of the start together.
using simdjson::dom::element;

std::string _where(const std::filesystem::path& path) { return core::path_to_utf8(path); }

[[noreturn]] void _bad(const std::filesystem::path& path, const std::string& why) {
    throw StoreError("駅データ(" + _where(path) + ")が読めなかったぬん: " + why);
}

struct Reader {
    const std::filesystem::path& path;
    size_t n = 0;  // the station's position in the file, from 1

    [[noreturn]] void bad(const std::string& what) const { _bad(path, std::to_string(n) + " 番目の駅" + what); }

    // A text member; an integer is taken as its decimal text. Absent or null: "" (or an error).
    std::string text(element s, const char* member, bool required) const {
        element v;
        if (s[member].get(v) != simdjson::SUCCESS || v.is_null()) {
            if (required) bad("に " + std::string(member) + " が無いぬん");
            return {};
        }
        if (v.is_string()) return std::string(std::string_view(v));
        if (v.is_int64()) return std::to_string(std::int64_t(v));
        bad("の " + std::string(member) + " が文字ではないぬん");
    }

    double number(element s, const char* member) const {
        double d = 0;
        if (s[member].get(d) != simdjson::SUCCESS) bad("に数値の " + std::string(member) + " が無いぬん");
        return d;
    }

    // The texts of a list joined by `sep`.
    std::string joined(element list, char sep) const {
        simdjson::dom::array items;
        if (list.get(items) != simdjson::SUCCESS) bad("の路線・事業者が一覧ではないぬん");
        std::string out;
        bool first = true;
        for (element item : items) {
            std::string_view t;
            if (item.get(t) != simdjson::SUCCESS) bad("の路線・事業者が文字ではないぬん");
            if (!first) out += sep;
            first = false;
            out += t;
        }
        return out;
    }
};

}  // namespace

std::string missing_master_message(const std::filesystem::path& path) {
    return "駅データ(" + _where(path) + ")が無い。\n"
           "  fetch_kotorail_db   (OSMから取得)\n"
           "  build_stations   (集約)\n"
           "を先に実行すること。";
}

std::vector<MasterRow> read_master_file(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) throw StoreError(missing_master_message(path));
    std::string text;
    try {
        text = core::read_file(path);
    } catch (const core::FileError& e) {
        _bad(path, e.what());
    }
    core::drop_bom(text);
    simdjson::dom::parser parser;
    element doc;
    if (const auto err = parser.parse(text).get(doc); err != simdjson::SUCCESS)
        _bad(path, err == simdjson::UTF8_ERROR ? "UTF-8 ではないぬん" : "JSON として読めないぬん");
    simdjson::dom::array list;
    if (doc["stations"].get(list) != simdjson::SUCCESS) _bad(path, "stations の一覧が無いぬん");

    std::vector<MasterRow> rows;
    rows.reserve(list.size());
    Reader read{path};
    for (element s : list) {
        ++read.n;
        if (!s.is_object()) read.bad("が JSON オブジェクトではないぬん");
        MasterRow r;
        // Records hang on the id: a station without a usable one refuses the whole file, which
        // leaves the table and its records as they were.
        element id;
        if (s["id"].get(id) != simdjson::SUCCESS) read.bad("に整数の id が無いぬん");
        if (id.is_int64()) {
            r.id = std::int64_t(id);
        } else {
            double d = 0;
            if (id.get(d) != simdjson::SUCCESS || std::trunc(d) != d || std::abs(d) > 9e15)
                read.bad("に整数の id が無いぬん");
            r.id = static_cast<std::int64_t>(d);
        }
        r.name = read.text(s, "name", true);
        r.kana = read.text(s, "kana", false);
        r.en = read.text(s, "en", false);
        // A position off the globe keeps its station, and so its records, at the globe's edge,
        // where its dot still draws.
        const double lat = read.number(s, "lat");
        const double lon = read.number(s, "lon");
        std::tie(r.lat, r.lon) = core::onto_world(lat, lon);
        r.pref = read.text(s, "pref", true);
        if (simdjson::dom::array routes; s["routes"].get(routes) == simdjson::SUCCESS) {
            bool first = true;
            for (element route : routes) {
                if (!first) r.lines += '|';
                first = false;
                r.lines += read.joined(route, '\t');
            }
        }
        if (element ops; s["operators"].get(ops) == simdjson::SUCCESS && ops.is_array()) r.operators = read.joined(ops, '|');
        r.railway = read.text(s, "railway", false);
        if (element closed; s["closed"].get(closed) == simdjson::SUCCESS && !closed.is_null()) {
            // A flag: any number but 0 sets it (a cast of 1e300 to an integer would be undefined).
            double d = 0;
            if (closed.is_bool())
                r.closed = bool(closed) ? 1 : 0;
            else if (closed.get(d) == simdjson::SUCCESS)
                r.closed = d != 0 ? 1 : 0;
            else
                read.bad("の closed が数値ではないぬん");
        }
        r.attr = read.text(s, "attr", false);
        rows.push_back(std::move(r));
    }
    return rows;
}

bool master_reads(const std::filesystem::path& path) {
    try {
        read_master_file(path);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

void insert_master_rows(Db& db, const std::vector<MasterRow>& rows) {
    Statement st = db.prepare(INSERT_STATION);
    for (const auto& r : rows)
        st.run(r.id, r.name, r.kana, r.en, r.lat, r.lon, r.pref, r.lines, r.operators, r.railway,
               std::int64_t{0}, r.closed, r.attr);
}

std::string master_source_tag(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // 500 characters are at most 2000 bytes of UTF-8, after a byte-order mark the count leaves out.
    std::string head(core::UTF8_BOM.size() + 2000, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const std::string_view body = core::skip_bom(head);
    size_t bytes = 0;
    for (size_t chars = 0; bytes < body.size() && chars < 500; ++chars) {
        const auto b = static_cast<unsigned char>(body[bytes]);
        bytes += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    std::string_view text = body.substr(0, std::min(bytes, body.size()));

    constexpr std::string_view NEEDLE = "\"source\"";
    for (size_t at = text.find(NEEDLE); at != std::string_view::npos; at = text.find(NEEDLE, at + 1)) {
        std::string_view rest = core::lstrip_ws(text.substr(at + NEEDLE.size()));
        if (!rest.starts_with(':')) continue;
        rest = core::lstrip_ws(rest.substr(1));
        if (!rest.starts_with('"')) continue;
        rest.remove_prefix(1);
        const size_t close = rest.find('"');
        if (close == std::string_view::npos) continue;
        return std::string(rest.substr(0, close));
    }
    return {};
}

}  // namespace pitamaru::store
