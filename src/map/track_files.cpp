// GPX through pugixml, comparing local names only so that every GPX version and namespace (or
// none) reads the same; CSV through the program's CSV reader after UTF-8 / cp932 decoding.
#include "map/track_files.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/csv.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace pitamaru::map {

namespace {

constexpr size_t DATE_CHARS = 10;

// A decimal number with white space around it allowed; nullopt for anything else, including
// infinities and NaN, which would poison the bounds and the map view.
std::optional<double> _parse_decimal(std::string_view s) {
    s = core::strip_ws(s);
    if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The tag without its namespace prefix.
std::string_view _local_name(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The text of an element up to its first child element (comments do not interrupt it).
std::string _leading_text(const pugi::xml_node& node) {
    std::string out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) break;
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    }
    return out;
}

// The first `n` characters (code points) of UTF-8 text.
std::string _first_chars(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t count = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && count++ == n) break;
    }
    return std::string(s.substr(0, i));
}

// Line and column (both from 1) of a byte offset, for the message about a broken file.
std::pair<size_t, size_t> _line_column(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t start = before.rfind('\n');
    const size_t column = core::code_points(start == std::string_view::npos ? before : before.substr(start + 1)) + 1;
    return {line, column};
}

std::string _ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool _is_point_tag(std::string_view local) { return local == "trkpt" || local == "rtept" || local == "wpt"; }

// The text of the point's first time child, or empty.
std::string _time_of(const pugi::xml_node& point) {
    for (pugi::xml_node c = point.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && _local_name(c) == "time") return _leading_text(c);
    return {};
}

class PointWalker : public pugi::xml_tree_walker {
public:
    PointWalker(TrackPoints& out, bool with_times) : out_(out), with_times_(with_times) {}

    bool for_each(pugi::xml_node& node) override {
        if (node.type() != pugi::node_element || !_is_point_tag(_local_name(node))) return true;
        const auto lat = _parse_decimal(node.attribute("lat").value());
        const auto lon = _parse_decimal(node.attribute("lon").value());
        if (!lat || !lon) return true;
        if (!out_.date) {
            for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || _local_name(c) != "time") continue;
                const std::string text = _leading_text(c);
                if (text.empty()) continue;
                // Even white space alone settles the date: later points are not asked.
                out_.date = _first_chars(core::strip_ws(text), DATE_CHARS);
                break;
            }
        }
        out_.points.emplace_back(*lat, *lon);
        if (with_times_) out_.times.push_back(std::string(core::strip_ws(_time_of(node))));
        return true;
    }

private:
    TrackPoints& out_;
    bool with_times_;
};

}  // namespace

TrackPoints parse_gpx_bytes(std::string_view bytes, bool with_times) {
    pugi::xml_document doc;
    // A time element holding only blanks still counts as a time, so its blanks are kept.
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result) {
        const auto [line, column] = _line_column(bytes, static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)));
        throw TrackFileError(fmt::format("{} (line {}, column {})", result.description(), line, column));
    }
    TrackPoints out;
    PointWalker walker(out, with_times);
    doc.traverse(walker);
    return out;
}

TrackPoints parse_gpx(const std::filesystem::path& path) { return parse_gpx_bytes(core::read_file(path)); }

TrackPoints parse_csv_bytes(std::string_view bytes, bool with_times) {
    TrackPoints out;
    const std::optional<std::string> text = core::decode_text(bytes);
    if (!text) return out;
    const std::vector<core::CsvRecord> rows = core::read_csv_lines(core::split_lines(*text));
    if (rows.empty()) return out;

    std::optional<size_t> lat_col, lon_col;
    size_t time_col = std::string::npos;  // none; a header may name one
    for (size_t i = 0; i < rows[0].size(); ++i) {
        // ASCII folding is enough: no other character lower-cases into these names.
        const std::string cell = _ascii_lower(core::strip_ws(rows[0][i]));
        if (!lat_col && (cell == "lat" || cell == "latitude" || cell == "緯度")) lat_col = i;
        if (!lon_col && (cell == "lon" || cell == "lng" || cell == "long" || cell == "longitude" || cell == "経度"))
            lon_col = i;
        if (time_col == std::string::npos && (cell == "時刻" || cell == "日時" || cell == "time" || cell == "timestamp" || cell == "datetime"))
            time_col = i;
    }
    size_t first = 1;
    if (!lat_col || !lon_col) {
        // No usable header: read by position from the first row on.
        lat_col = 0;
        lon_col = 1;
        time_col = std::string::npos;
        first = 0;
    }
    const size_t need = std::max(*lat_col, *lon_col) + 1;
    for (size_t r = first; r < rows.size(); ++r) {
        const core::CsvRecord& row = rows[r];
        if (row.size() < need) continue;
        const auto lat = _parse_decimal(row[*lat_col]);
        const auto lon = _parse_decimal(row[*lon_col]);
        if (!lat || !lon) continue;
        if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) continue;
        out.points.emplace_back(*lat, *lon);
        if (with_times)
            out.times.push_back(time_col < row.size() ? std::string(core::strip_ws(row[time_col])) : "");
    }
    return out;
}

TrackPoints parse_csv(const std::filesystem::path& path) { return parse_csv_bytes(core::read_file(path)); }

bool is_csv_name(const std::filesystem::path& path) {
    const std::string name = core::path_to_utf8(path);
    return name.size() >= 4 && _ascii_lower(std::string_view(name).substr(name.size() - 4)) == ".csv";
}

TrackPoints read_points(const std::filesystem::path& path, bool with_times) {
    const std::string bytes = core::read_file(path);
    return is_csv_name(path) ? parse_csv_bytes(bytes, with_times) : parse_gpx_bytes(bytes, with_times);
}

}  // namespace pitamaru::map
