// The station area layer: every station's area (the region in which it is the nearest station)
// from voronoi.json, built first when the file is missing, optionally pulled back towards the
// station so that areas do not stretch far over the sea, and painted as translucent fills under
// the grid, the tracks and the dots.
#pragma once
#include <QImage>
#include <QPointF>
#include <QRgb>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_set>
#include <vector>

#include "core/log.hpp"
#include "core/paths.hpp"
#include "map/areas/area_index.hpp"
#include "map/frame/renderer.hpp"
#include "map/frame/row_bands.hpp"
#include "map/areas/ring_fill.hpp"
#include "map/view/view.hpp"
#include "store/store.hpp"

namespace pitamaru::map {

// One station's area: its ring in world coordinates, in the file's order, and the ring's bounds.
struct AreaRecord {
    store::StationId id = 0;
    std::vector<QPointF> ring;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool monotone = false;  // every row crosses the ring twice at most, as is_y_monotone tells
    // Per edge (point i to i + 1, the last to the first): a later area in the file with exactly
    // the same edge, or NO_AREA; empty when no edge is shared. Where that area is drawn too, it
    // outlines the edge after this one would, over the very same pixels, so this one leaves it.
    std::vector<std::uint32_t> shared;
    static constexpr std::uint32_t NO_AREA = 0xFFFFFFFF;
};

// Finds the edges the areas share (AreaRecord::shared).
void link_shared_edges(std::vector<AreaRecord>& areas);

// West longitude, south latitude, east longitude, north latitude.
struct LonLatBox {
    double west, south, east, north;
};

class VoronoiLayer {
public:
    // The clamp distance the main window sets when areas are not to be painted over the sea,
    // in degrees of latitude (about 100 km).
    static constexpr double CLAMP_DEG = 0.9;
    // Longitude differences are shortened by this when the distance from the station is measured.
    static constexpr double LON_SCALE = 0.81;
    // The region for which areas exist; the builder closes open areas against the same box.
    static constexpr LonLatBox BOX{112.0, 20.0, 160.0, 60.0};

    explicit VoronoiLayer(core::Paths paths);

    // Loads the areas once (building voronoi.json first when it is missing); true when they are
    // loaded. On failure `error` holds the message for the user and the next call tries again.
    bool ensure_loaded(const store::Store& store, const core::Log& log = {});
    // Loads again, for a changed max_deg; a failure leaves the layer unloaded.
    bool reload(const store::Store& store);
    // The tree over the loaded areas' boxes, made on first use after each load.
    const AreaIndex& index();

    // Paints the areas in view into the RGB32 frame (opaque) and returns how many were drawn; with
    // none drawn (or the layer not loaded) the frame is left untouched. What lies under and over
    // the areas is drawn as OverAreas tells, band by band.
    int _draw_areas(QImage& frame, const View& view, const store::Store& store, const DisplayOptions& options,
                    const OverAreas& around = {});

    // The area's colour, not premultiplied: the side's or the attribute's colour, strong on the
    // emphasised side and faint on the other.
    static QRgb _area_colors(const store::Station& station, bool is_taken, const DisplayOptions& options);
    // Outlines BOX on the one-byte overlay (within `clip` when given) when the box reaches into
    // the canvas.
    static void _draw_area_box(QImage& overlay, const View& view, const QRect& clip = {});

    const core::Paths paths;
    std::vector<AreaRecord> polys;  // file order
    bool loaded = false;
    double max_deg = 0.0;  // 0.0: no clamping; CLAMP_DEG keeps areas off the open sea
    std::string error;     // message of the last failed load
    // Threads that fill and outline the areas, each a band of rows; 0: one per processor the
    // process may run on (up to 4) when there are areas enough to be worth it. The pixels do not
    // depend on it.
    size_t fill_threads = 0;

private:
    static constexpr size_t MAX_FILL_THREADS = 4;
    // An area to fill this frame: its colour's slot and the rows its bounds reach.
    struct Visible {
        const AreaRecord* area;
        uchar slot;
        int row0, row1;
    };
    // What every band goes by in a frame.
    struct FrameBounds {
        const View* view;
        double wp;
        double left, right, top, bottom;  // of the view in world coordinates
        double pad;                       // rows an outline may reach beyond its ring
        bool outlined;
        const std::unordered_set<store::StationId>* dim_others;  // all but these dimmed; null: none
        bool in_view(double min_x, double min_y, double max_x, double max_y) const {
            return max_x >= left && min_x <= right && max_y >= top && min_y <= bottom;
        }
        // The rows a ring from y0 to y1 (on the screen) may touch, its outline included.
        std::pair<int, int> rows(double y0, double y1) const {
            const double h = view->h;
            return {static_cast<int>(std::clamp(std::floor(y0) - pad, 0.0, h)),
                    static_cast<int>(std::clamp(std::ceil(y1) + pad, 0.0, h))};
        }
    };
    // One band of the overlay's rows, filled by one thread.
    struct Band {
        int row0 = 0, row1 = 0;
        std::vector<Visible> visible;  // the areas reaching into its rows, in file order
        int count = 0;                 // areas in view whose first row lies in the band
        RingFill fill;                 // the scan-line fill of its rows
        std::vector<QPointF> points;  // screen points of the ring being filled
        std::vector<char> skip;       // the ring's edges a later area outlines
        // Each slot's colour mixed over two colours of the frame: the one the band starts on
        // (mostly the sea) and the first other one found four pixels in a row (mostly the land).
        // Four pixels of either under any slots are looked up, not mixed.
        int unders = 0;
        std::array<std::uint32_t, 2> under{};
        std::array<std::array<std::uint32_t, 256>, 2> over_under{};
    };
    // The overlay's and the frame's pixels, shared by the bands.
    struct Canvas {
        uchar* overlay;
        qsizetype overlay_stride;
        uchar* frame;
        qsizetype frame_stride;
    };
    // Clears the band's rows of the overlay, fills them with every visible area that reaches into
    // them (in file order, outlined when asked), adds the box and blends them into the frame
    // over what `around.under` draws.
    void _paint_band(Band& band, const Canvas& canvas, const FrameBounds& bounds, const OverAreas& around);
    // Each row's work into row_work_; returns how many areas in view it counted.
    size_t _estimate_row_work(const FrameBounds& bounds);
    // The areas reaching into the band's rows, into band.visible, and band.count.
    void _list(Band& band, const FrameBounds& bounds) const;
    // The slot of a premultiplied area colour in the palette, given one on first bounds.
    uchar _slot(QRgb premultiplied);
    // One row of the overlay, each slot's colour over the frame's pixels.
    void _blend_row(const uchar* line, std::uint32_t* frame, int w, Band& band) const;
    // Mixes every slot's colour over one more colour of the frame for the band.
    void _mix_over(Band& band, std::uint32_t colour) const;

    std::optional<AreaIndex> index_;
    // Kept between frames so that drawing allocates nothing once warmed up.
    QImage overlay_;  // a slot of palette_ a pixel
    std::array<QRgb, 256> palette_{};  // premultiplied
    int palette_size_ = 0;
    uchar dimmed_slot_ = 0;
    // What the bands' lists of areas read of each area, in file order: its bounds, its station
    // (null when the table has none) and its colour's slot in the palette. Worked out again, with
    // the palette, only when the store's revision, the colour mode or the emphasis changes, or
    // the areas load again.
    struct AreaSummary {
        double min_x, min_y, max_x, max_y;
        const store::Station* station;
        uchar slot;
    };
    std::vector<AreaSummary> summaries_;
    std::uint64_t seen_ = 0;  // the store's revision of summaries_; 0: none yet
    ColourMode seen_mode_{};
    Emphasis seen_emphasis_{};
    void _summarise(const store::Store& store, const DisplayOptions& options);
    std::vector<Band> bands_;
    std::vector<long> row_work_;  // the areas reaching each row, every fourth counted
    RowBands row_bands_{MAX_FILL_THREADS};
};

}  // namespace pitamaru::map
