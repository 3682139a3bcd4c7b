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
#include <thread>
#include <utility>

#if !defined(__GNUC__) && defined(_M_X64)
#include <xmmintrin.h>
#endif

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
// Below this many areas a frame, one thread fills them sooner than several could start.
constexpr size_t PARALLEL_MIN_AREAS = 100;
constexpr size_t MAX_FILL_THREADS = 4;

// How many areas ahead the frame asks for their stations.
constexpr size_t LOOK_AHEAD = 16;

void _prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#elif defined(_M_X64)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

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

// The area's ring in screen points.
void _project(std::vector<QPointF>& out, const AreaRecord& a, const View& view, double wp) {
    const size_t n = a.ring.size();
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = QPointF(view.screen_x(a.ring[i].x(), wp), view.screen_y(a.ring[i].y(), wp));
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
    index_.reset();
    loaded = true;
    return true;
}

bool VoronoiLayer::reload(const store::Store& store) {
    loaded = false;
    return ensure_loaded(store);
}

const AreaIndex& VoronoiLayer::index() {
    if (!index_) index_.emplace(polys);
    return *index_;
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

void VoronoiLayer::_draw_area_box(QImage& overlay, const View& view, const QRect& clip) {
    const double wp = view._wp();
    const int w = view.w, h = view.h;
    const auto [nw_x, nw_y] = core::lonlat_to_world(BOX.north, BOX.west);
    const auto [se_x, se_y] = core::lonlat_to_world(BOX.south, BOX.east);
    double sx0 = view.screen_x(nw_x, wp), sy0 = view.screen_y(nw_y, wp);
    double sx1 = view.screen_x(se_x, wp), sy1 = view.screen_y(se_y, wp);
    if (sx1 < 0 || sx0 > w || sy1 < 0 || sy0 > h) return;
    // Zoomed in, the canvas lies wholly inside the box and its edge (half the pen, and a pixel of
    // smoothing) touches no pixel.
    const double reach = view.scale + 1;
    if (sx0 < -reach && sy0 < -reach && sx1 > w + reach && sy1 > h + reach) return;
    // Sides far off the canvas are pulled in to just outside it: the same pixels, and no
    // coordinates of millions of pixels for the rasteriser when zoomed in.
    constexpr double MARGIN = 4;
    sx0 = std::max(sx0, -MARGIN);
    sy0 = std::max(sy0, -MARGIN);
    sx1 = std::min(sx1, w + MARGIN);
    sy1 = std::min(sy1, h + MARGIN);
    QPainter p(&overlay);
    if (!clip.isNull()) p.setClipRect(clip);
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
    const bool outlined = view.zoom >= OUTLINE_MIN_ZOOM;
    const double pad = 2 + std::ceil(view.scale);  // rows an outline may reach beyond its ring
    const auto& taken = store.visited;

    if (overlay_.width() != w || overlay_.height() != h)
        overlay_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    RingFill whole;
    whole.begin(overlay_);

    // Areas in view, in file order, with their colours.
    visible_.clear();
    int count = 0;
    const auto in_view = [&](const AreaRecord& a) {
        return a.max_x >= left && a.min_x <= right && a.max_y >= top && a.min_y <= bottom;
    };
    for (size_t i = 0; i < polys.size(); ++i) {
        // The station of an area some way ahead is asked for early: stations lie far apart in
        // memory, and waiting for each in turn costs more than the rest of this loop.
        if (i + LOOK_AHEAD < polys.size() && in_view(polys[i + LOOK_AHEAD]) &&
            polys[i + LOOK_AHEAD].station < store.stations.size())
            _prefetch(&store.stations[polys[i + LOOK_AHEAD].station]);
        AreaRecord& a = polys[i];
        // bounds first: only areas in view are looked up and projected
        if (!in_view(a)) continue;
        // where the station stood last time, unless the table has changed since
        const store::Station* station = nullptr;
        if (a.station < store.stations.size() && store.stations[a.station].id == a.id) {
            station = &store.stations[a.station];
        } else {
            const auto it = store.by_id.find(a.id);
            if (it == store.by_id.end()) continue;
            station = it->second;
            a.station = static_cast<size_t>(station - store.stations.data());
        }
        ++count;
        const double y0 = view.screen_y(a.min_y, wp), y1 = view.screen_y(a.max_y, wp);
        // An area smaller than a pixel often lies between pixel centres and fills nothing.
        if (!outlined && !whole.holds_centre(view.screen_x(a.min_x, wp), view.screen_x(a.max_x, wp), y0, y1)) continue;
        const QRgb color = dim && !options.highlight_ids->contains(a.id)
                               ? DIMMED
                               : _area_colors(*station, taken.contains(a.id), options);
        // the rows the ring may touch, its outline included
        const int row0 = static_cast<int>(std::clamp(std::floor(y0) - pad, 0.0, double(h)));
        const int row1 = static_cast<int>(std::clamp(std::ceil(y1) + pad, 0.0, double(h)));
        visible_.push_back({&a, qPremultiply(color), row0, row1});
    }
    if (count == 0) return 0;

    // Each band of rows is cleared, filled with the areas in file order, given its part of the
    // box and blended into the frame on its own, so the pixels are the same however the rows are
    // split. A thread per band beyond the first, joined before the frame is used.
    // Asked once: the answer is read from a system file every time.
    static const size_t processors = std::thread::hardware_concurrency();
    size_t threads = fill_threads;
    if (threads == 0)
        threads = visible_.size() < PARALLEL_MIN_AREAS ? 1 : std::clamp<size_t>(processors, 1, MAX_FILL_THREADS);
    _split_rows(h, threads);
    const Canvas canvas{overlay_.bits(), overlay_.bytesPerLine(), frame.bits(), frame.bytesPerLine(), frame.format()};
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(bands_.size() - 1);
        for (size_t i = 1; i < bands_.size(); ++i)
            helpers.emplace_back([this, &canvas, &view, outlined, i] { _paint_band(bands_[i], canvas, view, outlined); });
        _paint_band(bands_[0], canvas, view, outlined);
    }
    return count;
}

void VoronoiLayer::_paint_band(Band& band, const Canvas& canvas, const View& view, bool outlined) {
    const int rows = band.row1 - band.row0;
    if (rows <= 0) return;
    // The whole overlay and the band's rows of it and of the frame, as images of their own over
    // the same pixels: the band paints in whole-canvas coordinates, clipped to its rows, so its
    // pixels do not depend on where the band starts.
    QImage overlay(canvas.overlay, view.w, view.h, canvas.overlay_stride, QImage::Format_ARGB32_Premultiplied);
    QImage overlay_rows(canvas.overlay + band.row0 * canvas.overlay_stride, view.w, rows, canvas.overlay_stride,
                        QImage::Format_ARGB32_Premultiplied);
    QImage frame_rows(canvas.frame + band.row0 * canvas.frame_stride, view.w, rows, canvas.frame_stride,
                      canvas.frame_format);
    const QRect clip(0, band.row0, view.w, rows);
    overlay_rows.fill(Qt::transparent);
    // The overlay takes each area's colour as it is, without blending: where areas meet or
    // overlap, the one later in the file owns the pixels, its outline included.
    band.fill.begin(overlay, band.row0, band.row1);
    const double wp = view._wp();
    const QRgb edge = qPremultiply(EDGE);
    for (const Visible& v : visible_) {
        if (v.row1 <= band.row0 || v.row0 >= band.row1) continue;
        _project(band.points, *v.area, view, wp);
        band.fill.fill(band.points.data(), band.points.size(), v.colour, v.area->monotone);
        if (outlined) band.fill.outline(band.points.data(), band.points.size(), edge, view.scale);
    }
    _draw_area_box(overlay, view, clip);
    QPainter fp(&frame_rows);
    fp.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fp.drawImage(0, 0, overlay_rows);
}

void VoronoiLayer::_split_rows(int h, size_t threads) {
    bands_.resize(threads);
    if (threads == 1) {
        bands_[0].row0 = 0;
        bands_[0].row1 = h;
        return;
    }
    // Work per row, roughly: the areas reaching it. Summed from where each area starts and ends.
    row_work_.assign(static_cast<size_t>(h) + 1, 0);
    long total = 0;
    for (const Visible& v : visible_) {
        ++row_work_[static_cast<size_t>(v.row0)];
        --row_work_[static_cast<size_t>(v.row1)];
        total += v.row1 - v.row0;
    }
    long done = 0;
    int running = 0, row = 0;
    for (size_t i = 0; i < threads; ++i) {
        bands_[i].row0 = row;
        const long goal = total * static_cast<long>(i + 1) / static_cast<long>(threads);
        while (row < h && (done < goal || i + 1 == threads)) {
            running += row_work_[static_cast<size_t>(row)];
            done += running;
            ++row;
        }
        bands_[i].row1 = row;
    }
}

}  // namespace pitamaru::map
