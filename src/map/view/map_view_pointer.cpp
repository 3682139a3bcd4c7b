// Pointer input on the map: drag to pan, click to select, right press or double-click to flip a
// station's taken state, wheel to zoom about the pointer; and the nearest-station pick they share.
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "map/view/map_view.hpp"

namespace pitamaru::map {

namespace {

constexpr int DRAG_THRESHOLD = 3;   // a press that moves no further is still a click
constexpr double PICK_MARGIN = 20;  // stations this far off the canvas can still be picked (logical pixels)
constexpr double WHEEL_STEP = 0.35;

}  // namespace

QPointF MapView::_canvas_pos(const QPointF& p) const { return p * devicePixelRatioF(); }

void MapView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = _canvas_pos(event->position()).toPoint();
    if (event->button() == Qt::LeftButton)
        _press(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        _right(p.x(), p.y());
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint p = _canvas_pos(event->position()).toPoint();
    _motion(p.x(), p.y());
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = _canvas_pos(event->position()).toPoint();
    _release(p.x(), p.y());
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Only the double-click, never a press as well: the toolkit may already have delivered the
    // second press, whose drag is dropped here, so that the second release counts as a click.
    // A right double-click is two right presses and flips twice; nothing more happens here.
    if (event->button() != Qt::LeftButton) return;
    _drag.reset();
    const QPoint p = _canvas_pos(event->position()).toPoint();
    _double(p.x(), p.y());
}

void MapView::wheelEvent(QWheelEvent* event) {
    const QPointF p = _canvas_pos(event->position());
    _wheel(p.x(), p.y(), event->angleDelta().y());
    event->accept();
}

void MapView::_press(int x, int y) { _drag = Drag{x, y, cx, cy, false}; }

void MapView::_motion(int x, int y) {
    if (!_drag) return;
    const int dx = x - _drag->x;
    const int dy = y - _drag->y;
    const double threshold = DRAG_THRESHOLD * scale();  // logical pixels, as the pick distance
    if (std::abs(dx) > threshold || std::abs(dy) > threshold) _drag->moved = true;
    // The map follows the pointer from the first pixel, also within the threshold.
    const double wp = _wp();
    cx = _drag->cx - dx / wp;
    cy = _drag->cy - dy / wp;
    schedule();
}

void MapView::_release(int x, int y) {
    const bool moved = _drag && _drag->moved;
    _drag.reset();
    if (moved) return;  // the end of a pan, drawn already by the motion

    if (const store::Station* station = nearest(x, y)) {
        selected = station->id;
        if (on_pick) on_pick(*station, false);
    } else if (selected) {
        selected.reset();
        if (on_clear) on_clear();
    }
    schedule();
}

void MapView::_double(int x, int y) { _toggle_at(x, y); }

void MapView::_right(int x, int y) { _toggle_at(x, y); }

void MapView::_toggle_at(int x, int y) {
    const store::Station* station = nearest(x, y);
    if (!station) return;
    selected = station->id;
    if (on_pick) on_pick(*station, true);
    schedule();
}

void MapView::_wheel(double x, double y, int delta) {
    const auto [wx, wy] = to_world(x, y);
    const double before = zoom;
    // One step per event whatever the delta; no delta counts as turning towards the user.
    zoom = std::clamp(zoom + (delta > 0 ? WHEEL_STEP : -WHEEL_STEP), MIN_ZOOM, MAX_ZOOM);
    if (zoom != before) {
        // Keep the world point under the pointer where it was.
        const auto [w, h] = size();
        const double wp = _wp();
        cx = wx - (x - w / 2.0) / wp;
        cy = wy - (y - h / 2.0) / wp;
    }
    schedule();
}

const store::Station* MapView::nearest(double sx, double sy, double max_px) const {
    const View v = view();
    const double wp = v._wp();
    // The distance and the margin are of the drawing rules: in canvas pixels they grow with the scale.
    const double reach = max_px * v.scale, margin = PICK_MARGIN * v.scale;
    const store::Station* best = nullptr;
    double best_d = reach * reach;
    for (const store::Station& s : store.stations) {
        // The x test first: at high zoom most stations are off to the side.
        const double x = v.screen_x(s.wx, wp);
        if (x < -margin || x > v.w + margin) continue;
        const double y = v.screen_y(s.wy, wp);
        if (y < -margin || y > v.h + margin) continue;
        const double d = (x - sx) * (x - sx) + (y - sy) * (y - sy);
        if (d < best_d) {  // strict: the first in store order keeps a tie
            best_d = d;
            best = &s;
        }
    }
    return best;
}

}  // namespace pitamaru::map
