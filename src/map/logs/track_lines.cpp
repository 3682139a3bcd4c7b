// The tracks' lines on a frame: runs of screen points, split where lines kept before cover them,
// drawn in pieces with their joints put back.
#include "map/logs/track_lines.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitamaru::map {

namespace {

// Points further than this outside the frame end a line, so coordinates stay small at high zoom.
constexpr double MARGIN = 3000.0;
// A point this close to the last kept one in both directions adds nothing visible.
constexpr double MIN_STEP = 1.2;
// A long line goes to the painter in pieces of this many segments: the rasteriser's time grows
// much faster than the length of one outline, and pieces wholly off the frame can be left out.
constexpr std::size_t PIECE = 32;
// Where a frame notes the lines it keeps, in pixels: a segment that lies on kept lines within
// a cell adds nothing visible (within a pixel). A kept line notes its cells' neighbours too, so
// that a line beside it counts as covered whichever side of a cell border it runs.
constexpr double COVER_CELL = 0.5;
// A covered stretch shorter than this (in pixels) costs less drawn again than a line of its own.
constexpr double LONG_GAP = 3.0;

}  // namespace

// A long line in pieces. Pieces overlap by a segment, so that every joint lies inside a piece
// and is drawn round, and the line's two ends stay flat.
void TrackLines::_draw_line(QPainter& painter, const QPointF* line, std::size_t n, const View& view) const {
    const double reach = reach_;
    for (std::size_t i = 0;; i += PIECE) {
        const std::size_t m = std::min(PIECE + 2, n - i);
        const QPointF* p = line + i;
        double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
        for (std::size_t k = 1; k < m; ++k) {
            x0 = std::min(x0, p[k].x());
            x1 = std::max(x1, p[k].x());
            y0 = std::min(y0, p[k].y());
            y1 = std::max(y1, p[k].y());
        }
        if (x1 > -reach && x0 < view.w + reach && y1 > -reach && y0 < view.h + reach)
            painter.drawPolyline(p, static_cast<int>(m));
        if (i + m >= n) break;
    }
}

bool TrackLines::_covered(const QPointF& a, const QPointF& b, double bare_a, double bare_b) {
    // Points along the segment a cell apart, stepped in fixed point (16 bits of a cell); each is
    // covered when its cell holds a point of a line kept before. Points off the frame are
    // covered: nothing of them shows.
    constexpr double ONE = 65536.0;
    const double ax = (a.x() - cover_x0_) / COVER_CELL, ay = (a.y() - cover_y0_) / COVER_CELL;
    const double bx = (b.x() - cover_x0_) / COVER_CELL, by = (b.y() - cover_y0_) / COVER_CELL;
    // Run ends lie within the margin, so these stay far inside 64 bits.
    const std::int64_t steps = 1 + static_cast<std::int64_t>(std::max(std::abs(bx - ax), std::abs(by - ay)));
    // Truncated, not rounded: a 65536th of a cell is far below what the cells can tell.
    const std::int64_t x0 = static_cast<std::int64_t>(ax * ONE), y0 = static_cast<std::int64_t>(ay * ONE);
    const std::int64_t sx = static_cast<std::int64_t>((bx - ax) / static_cast<double>(steps) * ONE);
    const std::int64_t sy = static_cast<std::int64_t>((by - ay) / static_cast<double>(steps) * ONE);
    const std::uint64_t gw = static_cast<std::uint64_t>(cover_w_), gh = static_cast<std::uint64_t>(cover_h_);
    const auto walk = [&](auto&& visit) {
        std::int64_t x = x0, y = y0;
        for (std::int64_t k = 0; k <= steps; ++k, x += sx, y += sy) {
            // Negative positions wrap to huge numbers and fail the test as well.
            const std::uint64_t cx = static_cast<std::uint64_t>(x >> 16), cy = static_cast<std::uint64_t>(y >> 16);
            if (cx < gw && cy < gh && !visit(cy * gw + cx, k)) return false;
        }
        return true;
    };
    if (walk([&](std::uint64_t c, std::int64_t) { return (cover_[c / 64] >> (c % 64) & 1) != 0; })) return true;
    // Near a flat end nothing is marked: a joint drawn there reaches past the end.
    const double length = std::max(std::abs(bx - ax), std::abs(by - ay)) * COVER_CELL;
    const std::int64_t from = length > 0 ? static_cast<std::int64_t>(std::ceil(bare_a / length * steps)) : 0;
    const std::int64_t to = length > 0 ? steps - static_cast<std::int64_t>(std::ceil(bare_b / length * steps)) : steps;
    walk([&](std::uint64_t c, std::int64_t k) {
        if (k < from || k > to) return true;
        const std::uint64_t cx = c % gw, cy = c / gw;
        for (std::uint64_t y = cy > 0 ? cy - 1 : 0; y <= std::min(cy + 1, gh - 1); ++y)
            for (std::uint64_t x = cx > 0 ? cx - 1 : 0; x <= std::min(cx + 1, gw - 1); ++x)
                cover_[(y * gw + x) / 64] |= std::uint64_t{1} << ((y * gw + x) % 64);
        return true;
    });
    return false;
}

// Splits the run where a long stretch of it lies on lines kept before (a later track's, which
// is drawn over it anyway, or its own, in its own colour) and keeps the rest; a short stretch is
// drawn again rather than starting one more line. Counts the run as one line when it holds two
// points or more; the run is emptied.
int TrackLines::_end_run(std::size_t track, const View& view) {
    const double reach = reach_;
    const std::size_t n = run_.size();
    if (n < 2) {
        run_.clear();
        return 0;
    }
    std::size_t begin = line_.size();
    bool joint_begin = false;
    line_.push_back(run_[0]);
    const auto close = [&](bool joint_end) {
        if (line_.size() - begin >= 2) stretches_.push_back({track, begin, line_.size(), joint_begin, joint_end});
        else line_.resize(begin);
    };
    std::size_t gap_from = 0;  // the last point kept before the covered stretch
    double gap = -1;           // the covered stretch's length, or −1 when there is none
    for (std::size_t i = 1; i < n; ++i) {
        const QPointF &a = run_[i - 1], &b = run_[i];
        const bool off = std::max(a.x(), b.x()) <= -reach || std::min(a.x(), b.x()) >= view.w + reach ||
                         std::max(a.y(), b.y()) <= -reach || std::min(a.y(), b.y()) >= view.h + reach;
        // The run's own ends are flat: what lies on them is not covered as far as a joint reaches
        // (and the neighbouring cells).
        const double bare = width_ / 2 + 2 * COVER_CELL;
        if (!off && _covered(a, b, i == 1 ? bare : 0.0, i == n - 1 ? bare : 0.0)) {
            if (gap < 0) {
                gap_from = i - 1;
                gap = 0;
            }
            gap += std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            continue;
        }
        if (gap >= LONG_GAP) {
            close(true);
            begin = line_.size();
            joint_begin = true;
            line_.push_back(a);
        } else if (gap >= 0) {
            line_.insert(line_.end(), run_.begin() + static_cast<std::ptrdiff_t>(gap_from + 1),
                         run_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        gap = -1;
        line_.push_back(b);
    }
    close(gap >= 0);
    run_.clear();
    return 1;
}

int TrackLines::draw(QPainter& painter, const View& view, const std::vector<tracks::Track>& list) {
    _start_frame(view);
    // The last track first: what it draws covers the ones before it.
    int drawn = 0;
    for (std::size_t k = list.size(); k-- > 0;)
        if (list[k].visible && !list[k].pts.empty()) drawn += _keep_track(k, list[k], view);
    _paint(painter, view, list);
    return drawn;
}

void TrackLines::_start_frame(const View& view) {
    width_ = TRACK_LINE_WIDTH;
    reach_ = width_ / 2 + 1.5;
    cover_x0_ = -reach_;
    cover_y0_ = -reach_;
    cover_w_ = static_cast<int>(std::ceil((view.w + 2 * reach_) / COVER_CELL));
    cover_h_ = static_cast<int>(std::ceil((view.h + 2 * reach_) / COVER_CELL));
    cover_.assign((static_cast<std::size_t>(cover_w_) * static_cast<std::size_t>(cover_h_) + 63) / 64, 0);
    line_.clear();
    stretches_.clear();
}

int TrackLines::_keep_track(std::size_t k, const tracks::Track& t, const View& view) {
    // Screen positions as everywhere on the map: (w − c) × wp + size / 2.
    const double wp = view._wp();
    const double cx = view.cx, cy = view.cy;
    const double half_w = view.w / 2.0, half_h = view.h / 2.0;
    const double x_lo = -MARGIN, x_hi = view.w + MARGIN;
    const double y_lo = -MARGIN, y_hi = view.h + MARGIN;
    // No last point: nothing compares as near to NaN, so the next point is kept.
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    // The simplified level this zoom needs, or every point; a track made by hand without
    // levels or boxes is walked point by point.
    const tracks::TrackLevel* level = t.shape.level_for(wp);
    const std::vector<WorldBox>& boxes = t.shape.boxes(level);
    const std::vector<WorldPoint>& pts = level ? t.shape.points(*level) : t.pts;
    const std::size_t n = pts.size();
    const std::size_t block = boxes.empty() ? n : tracks::TrackShape::BLOCK;

    int drawn = 0;
    run_.clear();
    double last_x = NONE, last_y = NONE;
    for (std::size_t b = 0; b < n; b += block) {
        if (!boxes.empty()) {
            const WorldBox& box = boxes[b / block];
            // A stretch wholly outside the margin ends the line as its first point would.
            if ((box.max_x - cx) * wp + half_w <= x_lo || (box.min_x - cx) * wp + half_w >= x_hi ||
                (box.max_y - cy) * wp + half_h <= y_lo || (box.min_y - cy) * wp + half_h >= y_hi) {
                if (!run_.empty()) {
                    drawn += _end_run(k, view);
                    last_x = last_y = NONE;
                }
                continue;
            }
        }
        for (std::size_t i = b; i < std::min(n, b + block); ++i) {
            const auto& [wx, wy] = pts[i];
            const double x = (wx - cx) * wp + half_w;
            const double y = (wy - cy) * wp + half_h;
            if (x > x_lo && x < x_hi && y > y_lo && y < y_hi) {
                if (std::abs(x - last_x) < MIN_STEP && std::abs(y - last_y) < MIN_STEP) continue;
                run_.emplace_back(x, y);
                last_x = x;
                last_y = y;
            } else if (!run_.empty()) {
                // The line breaks where it leaves the margin.
                drawn += _end_run(k, view);
                last_x = last_y = NONE;
            }
        }
    }
    return drawn + _end_run(k, view);
}

// Where a stretch ends inside its track's line the round joint that was there is put back as a
// disc, after the track's stretches (in its colour, so the order among them does not matter).
void TrackLines::_paint(QPainter& painter, const View& view, const std::vector<tracks::Track>& list) const {
    const double width = width_, reach = reach_;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    std::size_t pen_for = list.size();
    QPainterPath joints;
    joints.setFillRule(Qt::WindingFill);
    const auto put_joints = [&] {
        if (joints.isEmpty()) return;
        const tracks::TrackColor& c = list[pen_for].color;
        painter.fillPath(joints, QColor(c[0], c[1], c[2]));
        joints.clear();
        joints.setFillRule(Qt::WindingFill);
    };
    const auto joint = [&](const QPointF& p) {
        if (p.x() > -reach && p.x() < view.w + reach && p.y() > -reach && p.y() < view.h + reach)
            joints.addEllipse(p, width / 2, width / 2);
    };
    // A stretch with joints at both ends takes round caps instead, which draw the same.
    QPen flat, round;
    for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
        if (it->track != pen_for) {
            if (pen_for < list.size()) put_joints();
            const tracks::TrackColor& c = list[it->track].color;
            flat = QPen(QColor(c[0], c[1], c[2]));
            flat.setWidthF(width);
            flat.setJoinStyle(Qt::RoundJoin);
            flat.setCapStyle(Qt::FlatCap);
            round = flat;
            round.setCapStyle(Qt::RoundCap);
            painter.setPen(flat);
            pen_for = it->track;
        }
        const bool both = it->joint_begin && it->joint_end;
        if (both != (painter.pen().capStyle() == Qt::RoundCap)) painter.setPen(both ? round : flat);
        _draw_line(painter, line_.data() + it->begin, it->end - it->begin, view);
        if (both) continue;
        if (it->joint_begin) joint(line_[it->begin]);
        if (it->joint_end) joint(line_[it->end - 1]);
    }
    if (pen_for < list.size()) put_joints();
    painter.restore();
}

}  // namespace pitamaru::map
