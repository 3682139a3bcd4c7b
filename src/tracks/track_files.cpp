// GPX through pugixml, comparing local names only so that every GPX version and namespace (or
// none) reads the same; CSV through the program's CSV reader after UTF-8 / cp932 decoding.
#include "tracks/track_files.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/csv.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "tracks/log_formats.hpp"

namespace pitamaru::tracks {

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

std::string _too_large(std::uintmax_t size, std::uintmax_t limit) {
    return fmt::format("ファイルが大きすぎるぬん（{}。GPSログとして読めるのは {} までぬん）。"
                       "記録アプリで日ごとなどに分けて書き出してほしいぬん。",
                       core::size_in_mb(size), core::size_in_mb(limit));
}

std::string _too_many_points() {
    return fmt::format("位置の点が多すぎるぬん（{} 点を超えているぬん）。記録アプリで日ごとなどに分けて書き出してほしいぬん。",
                       core::group_thousands(static_cast<std::int64_t>(LOG_MAX_POINTS)));
}

void _check_size(std::uintmax_t size, std::uintmax_t limit) {
    if (size > limit) throw TrackFileError(_too_large(size, limit));
}

class PointWalker : public pugi::xml_tree_walker {
public:
    PointWalker(TrackPoints& out, bool with_times) : out_(out), with_times_(with_times) {}

    // Whether the walk stopped at LOG_MAX_POINTS.
    bool too_many = false;

    bool for_each(pugi::xml_node& node) override {
        if (node.type() != pugi::node_element || !_is_point_tag(_local_name(node))) return true;
        const auto lat = _parse_decimal(node.attribute("lat").value());
        const auto lon = _parse_decimal(node.attribute("lon").value());
        if (!lat || !lon) return true;
        if (out_.points.size() == LOG_MAX_POINTS) {
            too_many = true;
            return false;
        }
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
    _check_size(bytes.size(), GPX_MAX_BYTES);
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
    if (walker.too_many) throw TrackFileError(_too_many_points());
    return out;
}

TrackPoints parse_gpx(const std::filesystem::path& path) { return parse_gpx_bytes(read_log_file(path)); }

namespace {

// The columns of a CSV log, found in its first record, and the cells of each record that the
// points need; every other cell is looked at and let go.
class CsvLogReader {
public:
    CsvLogReader(TrackPoints& out, bool with_times) : out_(out), with_times_(with_times) {}

    void field(size_t column, std::string_view text) {
        if (records_ == 0) _header_cell(column, text);
        if (column == lat_col_) lat_.assign(text);
        if (column == lon_col_) lon_.assign(text);
        if (column == time_col_) time_.assign(text);
    }

    void end(size_t fields) {
        if (records_++ == 0) {
            const bool header = header_lat_ && header_lon_;
            if (header) {
                lat_col_ = *header_lat_;
                lon_col_ = *header_lon_;
                time_col_ = header_time_;
                return;
            }
            // No usable header: read by position from the first row on, this one included.
            time_col_ = NONE;
        }
        if (fields < std::max(lat_col_, lon_col_) + 1) return;
        const auto lat = _parse_decimal(lat_);
        const auto lon = _parse_decimal(lon_);
        if (!lat || !lon) return;
        if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return;
        if (out_.points.size() == LOG_MAX_POINTS) throw TrackFileError(_too_many_points());
        out_.points.emplace_back(*lat, *lon);
        if (with_times_) out_.times.push_back(time_col_ < fields ? std::string(core::strip_ws(time_)) : "");
    }

private:
    static constexpr size_t NONE = std::string::npos;

    void _header_cell(size_t i, std::string_view text) {
        // Header names are short: a longer cell is never one, and is not copied to be folded.
        const std::string_view word = core::strip_ws(text);
        if (word.size() > 16) return;
        // ASCII folding is enough: no other character lower-cases into these names.
        const std::string cell = _ascii_lower(word);
        if (!header_lat_ && (cell == "lat" || cell == "latitude" || cell == "緯度")) header_lat_ = i;
        if (!header_lon_ && (cell == "lon" || cell == "lng" || cell == "long" || cell == "longitude" || cell == "経度"))
            header_lon_ = i;
        if (header_time_ == NONE && (cell == "時刻" || cell == "日時" || cell == "time" || cell == "timestamp" || cell == "datetime"))
            header_time_ = i;
    }

    TrackPoints& out_;
    bool with_times_;
    size_t records_ = 0;
    std::optional<size_t> header_lat_, header_lon_;
    size_t header_time_ = NONE;
    // Until the header is read, the first two columns, kept in case there is none.
    size_t lat_col_ = 0, lon_col_ = 1, time_col_ = NONE;
    std::string lat_, lon_, time_;
};

std::string _unclosed_text(const std::vector<size_t>& lines) {
    std::vector<std::string> shown;
    for (size_t line : lines) shown.push_back(core::group_thousands(static_cast<std::int64_t>(line)) + " 行目");
    return fmt::format("位置の点が見つからないぬん。{}で「\"」が閉じていないので、その行を直してみてほしいぬん。",
                       core::joined_first(shown, 5, "・"));
}

}  // namespace

TrackPoints parse_csv_bytes(std::string_view bytes, bool with_times) {
    _check_size(bytes.size(), CSV_LOG_MAX_BYTES);
    TrackPoints out;
    std::string decoded;
    const std::optional<std::string_view> text = core::decode_text_view(bytes, decoded);
    if (!text) return out;
    CsvLogReader reader(out, with_times);
    const core::CsvFields fields{
        [&](size_t column, std::string_view cell) { reader.field(column, cell); },
        [&](size_t n, size_t) { reader.end(n); },
    };
    out.unclosed = core::read_csv_fields(*text, fields).unclosed;
    if (out.points.size() < 2 && !out.unclosed.empty()) throw TrackFileError(_unclosed_text(out.unclosed));
    return out;
}

TrackPoints parse_csv(const std::filesystem::path& path) { return parse_csv_bytes(read_log_file(path)); }

void check_log_size(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be told leaves the reading to say what is wrong.
    if (!ec) _check_size(size, log_format_for(path).max_bytes);
}

std::string read_log_file(const std::filesystem::path& path) {
    check_log_size(path);
    return core::read_file(path);
}

TrackPoints read_points(const std::filesystem::path& path, bool with_times) {
    const std::string bytes = read_log_file(path);
    return log_format_for(path).parse(bytes, with_times);
}

}  // namespace pitamaru::tracks
