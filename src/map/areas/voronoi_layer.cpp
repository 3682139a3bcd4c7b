// Loading, clamping and painting the station areas.
#include "map/areas/voronoi_layer.hpp"

#include <QPainter>

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <latch>
#include <limits>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/number_format.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "map/frame/palette.hpp"
#include "map/frame/pixel_blend.hpp"
#include "pipeline/area_thinning.hpp"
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
// Every this many areas in view are counted for each row's work.
constexpr size_t ROW_WORK_SAMPLE = 4;

// The overlay's slots: nothing, the areas' outline, the box's edge, then the areas' colours in
// the order the frame meets them. Every colour an area can take has a slot.
constexpr uchar SLOT_CLEAR = 0, SLOT_EDGE = 1, SLOT_BOX = 2, SLOT_FIRST_AREA = 3;
static_assert(SLOT_FIRST_AREA + 2 * (2 + std::size(ATTRS)) + 1 <= 256, "an area colour without a slot");

struct ReadError {
    std::string message;
};

// The station id written as decimal text; nothing else is a key of a station.
bool _parse_id(std::string_view key, store::StationId& id) {
    if (key.empty()) return false;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    return ec == std::errc() && end == key.data() + key.size();
}

// The builder thins a ring within a fraction of a pixel at zoom 15; closer zooms would show it.
static_assert(MAX_ZOOM <= 15.0, "the areas' thinning tolerance is set for the closest zoom 15");

enum class RingRead { ok, bad, too_large };

// The ring as (lon, lat) points into `out`, thinned as the builder thins one of more than
// pipeline::MAX_AREA_POINTS (a file of an older build or edited by hand may hold millions, and
// every frame would go through them all); bad when it is not a list of two-number pairs,
// too_large when it is over the bound even thinned.
RingRead _parse_ring(dom::element value, std::vector<pipeline::LonLat>& out) {
    out.clear();
    dom::array ring;
    if (value.get(ring) != simdjson::SUCCESS) return RingRead::bad;
    pipeline::AreaThinning thinning(out, ring.size());
    for (dom::element vertex : ring) {
        dom::array pair;
        if (vertex.get(pair) != simdjson::SUCCESS || pair.size() != 2) return RingRead::bad;
        double lon = 0, lat = 0;
        if (pair.at(0).get(lon) != simdjson::SUCCESS || pair.at(1).get(lat) != simdjson::SUCCESS) return RingRead::bad;
        if (!thinning.add({lon, lat})) return RingRead::too_large;
    }
    if (thinning.finish() == pipeline::AreaFit::refused) return RingRead::too_large;
    return out.empty() ? RingRead::bad : RingRead::ok;
}

// The area's ring in screen points into `out`, which only grows (no refilling as it shrinks);
// returns how many.
size_t _project(std::vector<QPointF>& out, const AreaRecord& a, const View& view, double wp) {
    const size_t n = a.ring.size();
    if (out.size() < n) out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = QPointF(view.screen_x(a.ring[i].x(), wp), view.screen_y(a.ring[i].y(), wp));
    return n;
}

}  // namespace

void link_shared_edges(std::vector<AreaRecord>& areas) {
    // An edge by its two ends, the lesser first, compared as exact bits: only an identical edge
    // is drawn over the identical pixels. An open table of (area, edge) pairs, each holding the
    // nearest later area with its edge: no allocation per edge, as the areas are switched on.
    const auto ends = [&](std::uint64_t ref) {
        const AreaRecord& a = areas[ref >> 32];
        const size_t j = ref & 0xFFFFFFFFu, n = a.ring.size();
        QPointF p = a.ring[j], q = a.ring[j + 1 < n ? j + 1 : 0];
        if (std::pair(q.x(), q.y()) < std::pair(p.x(), p.y())) std::swap(p, q);
        return std::array<double, 4>{p.x(), p.y(), q.x(), q.y()};
    };
    const auto hash = [](const std::array<double, 4>& e) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const double v : e) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        return h;
    };
    size_t edges = 0;
    for (const AreaRecord& a : areas) edges += a.ring.size();
    size_t size = 16;
    while (size < 2 * edges) size *= 2;
    constexpr std::uint64_t EMPTY = ~std::uint64_t{0};
    std::vector<std::uint64_t> table(size, EMPTY);  // (area << 32) | edge
    for (size_t i = areas.size(); i-- > 0;) {
        AreaRecord& a = areas[i];
        a.shared.clear();
        for (size_t j = 0; j < a.ring.size(); ++j) {
            const std::uint64_t ref = (std::uint64_t{i} << 32) | j;
            const std::array<double, 4> e = ends(ref);
            size_t slot = hash(e) & (size - 1);
            while (table[slot] != EMPTY && std::memcmp(ends(table[slot]).data(), e.data(), sizeof e) != 0)
                slot = (slot + 1) & (size - 1);
            const std::uint64_t later = table[slot];
            table[slot] = ref;
            // the same edge twice in one ring is left to the ring itself
            if (later == EMPTY || (later >> 32) == i) continue;
            if (a.shared.empty()) a.shared.assign(a.ring.size(), AreaRecord::NO_AREA);
            a.shared[j] = static_cast<std::uint32_t>(later >> 32);
        }
    }
}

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
        core::drop_bom(text);
        dom::parser parser;
        dom::element doc;
        if (const auto err = parser.parse(text).get(doc); err != simdjson::SUCCESS)
            throw ReadError{err == simdjson::UTF8_ERROR ? "UTF-8 ではないぬん" : "JSON として読めないぬん"};
        dom::object polygons;
        if (doc["polygons"].get(polygons) != simdjson::SUCCESS) throw ReadError{"polygons が無いぬん"};

        areas.reserve(polygons.size());
        std::vector<pipeline::LonLat> ring;
        size_t too_large = 0;
        const double max_d = max_deg;
        // An entry that is not a station number with a list of [lon, lat] pairs is passed over like
        // a station that is not in the table: one bad entry costs one area, not all of them.
        for (const dom::key_value_pair field : polygons) {
            store::StationId id = 0;
            if (!_parse_id(field.key, id)) continue;
            const auto it = store.by_id.find(id);
            if (it == store.by_id.end()) continue;
            if (const RingRead read = _parse_ring(field.value, ring); read != RingRead::ok) {
                too_large += read == RingRead::too_large;
                continue;
            }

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
        if (too_large > 0 && log)
            log("点が多すぎて描ききれない領域が " + core::group_thousands(static_cast<std::int64_t>(too_large)) +
                " 駅ぶんあったので、描かないでおいたぬん。voronoi.json を消して開き直すと、駅データから作り直すぬん。");
    } catch (const ReadError& e) {
        error = "領域データを読めなかったぬん: " + e.message;
        return false;
    }

    link_shared_edges(areas);
    polys = std::move(areas);
    index_.reset();
    seen_ = 0;  // the briefs are of the areas before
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
    // the box's slot as the pen's alpha, which the one-byte overlay takes as it is
    p.setPen(QPen(QColor(0, 0, 0, SLOT_BOX), 2 * view.scale));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(sx0, sy0), QPointF(sx1, sy1)));
}

int VoronoiLayer::_draw_areas(QImage& frame, const View& view, const store::Store& store,
                              const DisplayOptions& options, const OverAreas& around) {
    if (!loaded) return 0;
    const int w = view.w, h = view.h;
    const double wp = view._wp();
    const bool dim = options.dim_others && options.highlight_ids && !options.highlight_ids->empty();
    const FrameBounds bounds{&view,
                      wp,
                      view.cx - w / 2.0 / wp,
                      view.cx + w / 2.0 / wp,
                      view.cy - h / 2.0 / wp,
                      view.cy + h / 2.0 / wp,
                      2 + std::ceil(view.scale),
                      view.zoom >= OUTLINE_MIN_ZOOM,
                      dim ? options.highlight_ids : nullptr};
    if (seen_ != store.revision() || seen_mode_ != options.mode || seen_emphasis_ != options.emphasis ||
        summaries_.size() != polys.size())
        _summarise(store, options);
    const size_t sampled = fill_threads == 1 ? 0 : _estimate_row_work(bounds);
    if (sampled == 0 && std::none_of(summaries_.begin(), summaries_.end(), [&](const AreaSummary& b) {
            return b.station && bounds.in_view(b.min_x, b.min_y, b.max_x, b.max_y);
        }))
        return 0;
    if (overlay_.width() != w || overlay_.height() != h) overlay_ = QImage(w, h, QImage::Format_Alpha8);

    // Each band of rows lists the areas reaching into it, then is cleared, filled with them in
    // file order, given its part of the box and blended into the frame on its own, so the pixels
    // are the same however the rows are split.
    size_t threads = fill_threads;
    if (threads == 0) threads = sampled * ROW_WORK_SAMPLE < PARALLEL_MIN_AREAS ? 1 : row_bands_.bands();
    if (threads == 1) {
        bands_.resize(1);
        bands_[0].row0 = 0;
        bands_[0].row1 = h;
    } else {
        const auto split = split_rows(row_work_, threads);
        bands_.resize(split.size());
        for (size_t i = 0; i < split.size(); ++i) std::tie(bands_[i].row0, bands_[i].row1) = split[i];
    }
    const Canvas canvas{overlay_.bits(), overlay_.bytesPerLine(), frame.bits(), frame.bytesPerLine()};
    // What lies over the areas is worked out on this thread while the other bands fill; they
    // draw it once it is done, and not at all when it failed.
    std::latch first_done(1);
    bool first_failed = false;  // written before the count-down, read after the wait
    const auto first = [&] {
        try {
            if (around.first) around.first();
        } catch (...) {
            first_failed = true;
            first_done.count_down();
            throw;
        }
        first_done.count_down();
    };
    row_bands_.run(bands_.size(), [&](size_t i) {
        if (i == 0) first();
        _paint_band(bands_[i], canvas, bounds, around);
        first_done.wait();
        const Band& band = bands_[i];
        if (around.over && !first_failed && band.row1 > band.row0) around.over(band.row0, band.row1);
    });
    int count = 0;
    for (const Band& band : bands_) count += band.count;
    return count;
}

size_t VoronoiLayer::_estimate_row_work(const FrameBounds& bounds) {
    // The work of each row, roughly, for splitting the rows: the areas in view reaching it, every
    // fourth of them, summed from where each starts and ends.
    const View& view = *bounds.view;
    size_t sampled = 0;
    row_work_.assign(static_cast<size_t>(view.h) + 1, 0);
    for (size_t i = 0; i < summaries_.size(); i += ROW_WORK_SAMPLE) {
        const AreaSummary& b = summaries_[i];
        if (!bounds.in_view(b.min_x, b.min_y, b.max_x, b.max_y) || !b.station) continue;
        ++sampled;
        const auto [row0, row1] = bounds.rows(view.screen_y(b.min_y, bounds.wp), view.screen_y(b.max_y, bounds.wp));
        ++row_work_[static_cast<size_t>(row0)];
        --row_work_[static_cast<size_t>(row1)];
    }
    row_work_.pop_back();
    long running = 0;
    for (long& r : row_work_) r = running += r;
    return sampled;
}

void VoronoiLayer::_summarise(const store::Store& store, const DisplayOptions& options) {
    palette_[SLOT_CLEAR] = 0;
    palette_[SLOT_EDGE] = qPremultiply(EDGE);
    palette_[SLOT_BOX] = qPremultiply(BOX_EDGE);
    palette_size_ = SLOT_FIRST_AREA;
    dimmed_slot_ = _slot(qPremultiply(DIMMED));
    summaries_.resize(polys.size());
    QRgb last_colour = 0;  // no area's: every one has some alpha
    uchar last_slot = SLOT_CLEAR;
    for (size_t i = 0; i < polys.size(); ++i) {
        const AreaRecord& a = polys[i];
        const auto it = store.by_id.find(a.id);
        const store::Station* station = it == store.by_id.end() ? nullptr : it->second;
        uchar slot = SLOT_CLEAR;
        if (station) {
            // most areas in a row share their colour
            const QRgb colour = _area_colors(*station, store.visited.contains(a.id), options);
            if (colour != last_colour) {
                last_colour = colour;
                last_slot = _slot(qPremultiply(colour));
            }
            slot = last_slot;
        }
        summaries_[i] = {a.min_x, a.min_y, a.max_x, a.max_y, station, slot};
    }
    seen_ = store.revision();
    seen_mode_ = options.mode;
    seen_emphasis_ = options.emphasis;
}

void VoronoiLayer::_list(Band& band, const FrameBounds& bounds) const {
    const View& view = *bounds.view;
    const double wp = bounds.wp;
    band.visible.clear();
    band.count = 0;
    // Bounds first, only areas in view and about the band's rows are projected: the band's rows
    // in world coordinates, widened by the rows an outline reaches and two more.
    const double margin = bounds.pad + 2;
    const double top = std::max(bounds.top, view.cy + (band.row0 - margin - view.h / 2.0) / wp);
    const double bottom = std::min(bounds.bottom, view.cy + (band.row1 + margin - view.h / 2.0) / wp);
    for (size_t i = 0; i < summaries_.size(); ++i) {
        const AreaSummary& b = summaries_[i];
        if (b.max_y < top || b.min_y > bottom || b.max_x < bounds.left || b.min_x > bounds.right || !b.station)
            continue;
        const double y0 = view.screen_y(b.min_y, wp), y1 = view.screen_y(b.max_y, wp);
        const auto [row0, row1] = bounds.rows(y0, y1);
        band.count += row0 >= band.row0 && row0 < band.row1;  // every area in view counted once
        if (row1 <= band.row0 || row0 >= band.row1) continue;
        // An area smaller than a pixel often lies between pixel centres and fills nothing.
        if (!bounds.outlined &&
            !band.fill.holds_centre(view.screen_x(b.min_x, wp), view.screen_x(b.max_x, wp), y0, y1))
            continue;
        const uchar slot = bounds.dim_others && !bounds.dim_others->contains(polys[i].id) ? dimmed_slot_ : b.slot;
        band.visible.push_back({&polys[i], slot, row0, row1});
    }
}

void VoronoiLayer::_paint_band(Band& band, const Canvas& canvas, const FrameBounds& bounds, const OverAreas& around) {
    const View& view = *bounds.view;
    const int rows = band.row1 - band.row0;
    band.count = 0;
    if (rows <= 0) return;
    // The whole overlay as an image over the same pixels: the band paints in whole-canvas
    // coordinates, clipped to its rows, so its pixels do not depend on where the band starts.
    QImage overlay(canvas.overlay, view.w, view.h, canvas.overlay_stride, QImage::Format_Alpha8);
    // The overlay takes each area's slot as it is, without blending: where areas meet or
    // overlap, the one later in the file owns the pixels, its outline included.
    band.fill.begin(overlay, band.row0, band.row1);
    _list(band, bounds);
    std::memset(canvas.overlay + band.row0 * canvas.overlay_stride, SLOT_CLEAR,
                static_cast<size_t>(rows * canvas.overlay_stride));
    for (const Visible& v : band.visible) {
        const size_t n = _project(band.points, *v.area, view, bounds.wp);
        band.fill.fill(band.points.data(), n, v.slot, v.area->monotone);
        if (!bounds.outlined) continue;
        const char* skip = nullptr;
        if (const auto& shared = v.area->shared; !shared.empty()) {
            // Left to the later area where that one is drawn too: in view, with its station. Where
            // it does not reach into this band, neither does the edge.
            if (band.skip.size() < shared.size()) band.skip.resize(shared.size());
            for (size_t e = 0; e < shared.size(); ++e) {
                const AreaSummary* later = shared[e] == AreaRecord::NO_AREA ? nullptr : &summaries_[shared[e]];
                band.skip[e] = later && later->station &&
                               bounds.in_view(later->min_x, later->min_y, later->max_x, later->max_y);
            }
            skip = band.skip.data();
        }
        band.fill.outline(band.points.data(), n, SLOT_EDGE, view.scale, skip);
    }
    _draw_area_box(overlay, view, QRect(0, band.row0, view.w, rows));
    if (around.under) around.under(band.row0, band.row1);
    band.unders = 0;
    _mix_over(band, *reinterpret_cast<const std::uint32_t*>(canvas.frame + band.row0 * canvas.frame_stride));
    for (int r = band.row0; r < band.row1; ++r)
        _blend_row(canvas.overlay + r * canvas.overlay_stride,
                   reinterpret_cast<std::uint32_t*>(canvas.frame + r * canvas.frame_stride), view.w, band);
}

uchar VoronoiLayer::_slot(QRgb premultiplied) {
    for (int i = SLOT_FIRST_AREA; i < palette_size_; ++i)
        if (palette_[static_cast<size_t>(i)] == premultiplied) return static_cast<uchar>(i);
    palette_[static_cast<size_t>(palette_size_)] = premultiplied;
    return static_cast<uchar>(palette_size_++);
}

void VoronoiLayer::_mix_over(Band& band, std::uint32_t colour) const {
    const auto k = static_cast<size_t>(band.unders++);
    band.under[k] = colour;
    auto& mixed = band.over_under[k];
#if PITAMARU_SSE2
    // SSE2, four slots a step: the very sums of the pixels' blend below
    const __m128i under = _mm_set1_epi32(static_cast<int>(colour));
    for (int i = 0; i < palette_size_; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed.data() + i),
                         over4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(palette_.data() + i)), under));
#else
    for (size_t i = 0; i < static_cast<size_t>(palette_size_); ++i)
        mixed[i] = i == SLOT_CLEAR ? colour : over(palette_[i], colour);
#endif
}

void VoronoiLayer::_blend_row(const uchar* line, std::uint32_t* frame, int w, Band& band) const {
    int x = 0;
#if PITAMARU_SSE2
    // SSE2, four pixels a step, each with its slot's colour. Under an area the frame is mostly one
    // colour (the sea, the land) and so is the overlay: the last four mixed are kept, and the same
    // four again under the same slots cost two comparisons; four over the band's first colour are
    // looked up.
    std::uint32_t seen_slots = 0;
    __m128i seen = _mm_setzero_si128(), mixed = _mm_setzero_si128();
    const __m128i under = _mm_set1_epi32(static_cast<int>(band.under[0]));
    const auto all = [](__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; };
    const auto looked_up = [&](const std::array<std::uint32_t, 256>& t, int at) {
        return _mm_setr_epi32(static_cast<int>(t[line[at]]), static_cast<int>(t[line[at + 1]]),
                              static_cast<int>(t[line[at + 2]]), static_cast<int>(t[line[at + 3]]));
    };
    for (; x + 4 <= w; x += 4) {
        std::uint32_t four;
        std::memcpy(&four, line + x, sizeof four);
        if (four == 0) continue;  // clear: the frame stays
        auto* p = reinterpret_cast<__m128i*>(frame + x);
        const __m128i d = _mm_loadu_si128(p);
        if (four != seen_slots || !all(d, seen)) {
            seen_slots = four;
            seen = d;
            if (all(d, under)) {
                mixed = looked_up(band.over_under[0], x);
            } else if (all(d, _mm_shuffle_epi32(d, 0))) {  // four of another colour
                const auto colour = static_cast<std::uint32_t>(_mm_cvtsi128_si32(d));
                if (band.unders == 1) _mix_over(band, colour);
                mixed = band.under[1] == colour ? looked_up(band.over_under[1], x) : over4(looked_up(palette_, x), d);
            } else {  // a clear slot's colour is 0: the frame's pixel stays
                mixed = over4(looked_up(palette_, x), d);
            }
        }
        _mm_storeu_si128(p, mixed);
    }
#endif
    for (; x < w; ++x)
        if (line[x] != SLOT_CLEAR) frame[x] = over(palette_[line[x]], frame[x]);
}

}  // namespace pitamaru::map
