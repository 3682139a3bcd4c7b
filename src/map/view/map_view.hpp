// The map canvas: holds the view and the display options that the main window sets, turns
// render requests into frames (at once after a quiet moment, then at most one per 16 ms), shows
// the last frame, and turns pointer input
// into panning, zooming, picking and flipping stations.
#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map/frame/display.hpp"
#include "map/frame/renderer.hpp"
#include "map/tiles/tile_layer.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "map/view/view.hpp"
#include "store/store.hpp"

namespace pitamaru::map {

class MapView : public QWidget {
    Q_OBJECT

public:
    using PickFn = std::function<void(const store::Station&, bool toggle)>;
    using ClearFn = std::function<void()>;

    MapView(QWidget* parent, store::Store& store, PickFn on_pick, ClearFn on_clear = {});
    ~MapView() override;

    // Asks for a render; requests made before it runs are drawn by the same render. It runs when
    // the event loop comes round, but no sooner than RENDER_INTERVAL_MS after the last one began.
    void schedule();
    static constexpr int RENDER_INTERVAL_MS = 16;
    // Canvas size in pixels (device pixels, those of the frame), each at least 1.
    std::pair<int, int> size() const;
    // Device pixels per logical pixel of the canvas: every size of the map's drawing rules, and
    // the world, are multiplied by it (View::scale).
    double scale() const;
    // Device pixels per world unit: 256 × 2^zoom × scale().
    double _wp() const;
    std::pair<double, double> to_world(double sx, double sy) const;
    // The current view over the current canvas size.
    View view() const;

    // The station drawn nearest to the screen point (in canvas pixels), closer than max_px
    // logical pixels (max_px × scale() canvas pixels); nullptr when none.
    const store::Station* nearest(double sx, double sy, double max_px = 16) const;

    void focus_station(const store::Station& station, std::optional<double> zoom = std::nullopt);
    // Fits the view around the stations (null entries are skipped); an empty list changes nothing.
    void fit_bounds(const std::vector<const store::Station*>& stations);
    // Centres the box and zooms so that it fills at most 85 % of the canvas either way, between the
    // whole of Japan and `max_zoom`.
    void fit_box(const WorldBox& box, double max_zoom = FIT_MAX_ZOOM);
    static constexpr double FIT_MAX_ZOOM = 13.5;
    void reset_view();

    // The current view drawn again off screen by a renderer of its own, at `factor` times the
    // canvas size (every size of the drawing rules with it), with `caption` in a box at the
    // bottom; the canvas and its frame stay as they are. A null image while the canvas is too
    // small to draw.
    QImage picture(double factor, const QString& caption);

    // The picture on the canvas, the number of frames shown so far and what the last one drew.
    const QImage& frame() const { return frames_[shown_]; }
    int render_count() const { return render_count_; }
    const FrameStats& frame_stats() const { return stats_; }
    bool pending() const { return _pending; }
    // The tile arrival polls run so far, whether or not they found tiles.
    int poll_count() const { return poll_count_; }

    store::Store& store;
    PickFn on_pick;
    ClearFn on_clear;

    double zoom = START_ZOOM;
    double cx = core::lonlat_to_world(START_LAT, START_LON).first;
    double cy = core::lonlat_to_world(START_LAT, START_LON).second;
    std::optional<store::StationId> selected;
    std::unordered_set<store::StationId> highlight_ids;
    // The stations of the open trip list, ringed in its log's colour.
    std::unordered_set<store::StationId> trip_ids;
    QRgb trip_color = qRgb(255, 214, 0);
    bool dim_others = false;
    Emphasis emphasis = Emphasis::unvisited;
    ColourMode mode = ColourMode::visit;
    bool show_areas = false;
    bool show_tracks = true;
    bool show_map = true;

    // Station areas, drawn while show_areas is on.
    VoronoiLayer areas;
    // Background tiles: the main window hands the layer over (tests run without one); drawn
    // while show_map is on.
    std::unique_ptr<TileLayer> tiles;
    void set_tiles(std::unique_ptr<TileLayer> layer);

    // Where the tile, area and track layers draw into the frame; each is asked only while its
    // show_map / show_areas / show_tracks switch is on.
    FrameLayers layers;
    // Whether the track layer has a log to draw (unset: always): while it has none, it is not
    // asked, so nothing lies between the areas and the dots, which are then drawn on the areas'
    // threads.
    std::function<bool()> tracks_shown;
    // Takes the tile layer's "arrived" flag: true when tiles came in since the last call.
    std::function<bool()> take_tile_arrivals;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A left-button drag: press position, view centre at the press, and whether the pointer
    // went past the click threshold.
    struct Drag {
        int x, y;
        double cx, cy;
        bool moved;
    };

    void _render();
    // The display options of the next frame into options_, and the layers that are switched on.
    FrameLayers _frame_setup();
    // Writes why a render failed to standard error, unless it was the last cause written.
    void _report_failure(const std::string& why);
    void _poll_tiles();

    void _press(int x, int y);
    void _motion(int x, int y);
    void _release(int x, int y);
    void _double(int x, int y);
    void _right(int x, int y);
    void _toggle_at(int x, int y);
    void _wheel(double x, double y, int delta);

    // Pointer position in canvas pixels (the frame's pixels, not the toolkit's logical ones).
    QPointF _canvas_pos(const QPointF& p) const;

    Renderer renderer_;
    // Made on the first saved picture. Its sprite and name caches are kept at the picture's scale
    // (twice the canvas's for a large one), so the canvas's renderer keeps its own at the screen's.
    std::unique_ptr<Renderer> picture_renderer_;
    DisplayOptions options_;  // of the frame being drawn, for the area layer
    QImage frames_[2];  // the one shown and the one the next render paints into
    int shown_ = 0;
    int render_count_ = 0;
    FrameStats stats_;
    std::string failure_;  // the last render failure written out

    bool _pending = false;
    QTimer render_timer_;
    QElapsedTimer last_render_;  // since the last render began
    QTimer poll_timer_;
    int poll_count_ = 0;
    std::optional<Drag> _drag;
};

}  // namespace pitamaru::map
