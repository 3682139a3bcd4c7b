// The track list and its files, and the track overlay of the frame.
#include "map/track_store.hpp"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "map/track_files.hpp"

namespace pitamaru::map {

namespace fs = std::filesystem;

namespace {

// Points further than this outside the frame end a line, so coordinates stay small at high zoom.
constexpr double MARGIN = 3000.0;
// A point this close to the last kept one in both directions adds nothing visible.
constexpr double MIN_STEP = 1.2;
constexpr double LINE_WIDTH = 3.0;
// A long line goes to the painter in pieces of this many segments: the rasteriser's time grows
// much faster than the length of one outline, and pieces wholly off the frame can be left out.
constexpr std::size_t PIECE = 32;
// How far the stroke (half its width, plus the edge smoothing) reaches beyond its points.
constexpr double REACH = LINE_WIDTH / 2 + 1.5;
constexpr std::size_t PALETTE = TRACK_COLORS.size();

// What the user reads when an import fails; the first and last are followed by the reason.
constexpr std::string_view ERR_READ = "読めなかったぬん: ";
constexpr std::string_view ERR_NO_POINTS = "位置の点が見つからないぬん（GPXかCSVを選んでほしいぬん）";
constexpr std::string_view ERR_COPY = "取り込みに失敗したぬん: ";
constexpr std::string_view ERR_LIST = "ログの一覧を保存できなかったぬん: ";

AddResult _failed(std::string_view text, std::string_view reason = {}) {
    return {nullptr, std::string(text) + std::string(reason)};
}

// A file name and its last extension with the dot; dots at the very start open no extension, so
// ".gpx" is all name.
std::pair<std::string, std::string> _split_ext(const std::string& base) {
    const size_t dot = base.rfind('.');
    const size_t lead = base.find_first_not_of('.');
    if (dot == std::string::npos || lead == std::string::npos || dot < lead) return {base, ""};
    return {base.substr(0, dot), base.substr(dot)};
}

// A bare file name: a tracks.json edited by hand must not reach files outside the tracks folder.
bool _plain_file_name(const std::string& file) {
    const fs::path p = core::path_from_utf8(file);
    return !file.empty() && p == p.filename() && p != "." && p != "..";
}

// How a stored "visible" reads: false, null, 0 and empty values are false.
bool _truthy(const core::Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

TrackColor _stored_color(const core::Json* v) {
    if (!v || !v->is_array() || v->size() != 3) return TRACK_COLORS[0];
    TrackColor out{};
    for (size_t i = 0; i < 3; ++i) {
        // Finite, so that the clamp gives a number the cast can take.
        const auto c = core::json_number((*v)[i]);
        if (!c) return TRACK_COLORS[0];
        out[i] = static_cast<int>(std::clamp(std::round(*c), 0.0, 255.0));
    }
    return out;
}

const core::Json* _member(const core::Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::vector<std::pair<double, double>> _to_world(const std::vector<std::pair<double, double>>& points) {
    std::vector<std::pair<double, double>> out;
    out.reserve(points.size());
    for (const auto& [lat, lon] : points) out.push_back(core::lonlat_to_world(lat, lon));
    return out;
}

}  // namespace

TrackStore::TrackStore(const core::Paths& paths) : dir_(paths.TRACKS_DIR), json_(paths.TRACKS_JSON) {}

void TrackStore::load_all() {
    std::vector<Track> loaded;
    const core::Json doc = core::load_json(json_, core::Json::object());
    const core::Json* list = doc.is_object() ? _member(doc, "tracks") : nullptr;
    if (list && list->is_array()) {
        for (const core::Json& e : *list) {
            if (!e.is_object()) continue;
            const core::Json* file = _member(e, "file");
            if (!file || !file->is_string()) continue;
            const std::string fname = file->get<std::string>();
            if (!_plain_file_name(fname)) continue;
            const fs::path copy = dir_ / core::path_from_utf8(fname);
            std::error_code ec;
            if (!fs::exists(copy, ec)) continue;
            TrackPoints read;
            try {
                read = read_points(copy);
            } catch (const std::exception&) {
                continue;  // a copy that no longer reads is passed over without a word
            }
            if (read.points.size() < 2) continue;

            Track t;
            // The list window knows rows by name: a track named by blanks alone could be neither
            // hidden nor removed there, so it goes by its file's name.
            const core::Json* name = _member(e, "name");
            const bool named = name && name->is_string() && !core::strip_ws(name->get_ref<const std::string&>()).empty();
            t.name = named ? name->get<std::string>() : fname;
            t.file = fname;
            t.color = _stored_color(_member(e, "color"));
            const core::Json* visible = _member(e, "visible");
            t.visible = visible ? _truthy(*visible) : true;
            const core::Json* date = _member(e, "date");
            t.date = date && date->is_string() ? date->get<std::string>() : std::string();
            t.count = read.points.size();
            t.pts = _to_world(read.points);
            loaded.push_back(std::move(t));
        }
    }
    tracks = std::move(loaded);
}

void TrackStore::save_meta() const {
    try {
        _write_meta();
    } catch (const core::FileError&) {
        // The list stays in memory for the rest of the run.
    }
}

void TrackStore::_write_meta() const {
    core::Json list = core::Json::array();
    for (const Track& t : tracks) {
        list.push_back({
            {"name", t.name},
            {"file", t.file},
            {"color", {t.color[0], t.color[1], t.color[2]}},
            {"visible", t.visible},
            {"date", t.date},
        });
    }
    core::Json doc = core::Json::object();
    doc["tracks"] = std::move(list);
    core::write_file_atomic(json_, core::dump_json(doc));
}

AddResult TrackStore::add(const fs::path& src_path) {
    // The bytes are read once: the copy is exactly what was parsed.
    std::string bytes;
    TrackPoints read;
    try {
        bytes = core::read_file(src_path);
        read = is_csv_name(src_path) ? parse_csv_bytes(bytes) : parse_gpx_bytes(bytes);
    } catch (const std::exception& e) {
        return _failed(ERR_READ, e.what());
    }
    if (read.points.size() < 2) return _failed(ERR_NO_POINTS);

    // Only the base name of the source is used inside the tracks folder.
    const std::string base = core::path_to_utf8(src_path.filename());
    const auto [stem, ext] = _split_ext(base);

    const auto in_use = [this](const std::string& n) {
        return std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) { return t.name == n; });
    };
    std::string name = stem;
    for (int i = 2; in_use(name); ++i) name = fmt::format("{} ({})", stem, i);

    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return _failed(ERR_COPY, core::path_to_utf8(dir_) + ": " + ec.message());

    // The copy's file name is made unique against the folder, independently of the display name.
    std::string fname = base;
    for (int i = 2; fs::exists(dir_ / core::path_from_utf8(fname), ec); ++i)
        fname = fmt::format("{}_{}{}", stem, i, ext);
    const fs::path copy = dir_ / core::path_from_utf8(fname);
    try {
        core::write_file_atomic(copy, bytes);
    } catch (const std::exception& e) {
        return _failed(ERR_COPY, e.what());
    }

    Track t;
    t.name = std::move(name);
    t.file = std::move(fname);
    t.color = TRACK_COLORS[tracks.size() % PALETTE];
    t.visible = true;
    t.date = read.date.value_or("");
    t.count = read.points.size();
    t.pts = _to_world(read.points);
    tracks.push_back(std::move(t));
    try {
        _write_meta();
    } catch (const core::FileError& e) {
        // A log the list does not name would never show again: it goes with its entry.
        tracks.pop_back();
        fs::remove(copy, ec);
        return _failed(ERR_LIST, e.what());
    }
    return {&tracks.back(), {}};
}

void TrackStore::remove(std::string_view name) {
    std::vector<Track> kept;
    kept.reserve(tracks.size());
    for (Track& t : tracks) {
        if (t.name != name) {
            kept.push_back(std::move(t));
            continue;
        }
        if (_plain_file_name(t.file)) {
            std::error_code ec;
            fs::remove(dir_ / core::path_from_utf8(t.file), ec);  // already gone is as good as deleted
        }
    }
    tracks = std::move(kept);
    save_meta();
}

WorldBox TrackStore::bounds(const Track& track) {
    if (track.pts.empty()) return {0, 0, 0, 0};
    WorldBox b{track.pts[0].first, track.pts[0].second, track.pts[0].first, track.pts[0].second};
    for (const auto& [x, y] : track.pts) {
        b.min_x = std::min(b.min_x, x);
        b.min_y = std::min(b.min_y, y);
        b.max_x = std::max(b.max_x, x);
        b.max_y = std::max(b.max_y, y);
    }
    return b;
}

// One run as one line, when it holds two points or more; the run is emptied. Pieces overlap by
// a segment, so that every joint lies inside a piece and is drawn round, and the run's two ends
// stay flat.
int TrackStore::_draw_run(QPainter& painter, const View& view) const {
    const std::size_t n = run_.size();
    if (n < 2) {
        run_.clear();
        return 0;
    }
    for (std::size_t i = 0;; i += PIECE) {
        const std::size_t m = std::min(PIECE + 2, n - i);
        const QPointF* p = run_.data() + i;
        double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
        for (std::size_t k = 1; k < m; ++k) {
            x0 = std::min(x0, p[k].x());
            x1 = std::max(x1, p[k].x());
            y0 = std::min(y0, p[k].y());
            y1 = std::max(y1, p[k].y());
        }
        if (x1 > -REACH && x0 < view.w + REACH && y1 > -REACH && y0 < view.h + REACH)
            painter.drawPolyline(p, static_cast<int>(m));
        if (i + m >= n) break;
    }
    run_.clear();
    return 1;
}

int TrackStore::_draw_tracks(QPainter& painter, const View& view) const {
    // Screen positions as everywhere on the map: (w − c) × wp + size / 2.
    const double wp = view._wp();
    const double cx = view.cx, cy = view.cy;
    const double half_w = view.w / 2.0, half_h = view.h / 2.0;
    const double x_lo = -MARGIN, x_hi = view.w + MARGIN;
    const double y_lo = -MARGIN, y_hi = view.h + MARGIN;
    // No last point: nothing compares as near to NaN, so the next point is kept.
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    int drawn = 0;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const Track& t : tracks) {
        if (!t.visible) continue;
        QPen pen(QColor(t.color[0], t.color[1], t.color[2]));
        pen.setWidthF(LINE_WIDTH);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);

        run_.clear();
        double last_x = NONE, last_y = NONE;
        for (const auto& [wx, wy] : t.pts) {
            const double x = (wx - cx) * wp + half_w;
            const double y = (wy - cy) * wp + half_h;
            if (x > x_lo && x < x_hi && y > y_lo && y < y_hi) {
                if (std::abs(x - last_x) < MIN_STEP && std::abs(y - last_y) < MIN_STEP) continue;
                run_.emplace_back(x, y);
                last_x = x;
                last_y = y;
            } else if (!run_.empty()) {
                // The line breaks where it leaves the margin.
                drawn += _draw_run(painter, view);
                last_x = last_y = NONE;
            }
        }
        drawn += _draw_run(painter, view);
    }
    painter.restore();
    return drawn;
}

}  // namespace pitamaru::map
