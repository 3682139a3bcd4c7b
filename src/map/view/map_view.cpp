// The map canvas: render requests, the frame on screen and the tile arrival poll.
#include "map/view/map_view.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "map/land/land_layer.hpp"
#include "map/frame/legend.hpp"
#include "map/frame/palette.hpp"

namespace pitamaru::map {

namespace {

constexpr int FIRST_POLL_MS = 600;
// Tiles read from the disk cache come in moments after the frame that asked for them; a tenth of
// a second keeps them from showing late, and a stream of downloads redraws at most ten times a second.
constexpr int POLL_MS = 100;
constexpr int MIN_CANVAS = 10;

}  // namespace

MapView::MapView(QWidget* parent, store::Store& store_, PickFn on_pick_, ClearFn on_clear_)
    : QWidget(parent), store(store_), on_pick(std::move(on_pick_)), on_clear(std::move(on_clear_)), areas(store_.paths) {
    layers.land = [](QImage& frame, const View& v, int row0, int row1) { return _draw_land(frame, v, row0, row1); };
    layers.areas = [this](QImage& frame, const View& v, const OverAreas& over) {
        return areas._draw_areas(frame, v, store, options_, over);
    };
    // The canvas is only pointed at; keyboard input stays with the search box and the list.
    setFocusPolicy(Qt::NoFocus);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(C_BG));
    setPalette(pal);
    // The frame covers the canvas: filling the background first would cost a third of a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);

    render_timer_.setSingleShot(true);
    // a coarse timer may fire a little early, and frames would come closer than the interval
    render_timer_.setTimerType(Qt::PreciseTimer);
    connect(&render_timer_, &QTimer::timeout, this, &MapView::_render);

    poll_timer_.setSingleShot(true);
    connect(&poll_timer_, &QTimer::timeout, this, &MapView::_poll_tiles);
    poll_timer_.start(FIRST_POLL_MS);
}

MapView::~MapView() = default;

void MapView::schedule() {
    if (_pending) return;
    _pending = true;
    // The first request after a quiet moment is drawn as soon as the event loop comes round;
    // while requests keep coming (a drag, a fast wheel), frames start 16 ms apart.
    const qint64 since = last_render_.isValid() ? last_render_.elapsed() : RENDER_INTERVAL_MS;
    render_timer_.start(static_cast<int>(std::max<qint64>(0, RENDER_INTERVAL_MS - since)));
}

std::pair<int, int> MapView::size() const {
    // The frame has one pixel per device pixel, so that dots and text stay sharp on scaled screens.
    const double dpr = devicePixelRatioF();
    return {std::max(1, static_cast<int>(std::lround(width() * dpr))),
            std::max(1, static_cast<int>(std::lround(height() * dpr)))};
}

View MapView::view() const {
    const auto [w, h] = size();
    return View{.zoom = zoom, .cx = cx, .cy = cy, .w = w, .h = h, .scale = scale()};
}

double MapView::scale() const { return devicePixelRatioF(); }

double MapView::_wp() const { return 256.0 * std::exp2(zoom) * scale(); }

std::pair<double, double> MapView::to_world(double sx, double sy) const { return view().to_world(sx, sy); }

void MapView::_render() {
    // Cleared first, so that a render that fails never blocks the ones asked for later.
    _pending = false;
    last_render_.start();
    const View v = view();
    if (v.w < MIN_CANVAS || v.h < MIN_CANVAS) return;  // not laid out yet, or squeezed

    const FrameLayers active = _frame_setup();

    // Painted into the frame not on screen, so that a failed render leaves the last picture up.
    const int next = 1 - shown_;
    try {
        stats_ = renderer_.render(frames_[next], store, v, options_, active);
    } catch (const std::exception& e) {
        return _report_failure(e.what());
    } catch (...) {
        return _report_failure("わけのわからない失敗");
    }
    shown_ = next;
    ++render_count_;
    update();
}

FrameLayers MapView::_frame_setup() {
    options_.highlight_ids = &highlight_ids;
    options_.dim_others = dim_others;
    options_.emphasis = emphasis;
    options_.mode = mode;
    options_.selected = selected;
    options_.trip_ids = &trip_ids;
    options_.trip_color = trip_color;
    // A layer that is switched off is not asked to draw; references, so nothing is copied per frame.
    FrameLayers active;
    if (show_map && layers.tiles) active.tiles = std::ref(layers.tiles);
    if (layers.land) active.land = std::ref(layers.land);
    if (show_areas && layers.areas) active.areas = std::ref(layers.areas);
    if (show_tracks && layers.tracks && (!tracks_shown || tracks_shown())) active.tracks = std::ref(layers.tracks);
    return active;
}

QImage MapView::picture(double factor, const QString& caption) {
    View v = view();
    if (v.w < MIN_CANVAS || v.h < MIN_CANVAS) return {};
    v.w = static_cast<int>(std::lround(v.w * factor));
    v.h = static_cast<int>(std::lround(v.h * factor));
    v.scale *= factor;
    // A renderer of its own: the canvas's keeps its names and dots at the screen's scale.
    if (!picture_renderer_) picture_renderer_ = std::make_unique<Renderer>();
    QImage image;
    picture_renderer_->render(image, store, v, options_, _frame_setup());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(v.scale, v.scale);
    _caption(p, v.w / v.scale, v.h / v.scale, caption, picture_renderer_->font());
    return image;
}

void MapView::_report_failure(const std::string& why) {
    // The same cause meets every frame until the view or the data change: said once.
    if (why == failure_) return;
    failure_ = why;
    fmt::print(stderr, "地図を描けなかったぬん（前の絵のままぬん）: {}\n", why);
}

void MapView::set_tiles(std::unique_ptr<TileLayer> layer) {
    tiles = std::move(layer);
    if (!tiles) return;
    layers.tiles = [this](QImage& frame, const View& v) { return tiles->_draw_tiles(frame, v); };
    take_tile_arrivals = [this] { return tiles->take_arrivals(); };
}

void MapView::_poll_tiles() {
    poll_timer_.start(POLL_MS);
    ++poll_count_;
    // While the map is hidden the flag stays raised, so showing it again brings the tiles in.
    if (show_map && take_tile_arrivals && take_tile_arrivals()) schedule();
}

void MapView::paintEvent(QPaintEvent*) {
    const QImage& img = frame();
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    const QRectF shown(0, 0, img.width() / dpr, img.height() / dpr);
    // before the first frame, and while a larger canvas waits for its next one
    if (!shown.contains(QRectF(rect()))) p.fillRect(rect(), QColor::fromRgb(C_BG));
    if (!img.isNull()) p.drawImage(shown, img);
}

void MapView::resizeEvent(QResizeEvent*) { schedule(); }

}  // namespace pitamaru::map
