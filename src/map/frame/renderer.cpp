// The frame renderer.
#include "map/frame/renderer.hpp"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/text.hpp"
#include "core/world.hpp"
#include "map/frame/dot_sprites.hpp"
#include "map/labels/label_placement.hpp"
#include "map/labels/label_sprites.hpp"
#include "map/frame/legend.hpp"
#include "map/frame/palette.hpp"

namespace pitamaru::map {

namespace {

constexpr double CULL = 8;  // stations this far outside the canvas are still drawn (logical pixels)

// A label candidate's name and colour; its box and order go to the placement.
struct Candidate {
    double tx, ty;  // text position
    LabelSprites::Entry* name;
    QRgb color;
};

// A station of the emphasised side in view, noted by the first pass for the second.
struct EmphasisedStation {
    double x, y;
    size_t row;  // in Impl::station_rows
    bool faded;
    bool closed;
    const AttrColors* attr;  // in attribute colours
};

// The name preparers of the renderers alive. A preparer draws text through the toolkit, whose
// thread pool and fonts go with the application object: a renderer that outlives it would wait
// forever for its preparer. So the toolkit's post routine, run as the application object's
// destructor begins, stops them all first.
struct LivePreparers {
    std::mutex mutex;
    std::vector<LabelSprites*> all;
    bool hooked = false;  // the post routine is registered with the toolkit
};

LivePreparers& _live_preparers() {
    static LivePreparers live;
    return live;
}

void _stop_preparers() {
    LivePreparers& live = _live_preparers();
    const std::lock_guard lock(live.mutex);
    live.hooked = false;  // the toolkit calls a post routine once
    for (LabelSprites* labels : live.all) labels->stop_preparing();
}

void _add_preparer(LabelSprites* labels) {
    LivePreparers& live = _live_preparers();
    const std::lock_guard lock(live.mutex);
    live.all.push_back(labels);
    if (!live.hooked) {
        qAddPostRoutine(_stop_preparers);
        live.hooked = true;
    }
}

void _remove_preparer(LabelSprites* labels) {
    LivePreparers& live = _live_preparers();
    const std::lock_guard lock(live.mutex);
    std::erase(live.all, labels);
}

}  // namespace

DotSizes dot_sizes(double zoom, bool areas_drawn) {
    DotSizes d = zoom < 6.5 ? DotSizes{1.0, 1.9, 0} : zoom < 8.5 ? DotSizes{1.7, 3.0, 1} : DotSizes{2.8, 4.4, 2};
    if (areas_drawn) d = {std::max(1.0, d.r_base - 0.8), std::max(1.6, d.r_hi - 1.4), 0};
    return d;
}

struct Renderer::Impl {
    QFont font = _load_font(12);
    QFont font_small = _load_font(11);
    DotSprites dots;
    LabelSprites labels{font_small};
    LabelGrid grid;
    // kept between frames so that a frame allocates nothing once warmed up
    std::vector<EmphasisedStation> second;
    std::vector<Candidate> candidates;
    std::vector<LabelCandidate> placing;
    double scale = 1.0;  // of the frame being drawn
    // What the first pass reads of every station, in the table's order, kept while the store's
    // revision stays the same: a small row read straight through instead of every large station
    // record and a hash lookup each frame.
    struct StationRow {
        double wx, wy;
        const store::Station* station;
        store::StationId id;
        const AttrColors* attr;
        bool taken, closed;
    };
    std::vector<StationRow> station_rows;
    std::uint64_t rows_revision = 0;  // the store's revision they were read at
    // What a label of each station row needs, found on its first label: the station's name as
    // measured, its box relative to the text position, and what orders it. Kept with the rows
    // while the names' scale stays the same.
    struct MeasuredName {
        LabelSprites::Entry* name = nullptr;
        Box box;
        int lines, letters;
    };
    std::vector<MeasuredName> measured;
    std::uint64_t measured_generation = 0;  // the names' generation

    void read_station_rows(const store::Store& store) {
        if (measured_generation != labels.generation()) {
            measured.assign(station_rows.size(), {});
            measured_generation = labels.generation();
        }
        if (rows_revision == store.revision()) return;
        measured.assign(store.stations.size(), {});
        station_rows.clear();
        station_rows.reserve(store.stations.size());
        for (const auto& s : store.stations)
            station_rows.push_back(
                {s.wx, s.wy, &s, s.id, attr_colors(s.attr), store.visited.contains(s.id), s.closed != 0});
        rows_revision = store.revision();
    }

    // The station table whose names are being prepared for labels.
    const store::Store* prepared = nullptr;
    size_t prepared_count = 0;

    // Has every station's name prepared ahead of need, stations with more lines (whose names
    // are placed first) before the others, on the first frame of a station table.
    void prepare_names(const store::Store& store) {
        if (&store == prepared && store.stations.size() == prepared_count) return;
        prepared = &store;
        prepared_count = store.stations.size();
        std::vector<const store::Station*> order;
        order.reserve(store.stations.size());
        for (const auto& s : store.stations) order.push_back(&s);
        std::stable_sort(order.begin(), order.end(), [](const store::Station* a, const store::Station* b) {
            return a->lines.size() > b->lines.size();
        });
        std::vector<std::pair<std::int64_t, std::string>> names;
        names.reserve(order.size());
        for (const store::Station* s : order) names.emplace_back(s->id, s->name);
        labels.prepare(std::move(names));
    }

    // A frame uses a handful of dot styles; a short list of the recent ones saves a hash lookup
    // per station.
    struct RecentStyle {
        double r;
        QRgb color;
        double ring;
        DotStyle* style;
    };
    std::array<RecentStyle, 16> recent{};
    size_t recent_next = 0;

    DotStyle& style(double r, QRgb color, double ring) {
        for (const auto& s : recent)
            if (s.style && s.r == r && s.color == color && s.ring == ring) return *s.style;
        DotStyle& st = dots.style(r, color, ring);
        recent[recent_next++ % recent.size()] = {r, color, ring, &st};
        return st;
    }

    // A closed station is a ring from radius 1.6 on, its line max(1, r × 0.5 truncated) wide;
    // 0 for a filled dot.
    static int ring(double r, bool closed) { return (closed && r >= 1.6) ? std::max(1, static_cast<int>(r * 0.5)) : 0; }

    // The dot style of radius r (of the drawing rules, in logical pixels) at the frame's scale.
    DotStyle& dot(double r, QRgb color, bool closed) { return style(r * scale, color, ring(r, closed) * scale); }

    // The frame's sprites, in the order they are drawn: the dots, then the names placed. Made
    // before anything is drawn, so that the bands of rows can draw them on any thread.
    std::vector<Stamp> stamps;
    std::vector<Stamp> names;

    void add_dot(double x, double y, double r, QRgb color, bool closed) {
        stamps.push_back(dots.place(dot(r, color, closed), x, y));
    }

    void add_label(double x, double y, size_t row, bool is_taken, bool emphasised) {
        MeasuredName& n = measured[row];
        if (!n.name) {
            const store::Station& s = *station_rows[row].station;
            LabelSprites::Entry& name = labels.entry(s.id, s.name);
            n = {&name, name.box, static_cast<int>(s.lines.size()), static_cast<int>(core::code_points(s.name))};
        }
        const double tx = x + 6 * scale, ty = y - 7 * scale;
        const QRgb color = !emphasised ? C_LABEL : is_taken ? C_LABEL_VISITED : C_LABEL_UNVISITED;
        placing.push_back({{tx + n.box.left, ty + n.box.top, tx + n.box.right, ty + n.box.bottom},
                           label_order(emphasised, static_cast<size_t>(n.lines), static_cast<size_t>(n.letters)),
                           candidates.size()});
        candidates.push_back({tx, ty, n.name, color});
    }

    // The legend as last drawn, the pixels it covers and where: its text costs more than the
    // rest of a frame's names, and it changes only with the counts, the choices or the canvas.
    struct Legend {
        std::vector<LegendRow> rows;
        double h = 0, scale = 0;
        QSize canvas;
        QImage image;
        QPoint at;
    } legend;

    // The legend's rows, counted again over every station only when the store or the choices
    // behind them change.
    struct LegendCounts {
        std::uint64_t revision = 0;
        ColourMode mode{};
        Emphasis emphasis{};
        std::vector<LegendRow> rows;
    } counted;

    const std::vector<LegendRow>& legend_rows(const store::Store& store, ColourMode mode, Emphasis emphasis) {
        LegendCounts& c = counted;
        if (c.revision != store.revision() || c.mode != mode || c.emphasis != emphasis)
            c = {store.revision(), mode, emphasis, _legend_rows(store, mode, emphasis)};
        return c.rows;
    }

    // Draws the legend through `p` (scaled to the frame, h logical pixels high) from the one
    // drawn last when nothing of it changed.
    void draw_legend(QPainter& p, const QImage& frame, double h, const std::vector<LegendRow>& rows) {
        Legend& l = legend;
        if (rows != l.rows || h != l.h || scale != l.scale || frame.size() != l.canvas) {
            // Drawn alone, then kept as the pixels it covers: where the legend is opaque it
            // looks the same over any map, and its few edge pixels blend over the map as they
            // would have been drawn there, within a unit of rounding. Drawn into the frame's
            // rows from a little above its box down only: a whole frame's image would cost the
            // first frame milliseconds of fresh memory.
            const int from = std::clamp(
                static_cast<int>(std::floor(p.transform().map(QPointF(0, _legend_top(h, rows.size()) - 4)).y())), 0,
                frame.height());
            QImage alone(frame.width(), frame.height() - from, QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            {
                QPainter ap(&alone);
                ap.setRenderHints(p.renderHints());
                ap.setTransform(p.transform() * QTransform::fromTranslate(0, -from));
                _legend(ap, h, rows, font_small);
            }
            l = {rows, h, scale, frame.size(), {}, {}};
            int x0 = alone.width(), y0 = alone.height(), x1 = -1, y1 = -1;
            for (int y = 0; y < alone.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
                for (int x = 0; x < alone.width(); ++x) {
                    if (qAlpha(line[x]) == 0) continue;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = y;
                }
            }
            if (x1 >= 0) {
                l.image = alone.copy(QRect(QPoint(x0, y0), QPoint(x1, y1)));
                l.at = QPoint(x0, y0 + from);
            }
        }
        if (l.image.isNull()) return;
        p.save();
        p.resetTransform();
        p.drawImage(l.at, l.image);
        p.restore();
    }

    int place_names(int w, int h) {
        names.clear();
        return static_cast<int>(place_labels(placing, grid, w, h, scale, [&](const LabelCandidate& lc) {
            const Candidate& c = candidates[lc.ref];
            names.push_back(labels.place(*c.name, c.color, c.tx, c.ty));
        }));
    }

    // What every step of one frame goes by.
    struct Frame {
        QImage& image;
        const Pixels pixels;  // the image's memory: bands of rows may draw into it side by side
        const store::Store& store;
        const View& view;
        const DisplayOptions& options;
        const FrameLayers& layers;
        double wp, cull;
        FrameStats stats{};
        std::atomic<int> land{0};  // rings of land in view, told by every band alike
        DotSizes size{};
        bool placed = false;  // the dots and names placed
    };
    // The steps of a frame, in the order they draw.
    void place_sprites(Frame& f, bool areas_drawn);
    void place_first_side(Frame& f);
    void place_emphasised(Frame& f);
    void draw_under(Frame& f, int row0, int row1);
    void draw_grid(Frame& f, int row0, int row1);
    void draw_sprites(Frame& f, const std::vector<Stamp>& sprites, int row0, int row1);
    int draw_areas(Frame& f, bool with_over);
    void draw_tracks(Frame& f);
    void draw_trip_rings(Frame& f);
    void draw_selection(Frame& f, QPainter& p);
    void draw_attribution(Frame& f, QPainter& p);
};

Renderer::Renderer() : d_(std::make_unique<Impl>()) {
    _add_preparer(&d_->labels);
    // The toolkit makes its font machinery on first use, which would fall on the first frame:
    // done here instead, with the texts every frame has.
    QImage warm(64, 32, QImage::Format_RGB32);
    QPainter p(&warm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor::fromRgb(C_LABEL));
    for (const QFont* f : {&d_->font, &d_->font_small}) {
        p.setFont(*f);
        p.drawText(QPointF(0, 20), QStringLiteral("取得済み未取得廃駅 0123456789,地理院タイル"));
    }
}

Renderer::~Renderer() { _remove_preparer(&d_->labels); }

bool Renderer::names_prepared() const { return d_->labels.all_handed_in(); }
const QFont& Renderer::font() const { return d_->font; }
const QFont& Renderer::font_small() const { return d_->font_small; }

FrameStats Renderer::render(QImage& frame, const store::Store& store, const View& view, const DisplayOptions& opt,
                            const FrameLayers& layers) {
    // Every size of the drawing rules is multiplied by the device pixel ratio.
    const double sc = std::isfinite(view.scale) && view.scale > 0 ? view.scale : 1.0;
    d_->scale = sc;
    d_->labels.set_scale(sc);
    d_->prepare_names(store);
    d_->labels.take_prepared();
    d_->read_station_rows(store);
    if (frame.width() != view.w || frame.height() != view.h || frame.format() != QImage::Format_RGB32)
        frame = QImage(view.w, view.h, QImage::Format_RGB32);
    // All rows: the background and the tiles.
    int tiles = 0;
    if (layers.tiles) {
        frame.fill(C_BG);
        tiles = layers.tiles(frame, view);
    }
    Impl::Frame f{frame, Pixels(frame), store, view, opt, layers, view._wp(), CULL * sc};
    f.stats.tiles = tiles;
    // Band by band: the background and the land, the areas, then the grid, the dots and the
    // names, unless a layer lies between the areas and the dots (the logs, a trip's rings). Where
    // every dot and name goes is worked out on this thread while the other bands fill.
    const bool trip = opt.trip_ids && !opt.trip_ids->empty();
    const bool over_in_bands = !layers.tracks && !trip;
    if (layers.areas) f.stats.areas = d_->draw_areas(f, over_in_bands);
    const bool banded = f.placed;  // the area layer drew bands, and what it was asked to over them
    if (!banded) {
        d_->place_sprites(f, false);
        d_->draw_under(f, 0, view.h);
    }
    if (!banded || !over_in_bands) {
        // All rows, over the areas: the grid, the logs, the dots, a trip's rings, the names.
        d_->draw_grid(f, 0, view.h);
        d_->draw_tracks(f);
        d_->draw_sprites(f, d_->stamps, 0, view.h);
        d_->draw_trip_rings(f);
        d_->draw_sprites(f, d_->names, 0, view.h);
    }
    f.stats.land = f.land.load(std::memory_order_relaxed);
    // Over everything, in logical pixels through a painter scaled to the frame: the selection,
    // the legend and the attribution.
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    if (sc != 1.0) p.scale(sc, sc);
    d_->draw_selection(f, p);
    d_->draw_legend(p, frame, view.h / sc, d_->legend_rows(store, opt.mode, opt.emphasis));
    d_->draw_attribution(f, p);
    return f.stats;
}

int Renderer::Impl::draw_areas(Frame& f, bool with_over) {
    OverAreas around;
    around.first = [&] { place_sprites(f, true); };
    around.under = [&](int row0, int row1) { draw_under(f, row0, row1); };
    if (with_over)
        around.over = [&](int row0, int row1) {
            draw_grid(f, row0, row1);
            draw_sprites(f, stamps, row0, row1);
            draw_sprites(f, names, row0, row1);
        };
    return f.layers.areas(f.image, f.view, around);
}

// Rows row0 … row1 − 1: the background (unless the tiles lie there) and, without tiles, the land.
void Renderer::Impl::draw_under(Frame& f, int row0, int row1) {
    if (!f.layers.tiles && row1 > row0) f.pixels.rows(row0, row1).fill(C_BG);  // the toolkit's fill, faster than a loop
    if (f.stats.tiles > 0 || !f.layers.land) return;
    QImage rows = f.pixels.rows(0, f.view.h);
    f.land.store(f.layers.land(rows, f.view, row0, row1), std::memory_order_relaxed);
}

// Rows row0 … row1 − 1: the lines of every fifth degree, without tiles.
void Renderer::Impl::draw_grid(Frame& f, int row0, int row1) {
    if (f.stats.tiles > 0) return;
    const View& view = f.view;
    QImage rows = f.pixels.rows(0, view.h);
    QPainter p(&rows);
    p.setClipRect(0, row0, view.w, row1 - row0);
    p.setPen(QPen(QColor::fromRgb(C_GRID), scale));
    for (int lon = 120; lon <= 155; lon += 5) {
        const double x = view.screen_x(core::lonlat_to_world(35, lon).first, f.wp);
        if (x >= 0 && x <= view.w) p.drawLine(QLineF(x, 0, x, view.h));
    }
    for (int lat = 20; lat <= 50; lat += 5) {
        const double y = view.screen_y(core::lonlat_to_world(lat, 137).second, f.wp);
        if (y >= 0 && y <= view.h) p.drawLine(QLineF(0, y, view.w, y));
    }
}

// Rows row0 … row1 − 1 of the sprites placed, in order.
void Renderer::Impl::draw_sprites(Frame& f, const std::vector<Stamp>& sprites, int row0, int row1) {
    for (const Stamp& s : sprites)
        if (s.y < row1 && s.y + s.sprite->h > row0) blend(f.pixels, s, row0, row1);
}

// Where every dot and name of the frame goes (the dots' sizes depend on whether areas lie under
// them); nothing is drawn yet.
void Renderer::Impl::place_sprites(Frame& f, bool areas_drawn) {
    f.placed = true;
    f.size = dot_sizes(f.view.zoom, areas_drawn);
    second.clear();
    candidates.clear();
    placing.clear();
    stamps.clear();
    place_first_side(f);
    place_emphasised(f);
    f.stats.labels = place_names(f.view.w, f.view.h);
}

// The first pass: the dots off the emphasised side; the x test first, most stations are off-screen
// when zoomed in. The emphasised side is noted for the second.
void Renderer::Impl::place_first_side(Frame& f) {
    const View& view = f.view;
    const DisplayOptions& opt = f.options;
    const bool dim = opt.dim_others && opt.highlight_ids && !opt.highlight_ids->empty();
    const bool emph_vis = opt.emphasis == Emphasis::visited;
    const bool attr_mode = opt.mode == ColourMode::attr;
    const bool with_labels = view.zoom >= LABEL_MIN_ZOOM;
    // The styles of this frame, looked up once rather than per station: a dimmed station is a dot
    // like any other, a ring when it is closed.
    DotStyle& dim_dot = dot(f.size.r_base, C_DIM, false);
    DotStyle& dim_ring = dot(f.size.r_base, C_DIM, true);
    DotStyle* last = nullptr;
    QRgb last_color = 0;
    bool last_closed = false;
    for (size_t i = 0; i < station_rows.size(); ++i) {
        const StationRow& s = station_rows[i];
        const double x = view.screen_x(s.wx, f.wp);
        if (x < -f.cull || x > view.w + f.cull) continue;
        const double y = view.screen_y(s.wy, f.wp);
        if (y < -f.cull || y > view.h + f.cull) continue;
        const bool faded = dim && !opt.highlight_ids->contains(s.id);
        if (s.taken == emph_vis) {
            second.push_back({x, y, i, faded, s.closed, attr_mode ? s.attr : nullptr});
            continue;
        }
        if (faded) {
            stamps.push_back(dots.place(s.closed ? dim_ring : dim_dot, x, y));
        } else {
            // neighbours in the table mostly share their dot's style
            const QRgb color = attr_mode ? (s.attr ? s.attr->base : C_UNVISITED_BASE)
                               : s.taken ? C_VISITED_BASE
                                         : C_UNVISITED_BASE;
            if (!last || color != last_color || s.closed != last_closed) {
                last = &dot(f.size.r_base, color, s.closed);
                last_color = color;
                last_closed = s.closed;
            }
            stamps.push_back(dots.place(*last, x, y));
        }
        if (with_labels && !faded) add_label(x, y, i, s.taken, false);
    }
}

// The second pass: the emphasised side, large and with glow, over everything else.
void Renderer::Impl::place_emphasised(Frame& f) {
    const bool emph_vis = f.options.emphasis == Emphasis::visited;
    const bool attr_mode = f.options.mode == ColourMode::attr;
    const bool with_labels = f.view.zoom >= LABEL_MIN_ZOOM;
    const DotSizes& size = f.size;
    for (const EmphasisedStation& r : second) {
        if (r.faded) {
            stamps.push_back(dots.place(dot(size.r_base, C_DIM, r.closed), r.x, r.y));
            continue;
        }
        QRgb color = emph_vis ? C_VISITED_HI : C_UNVISITED_HI;
        QRgb glow = emph_vis ? C_VISITED_HI_GLOW : C_UNVISITED_HI_GLOW;
        if (attr_mode) {
            color = r.attr ? r.attr->hi : C_UNVISITED_HI;
            glow = r.attr ? r.attr->glow : C_UNVISITED_HI_GLOW;
        }
        if (size.glow > 0) add_dot(r.x, r.y, size.r_hi + size.glow, glow, false);
        add_dot(r.x, r.y, size.r_hi, color, r.closed);
        if (with_labels) add_label(r.x, r.y, r.row, emph_vis, true);
    }
}

// All rows: the GPS logs, which draw in logical pixels through a painter scaled to the frame, so
// that their line widths and their thinning grow with it.
void Renderer::Impl::draw_tracks(Frame& f) {
    if (!f.layers.tracks) return;
    QPainter p(&f.image);
    p.setRenderHint(QPainter::Antialiasing);
    if (scale == 1.0) {
        f.layers.tracks(p, f.view);
        return;
    }
    // The view of the same world over the logical canvas, shifted onto the frame's exact centre.
    const double w = f.view.w, h = f.view.h;
    View logical = f.view;
    logical.scale = 1.0;
    logical.w = static_cast<int>(std::ceil(w / scale));
    logical.h = static_cast<int>(std::ceil(h / scale));
    p.scale(scale, scale);
    p.translate((w / scale - logical.w) / 2, (h / scale - logical.h) / 2);
    f.layers.tracks(p, logical);
}

// All rows: a ring round every station of the trip in view.
void Renderer::Impl::draw_trip_rings(Frame& f) {
    const DisplayOptions& opt = f.options;
    if (!opt.trip_ids || opt.trip_ids->empty()) return;
    QPainter tp(&f.image);
    tp.setRenderHint(QPainter::Antialiasing);
    tp.setPen(QPen(QColor::fromRgb(opt.trip_color), 2 * scale));
    tp.setBrush(Qt::NoBrush);
    const double r = (f.size.r_hi + f.size.glow + 2.5) * scale;
    for (const store::StationId id : *opt.trip_ids) {
        const auto it = f.store.by_id.find(id);
        if (it == f.store.by_id.end()) continue;
        const double x = f.view.screen_x(it->second->wx, f.wp);
        if (x < -f.cull || x > f.view.w + f.cull) continue;
        const double y = f.view.screen_y(it->second->wy, f.wp);
        if (y < -f.cull || y > f.view.h + f.cull) continue;
        tp.drawEllipse(QPointF(x, y), r, r);
    }
}

// The selected station: a ring and its name, in logical pixels.
void Renderer::Impl::draw_selection(Frame& f, QPainter& p) {
    if (!f.options.selected) return;
    const auto it = f.store.by_id.find(*f.options.selected);
    if (it == f.store.by_id.end()) return;
    const double x = f.view.screen_x(it->second->wx, f.wp), y = f.view.screen_y(it->second->wy, f.wp);
    if (x < -f.cull || x > f.view.w + f.cull || y < -f.cull || y > f.view.h + f.cull) return;
    const double lx = x / scale, ly = y / scale;
    p.setPen(QPen(QColor::fromRgb(C_SELECT), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(lx - 8, ly - 8, 16, 16));  // the 18-pixel box, 2-pixel line inside it
    p.setFont(font);
    p.drawText(QPointF(lx + 12, ly - 22 + QFontMetricsF(font).ascent()), QString::fromStdString(it->second->name));
}

// The tiles' source, in logical pixels, when tiles were drawn.
void Renderer::Impl::draw_attribution(Frame& f, QPainter& p) {
    if (f.stats.tiles == 0) return;
    const double lw = f.view.w / scale, lh = f.view.h / scale;
    p.setFont(font_small);
    p.setPen(QColor::fromRgb(C_ATTRIBUTION));
    p.drawText(QPointF(lw - 98, lh - 20 + QFontMetricsF(font_small).ascent()), QStringLiteral("地理院タイル"));
}

}  // namespace pitamaru::map
