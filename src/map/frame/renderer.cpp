// The frame renderer.
#include "map/frame/renderer.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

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

// What the second pass needs of a station, noted by the first.
struct Remembered {
    double x, y;
    size_t spot;  // in Impl::spots
    bool faded;
    bool closed;
    const AttrColors* attr;  // in attribute colours
};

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
    std::vector<Remembered> second;
    std::vector<Candidate> candidates;
    std::vector<LabelCandidate> placing;
    double scale = 1.0;  // of the frame being drawn
    // What the first pass reads of every station, in the table's order, kept while the store's
    // revision stays the same: a small row read straight through instead of every large station
    // record and a hash lookup each frame.
    struct Spot {
        double wx, wy;
        const store::Station* station;
        store::StationId id;
        const AttrColors* attr;
        bool taken, closed;
    };
    std::vector<Spot> spots;
    std::uint64_t spots_of = 0;  // the store's revision they were read at
    // What a label of each spot needs, found on its first label: the station's name as measured,
    // its box relative to the text position, and what orders it. Kept with the spots while the
    // names' scale stays the same.
    struct Named {
        LabelSprites::Entry* name = nullptr;
        Box box;
        int lines, letters;
    };
    std::vector<Named> named;
    std::uint64_t named_of = 0;  // the names' generation

    void look_up_spots(const store::Store& store) {
        if (named_of != labels.generation()) {
            named.assign(spots.size(), {});
            named_of = labels.generation();
        }
        if (spots_of == store.revision()) return;
        named.assign(store.stations.size(), {});
        spots.clear();
        spots.reserve(store.stations.size());
        for (const auto& s : store.stations)
            spots.push_back({s.wx, s.wy, &s, s.id, attr_colors(s.attr), store.visited.contains(s.id), s.closed != 0});
        spots_of = store.revision();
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

    void add_label(double x, double y, size_t spot, bool is_taken, bool emphasised) {
        Named& n = named[spot];
        if (!n.name) {
            const store::Station& s = *spots[spot].station;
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
};

Renderer::Renderer() : d_(std::make_unique<Impl>()) {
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

Renderer::~Renderer() = default;

bool Renderer::names_prepared() const { return d_->labels.all_handed_in(); }
const QFont& Renderer::font() const { return d_->font; }
const QFont& Renderer::font_small() const { return d_->font_small; }

FrameStats Renderer::render(QImage& frame, const store::Store& store, const View& view, const DisplayOptions& opt,
                            const FrameLayers& layers) {
    const int w = view.w, h = view.h;
    // Every size of the drawing rules is multiplied by the device pixel ratio.
    const double sc = std::isfinite(view.scale) && view.scale > 0 ? view.scale : 1.0;
    d_->scale = sc;
    d_->labels.set_scale(sc);
    d_->prepare_names(store);
    d_->labels.take_prepared();
    const double cull = CULL * sc;
    if (frame.width() != w || frame.height() != h || frame.format() != QImage::Format_RGB32)
        frame = QImage(w, h, QImage::Format_RGB32);
    FrameStats stats;
    // Under everything the background and the tiles, or else the land: with areas to draw, the
    // background and the land go to the areas' bands, each drawing its own rows.
    const bool filled = static_cast<bool>(layers.tiles);
    if (filled) {
        frame.fill(C_BG);
        stats.tiles = layers.tiles(frame, view);
    }
    // Drawing a band of rows touches only those rows of the frame's pixels, never the frame
    // itself: the bands may run on two threads at once.
    const Pixels pixels(frame);
    std::atomic<int> land = 0;
    const auto under_rows = [&](int row0, int row1) {
        if (!filled && row1 > row0) pixels.rows(row0, row1).fill(C_BG);  // the toolkit's fill, faster than a loop
        if (stats.tiles > 0 || !layers.land) return;
        QImage rows = pixels.rows(0, h);
        land.store(layers.land(rows, view, row0, row1), std::memory_order_relaxed);
    };
    const double wp = view._wp();

    d_->look_up_spots(store);
    const bool dim = opt.dim_others && opt.highlight_ids && !opt.highlight_ids->empty();
    const bool emph_vis = opt.emphasis == Emphasis::visited;
    const bool attr_mode = opt.mode == ColourMode::attr;
    const bool labels = view.zoom >= LABEL_MIN_ZOOM;
    auto base_color = [&](const Impl::Spot& s) {
        if (attr_mode) return s.attr ? s.attr->base : C_UNVISITED_BASE;
        return s.taken ? C_VISITED_BASE : C_UNVISITED_BASE;
    };
    // Where every dot and name of the frame goes (the dots' sizes depend on whether areas lie
    // under them); nothing is drawn yet.
    DotSizes size{};
    bool placed = false;
    const auto place = [&](bool areas_drawn) {
        placed = true;
        size = dot_sizes(view.zoom, areas_drawn);
        auto& second = d_->second;
        auto& candidates = d_->candidates;
        second.clear();
        candidates.clear();
        d_->placing.clear();
        d_->stamps.clear();
        // The styles of this frame, looked up once rather than per station: a dimmed station is
        // a dot like any other, a ring when it is closed.
        DotStyle& dim_dot = d_->dot(size.r_base, C_DIM, false);
        DotStyle& dim_ring = d_->dot(size.r_base, C_DIM, true);
        DotStyle* last = nullptr;
        QRgb last_color = 0;
        bool last_closed = false;
        // First pass: dots off the emphasised side; the x test first, most stations are
        // off-screen when zoomed in.
        for (size_t i = 0; i < d_->spots.size(); ++i) {
            const Impl::Spot& s = d_->spots[i];
            const double x = view.screen_x(s.wx, wp);
            if (x < -cull || x > w + cull) continue;
            const double y = view.screen_y(s.wy, wp);
            if (y < -cull || y > h + cull) continue;
            const bool faded = dim && !opt.highlight_ids->contains(s.id);
            if (s.taken == emph_vis) {
                second.push_back({x, y, i, faded, s.closed, attr_mode ? s.attr : nullptr});
                continue;
            }
            if (faded) {
                d_->stamps.push_back(d_->dots.place(s.closed ? dim_ring : dim_dot, x, y));
            } else {
                // neighbours in the table mostly share their dot's style
                const QRgb color = base_color(s);
                if (!last || color != last_color || s.closed != last_closed) {
                    last = &d_->dot(size.r_base, color, s.closed);
                    last_color = color;
                    last_closed = s.closed;
                }
                d_->stamps.push_back(d_->dots.place(*last, x, y));
            }
            if (labels && !faded) d_->add_label(x, y, i, s.taken, false);
        }
        // Second pass: the emphasised side, large and with glow, over everything else.
        for (const Remembered& r : second) {
            if (r.faded) {
                d_->stamps.push_back(d_->dots.place(r.closed ? dim_ring : dim_dot, r.x, r.y));
                continue;
            }
            QRgb color = emph_vis ? C_VISITED_HI : C_UNVISITED_HI;
            QRgb glow = emph_vis ? C_VISITED_HI_GLOW : C_UNVISITED_HI_GLOW;
            if (attr_mode) {
                color = r.attr ? r.attr->hi : C_UNVISITED_HI;
                glow = r.attr ? r.attr->glow : C_UNVISITED_HI_GLOW;
            }
            if (size.glow > 0) d_->add_dot(r.x, r.y, size.r_hi + size.glow, glow, false);
            d_->add_dot(r.x, r.y, size.r_hi, color, r.closed);
            if (labels) d_->add_label(r.x, r.y, r.spot, emph_vis, true);
        }
        stats.labels = d_->place_names(w, h);
    };
    const auto grid_rows = [&](int row0, int row1) {
        if (stats.tiles > 0) return;
        QImage rows = pixels.rows(0, h);
        QPainter p(&rows);
        p.setClipRect(0, row0, w, row1 - row0);
        p.setPen(QPen(QColor::fromRgb(C_GRID), sc));
        for (int lon = 120; lon <= 155; lon += 5) {
            const double x = view.screen_x(core::lonlat_to_world(35, lon).first, wp);
            if (x >= 0 && x <= w) p.drawLine(QLineF(x, 0, x, h));
        }
        for (int lat = 20; lat <= 50; lat += 5) {
            const double y = view.screen_y(core::lonlat_to_world(lat, 137).second, wp);
            if (y >= 0 && y <= h) p.drawLine(QLineF(0, y, w, y));
        }
    };
    const auto sprites_rows = [&](const std::vector<Stamp>& stamps, int row0, int row1) {
        for (const Stamp& s : stamps)
            if (s.y < row1 && s.y + s.sprite->h > row0) blend(pixels, s, row0, row1);
    };
    // Over the areas, band by band on the areas' threads: the grid, the dots and the names. A
    // layer drawn between them (tracks, the rings of a trip) has them all drawn after the areas.
    const bool trip = opt.trip_ids && !opt.trip_ids->empty();
    std::atomic<bool> under = false, drawn = false;
    if (layers.areas) {
        OverAreas over;
        over.under = [&](int row0, int row1) {
            under_rows(row0, row1);
            under.store(true, std::memory_order_relaxed);
        };
        over.place = [&] { place(true); };
        if (!layers.tracks && !trip)
            over.rows = [&](int row0, int row1) {
                grid_rows(row0, row1);
                sprites_rows(d_->stamps, row0, row1);
                sprites_rows(d_->names, row0, row1);
                drawn.store(true, std::memory_order_relaxed);
            };
        stats.areas = layers.areas(frame, view, over);
    }
    if (!under) under_rows(0, h);  // no area drawn
    stats.land = land.load(std::memory_order_relaxed);
    if (!placed || stats.areas == 0) place(stats.areas > 0);
    if (!drawn) {
        grid_rows(0, h);
        if (layers.tracks) {
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            if (sc == 1.0) {
                layers.tracks(p, view);
            } else {
                // The layer draws in logical pixels through a scaled painter, so that its line
                // widths and its thinning grow with the frame: the view of the same world over
                // the logical canvas, shifted onto the frame's exact centre.
                View logical = view;
                logical.scale = 1.0;
                logical.w = static_cast<int>(std::ceil(w / sc));
                logical.h = static_cast<int>(std::ceil(h / sc));
                p.scale(sc, sc);
                p.translate((w / sc - logical.w) / 2, (h / sc - logical.h) / 2);
                layers.tracks(p, logical);
            }
        }
        sprites_rows(d_->stamps, 0, h);
        if (trip) {
            QPainter tp(&frame);
            tp.setRenderHint(QPainter::Antialiasing);
            tp.setPen(QPen(QColor::fromRgb(opt.trip_color), 2 * sc));
            tp.setBrush(Qt::NoBrush);
            const double r = (size.r_hi + size.glow + 2.5) * sc;
            for (const store::StationId id : *opt.trip_ids) {
                const auto it = store.by_id.find(id);
                if (it == store.by_id.end()) continue;
                const double x = view.screen_x(it->second->wx, wp);
                if (x < -cull || x > w + cull) continue;
                const double y = view.screen_y(it->second->wy, wp);
                if (y < -cull || y > h + cull) continue;
                tp.drawEllipse(QPointF(x, y), r, r);
            }
        }
        sprites_rows(d_->names, 0, h);
    }

    // The selection, the legend and the attribution are drawn in logical pixels through a
    // painter scaled to the frame.
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    if (sc != 1.0) p.scale(sc, sc);
    const double lw = w / sc, lh = h / sc;
    if (opt.selected) {
        auto it = store.by_id.find(*opt.selected);
        if (it != store.by_id.end()) {
            const double x = view.screen_x(it->second->wx, wp), y = view.screen_y(it->second->wy, wp);
            if (x >= -cull && x <= w + cull && y >= -cull && y <= h + cull) {
                const double lx = x / sc, ly = y / sc;
                p.setPen(QPen(QColor::fromRgb(C_SELECT), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(lx - 8, ly - 8, 16, 16));  // the 18-pixel box, 2-pixel line inside it
                p.setFont(d_->font);
                p.drawText(QPointF(lx + 12, ly - 22 + QFontMetricsF(d_->font).ascent()),
                           QString::fromStdString(it->second->name));
            }
        }
    }
    d_->draw_legend(p, frame, lh, d_->legend_rows(store, opt.mode, opt.emphasis));
    if (stats.tiles > 0) {
        p.setFont(d_->font_small);
        p.setPen(QColor::fromRgb(C_ATTRIBUTION));
        p.drawText(QPointF(lw - 98, lh - 20 + QFontMetricsF(d_->font_small).ascent()), QStringLiteral("地理院タイル"));
    }
    return stats;
}

}  // namespace pitamaru::map
