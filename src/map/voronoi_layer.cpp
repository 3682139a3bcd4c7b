// Loading, clamping and painting the station areas.
#include "map/voronoi_layer.hpp"

#include <QPainter>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/world.hpp"
#include "map/palette.hpp"
#include "pipeline/builder.hpp"

namespace pitamaru::map {

namespace {

namespace dom = simdjson::dom;

constexpr QRgb EDGE = qRgba(108, 130, 160, 140);
constexpr QRgb DIMMED = qRgba(60, 70, 90, 26);
constexpr QRgb BOX_EDGE = qRgba(120, 140, 170, 110);
constexpr int ALPHA_EMPHASISED = 92;
constexpr int ALPHA_OTHER = 22;
constexpr double OUTLINE_MIN_ZOOM = 8.0;

struct ReadError {
    std::string message;
};

// The station id written as decimal text; nothing else is a key of a station.
bool _parse_id(std::string_view key, store::StationId& id) {
    if (key.empty()) return false;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    return ec == std::errc() && end == key.data() + key.size();
}

// The ring as (lon, lat) pairs; false when it is not a list of two-number pairs.
bool _parse_ring(dom::element value, std::vector<std::pair<double, double>>& out) {
    out.clear();
    dom::array ring;
    if (value.get(ring) != simdjson::SUCCESS) return false;
    for (dom::element vertex : ring) {
        dom::array pair;
        if (vertex.get(pair) != simdjson::SUCCESS || pair.size() != 2) return false;
        double lon = 0, lat = 0;
        if (pair.at(0).get(lon) != simdjson::SUCCESS || pair.at(1).get(lat) != simdjson::SUCCESS) return false;
        out.emplace_back(lon, lat);
    }
    return !out.empty();
}

}  // namespace

VoronoiLayer::VoronoiLayer(core::Paths paths_) : paths(std::move(paths_)) {}

bool VoronoiLayer::ensure_loaded(const store::Store& store, const core::Log& log) {
    if (loaded) return true;

    // a file whose existence cannot be told is treated as there, so that reading it says why
    std::error_code ec;
    if (!std::filesystem::exists(paths.VORONOI_JSON, ec) && !ec) {
        if (log) log("領域データを作っているぬん...");
        try {
            pipeline::build(paths.DATA, log ? log : core::Log([](const std::string&) {}));
        } catch (const std::exception& e) {
            error = std::string("領域データを作れなかったぬん: ") + e.what();
            return false;
        }
    }

    std::vector<AreaRecord> areas;
    try {
        std::string text;
        try {
            text = core::read_file(paths.VORONOI_JSON);
        } catch (const core::FileError& e) {
            throw ReadError{e.what()};
        }
        dom::parser parser;
        dom::element doc;
        if (const auto err = parser.parse(text).get(doc); err != simdjson::SUCCESS)
            throw ReadError{err == simdjson::UTF8_ERROR ? "UTF-8 ではないぬん" : "JSON として読めないぬん"};
        dom::object polygons;
        if (doc["polygons"].get(polygons) != simdjson::SUCCESS) throw ReadError{"polygons が無いぬん"};

        areas.reserve(polygons.size());
        std::vector<std::pair<double, double>> ring;
        const double max_d = max_deg;
        // An entry that is not a station number with a list of [lon, lat] pairs is passed over like
        // a station that is not in the table: one bad entry costs one area, not all of them.
        for (const dom::key_value_pair field : polygons) {
            store::StationId id = 0;
            if (!_parse_id(field.key, id)) continue;
            const auto it = store.by_id.find(id);
            if (it == store.by_id.end()) continue;
            if (!_parse_ring(field.value, ring)) continue;

            const store::Station& st = *it->second;
            AreaRecord rec;
            rec.id = id;
            rec.ring.reserve(ring.size());
            rec.min_x = rec.min_y = std::numeric_limits<double>::infinity();
            rec.max_x = rec.max_y = -std::numeric_limits<double>::infinity();
            for (auto [lon, lat] : ring) {
                if (max_d != 0.0) {
                    const double dlat = lat - st.lat;
                    const double dlon = (lon - st.lon) * LON_SCALE;
                    const double d = std::sqrt(dlat * dlat + dlon * dlon);
                    if (d > max_d) {
                        // along the straight line to the station, to exactly max_deg
                        const double t = max_d / d;
                        lat = st.lat + dlat * t;
                        lon = st.lon + (lon - st.lon) * t;
                    }
                }
                const auto [x, y] = core::lonlat_to_world(lat, lon);
                rec.ring.emplace_back(x, y);
                rec.min_x = std::min(rec.min_x, x);
                rec.min_y = std::min(rec.min_y, y);
                rec.max_x = std::max(rec.max_x, x);
                rec.max_y = std::max(rec.max_y, y);
            }
            rec.monotone = is_y_monotone(rec.ring);
            areas.push_back(std::move(rec));
        }
    } catch (const ReadError& e) {
        error = "領域データを読めなかったぬん: " + e.message;
        return false;
    }

    polys = std::move(areas);
    loaded = true;
    return true;
}

bool VoronoiLayer::reload(const store::Store& store) {
    loaded = false;
    return ensure_loaded(store);
}

QRgb VoronoiLayer::_area_colors(const store::Station& station, bool is_taken, const DisplayOptions& options) {
    const bool emphasised = is_taken == (options.emphasis == Emphasis::visited);
    QRgb base = is_taken ? C_VISITED_HI : C_UNVISITED_HI;
    if (options.mode == ColourMode::attr) {
        const AttrColors* a = attr_colors(station.attr);
        base = a ? a->hi : C_UNVISITED_HI;
    }
    return qRgba(qRed(base), qGreen(base), qBlue(base), emphasised ? ALPHA_EMPHASISED : ALPHA_OTHER);
}

void VoronoiLayer::_draw_area_box(QImage& overlay, const View& view) {
    const double wp = view._wp();
    const int w = view.w, h = view.h;
    const auto [nw_x, nw_y] = core::lonlat_to_world(BOX.north, BOX.west);
    const auto [se_x, se_y] = core::lonlat_to_world(BOX.south, BOX.east);
    double sx0 = view.screen_x(nw_x, wp), sy0 = view.screen_y(nw_y, wp);
    double sx1 = view.screen_x(se_x, wp), sy1 = view.screen_y(se_y, wp);
    if (sx1 < 0 || sx0 > w || sy1 < 0 || sy0 > h) return;
    // Sides far off the canvas are pulled in to just outside it: the same pixels, and no
    // coordinates of millions of pixels for the rasteriser when zoomed in.
    constexpr double MARGIN = 4;
    sx0 = std::max(sx0, -MARGIN);
    sy0 = std::max(sy0, -MARGIN);
    sx1 = std::min(sx1, w + MARGIN);
    sy1 = std::min(sy1, h + MARGIN);
    QPainter p(&overlay);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setPen(QPen(QColor::fromRgba(BOX_EDGE), 2 * view.scale));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(sx0, sy0), QPointF(sx1, sy1)));
}

int VoronoiLayer::_draw_areas(QImage& frame, const View& view, const store::Store& store,
                              const DisplayOptions& options) {
    if (!loaded) return 0;
    const int w = view.w, h = view.h;
    const double wp = view._wp();
    const double left = view.cx - w / 2.0 / wp, right = view.cx + w / 2.0 / wp;
    const double top = view.cy - h / 2.0 / wp, bottom = view.cy + h / 2.0 / wp;

    const bool dim = options.dim_others && options.highlight_ids && !options.highlight_ids->empty();
    const auto& taken = store.visited;

    // Areas in view, in file order, with their stations.
    visible_.clear();
    for (const AreaRecord& a : polys) {
        // bounds first: only areas in view are looked up and projected
        if (a.max_x < left || a.min_x > right || a.max_y < top || a.min_y > bottom) continue;
        const auto it = store.by_id.find(a.id);
        if (it == store.by_id.end()) continue;
        visible_.push_back({&a, it->second});
    }
    const int count = static_cast<int>(visible_.size());
    if (count == 0) return 0;

    if (overlay_.width() != w || overlay_.height() != h)
        overlay_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    overlay_.fill(Qt::transparent);
    {
        // The overlay takes each area's colour as it is, without blending: where areas meet or
        // overlap, the one later in the file owns the pixels, its outline included.
        fill_.begin(overlay_);
        const bool outlined = view.zoom >= OUTLINE_MIN_ZOOM;
        QPainter p;
        if (outlined) {
            p.begin(&overlay_);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setPen(QPen(QColor::fromRgba(EDGE), view.scale));
            p.setBrush(Qt::NoBrush);
        }
        for (const Visible& v : visible_) {
            const AreaRecord& a = *v.area;
            // An area smaller than a pixel often lies between pixel centres and fills nothing.
            if (!outlined && !fill_.holds_centre(view.screen_x(a.min_x, wp), view.screen_x(a.max_x, wp),
                                                 view.screen_y(a.min_y, wp), view.screen_y(a.max_y, wp)))
                continue;
            const size_t n = a.ring.size();
            points_.resize(n);
            for (size_t i = 0; i < n; ++i)
                points_[i] = QPointF(view.screen_x(a.ring[i].x(), wp), view.screen_y(a.ring[i].y(), wp));
            const QRgb color = dim && !options.highlight_ids->contains(a.id)
                                   ? DIMMED
                                   : _area_colors(*v.station, taken.contains(a.id), options);
            fill_.fill(points_.data(), n, qPremultiply(color), a.monotone);
            if (outlined) p.drawPolygon(points_.data(), static_cast<int>(n));
        }
    }

    _draw_area_box(overlay_, view);
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, overlay_);
    return count;
}

}  // namespace pitamaru::map
