// The frame renderer: paints one whole map picture from the station table, the view and the
// display options, without any window (the canvas, the benchmarks and the pixel tests call it).
// Order: background, tiles, land (only without tiles), areas, grid (only without tiles), tracks,
// dots off the emphasised side, dots of the emphasised side with glow, the rings of a trip,
// labels, selection, legend, attribution (only with tiles).
#pragma once
#include <QFont>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "map/frame/display.hpp"
#include "map/view/view.hpp"
#include "store/store.hpp"

class QPainter;

namespace pitamaru::map {

// Which stations look how.
struct DisplayOptions {
    const std::unordered_set<store::StationId>* highlight_ids = nullptr;  // search / filter matches
    bool dim_others = false;  // dim stations outside highlight_ids (when it is not empty)
    Emphasis emphasis = Emphasis::unvisited;
    ColourMode mode = ColourMode::visit;
    std::optional<store::StationId> selected;
    // Stations ringed in `trip_color` over the dots: those a GPS log passed, while their list is open.
    const std::unordered_set<store::StationId>* trip_ids = nullptr;
    QRgb trip_color = qRgb(255, 214, 0);
};

// What the frame draws under and over the station areas, band of rows by band. When the area
// layer draws any area, it calls `first` (unless empty) once on the calling thread while its other
// bands fill; each band calls `under` (unless empty) before it mixes its areas into its rows and
// `over` (unless empty) after, once `first` has returned (never when it threw), each for every row
// exactly once on whichever thread paints the band. When the layer draws no area, it calls none.
struct OverAreas {
    std::function<void()> first;                    // works out what `over` draws; draws nothing
    std::function<void(int row0, int row1)> under;  // the background and the land
    std::function<void(int row0, int row1)> over;   // the grid, the dots and the names
};

// The layers of other parts of the map, each drawing into the frame; any may be left empty.
struct FrameLayers {
    std::function<int(QImage&, const View&)> tiles;  // returns the number of tiles pasted
    // Asked only when no tile was pasted, to fill rows row0 … row1 − 1 only, possibly on several
    // threads at once for separate rows, each with an image of its own over the frame's pixels;
    // returns the number of land rings in view.
    std::function<int(QImage&, const View&, int row0, int row1)> land;
    // Returns the number of areas drawn.
    std::function<int(QImage&, const View&, const OverAreas&)> areas;
    std::function<void(QPainter&, const View&)> tracks;
};

// Dot sizes of one frame.
struct DotSizes {
    double r_base, r_hi;
    int glow;
};
DotSizes dot_sizes(double zoom, bool areas_drawn);

inline constexpr double LABEL_MIN_ZOOM = 9.6;

// What a frame drew, for tests and the status of the layers.
struct FrameStats {
    int tiles = 0;
    int land = 0;  // land rings filled
    int areas = 0;
    int labels = 0;
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Paints the frame of view.w × view.h pixels into `frame` (RGB32; reallocated only when its
    // size differs). Sprites of dots and labels are kept between frames; the picture is the same
    // as if everything were drawn afresh. From the first frame of a station table on, a worker
    // thread of the renderer prepares every station's name for its label, so that no frame waits
    // for the names it shows.
    FrameStats render(QImage& frame, const store::Store& store, const View& view, const DisplayOptions& options,
                      const FrameLayers& layers = {});

    const QFont& font() const;        // the selected station's name, 12 px
    const QFont& font_small() const;  // labels, legends, attribution, 11 px
    // Whether the name preparer has handed in every name of the last station table drawn.
    bool names_prepared() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A Japanese-capable font of `pixels` size: the Windows font files first, then fontconfig's
// choice for Japanese, then the toolkit's default.
QFont _load_font(int pixels);

}  // namespace pitamaru::map
