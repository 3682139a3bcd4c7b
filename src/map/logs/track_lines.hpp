// The GPS logs' coloured lines on a frame: each track at the simplified level the zoom needs,
// stretches far off the frame passed over by their boxes, and what lies on lines already kept
// in the same frame left out.
#pragma once
#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/view/view.hpp"
#include "tracks/track_list.hpp"

class QPainter;

namespace pitamaru::map {

// The width of a track's line in the frame's pixels.
inline constexpr double TRACK_LINE_WIDTH = 3.0;

class TrackLines {
public:
    // Draws the visible tracks of `list` into a frame, a later track over an earlier one;
    // returns the polylines drawn.
    int draw(QPainter& painter, const View& view, const std::vector<tracks::Track>& list);

private:
    // A stretch of a frame's line: points [begin, end) of `line_`, drawn in the colour of the
    // track at `track`.
    struct Stretch {
        std::size_t track, begin, end;
        bool joint_begin, joint_end;  // an end inside the track's line, where a joint was
    };
    // Empties what the last frame kept and makes the cover grid for this one.
    void _start_frame(const View& view);
    // Walks the track at `k` of the list into runs of screen points and keeps their stretches;
    // returns the polylines it makes.
    int _keep_track(std::size_t k, const tracks::Track& t, const View& view);
    // Draws the kept stretches in list order, each track's joints after its stretches.
    void _paint(QPainter& painter, const View& view, const std::vector<tracks::Track>& list) const;
    // Ends the run: keeps its stretches that some later line does not already cover.
    int _end_run(std::size_t track, const View& view);
    // True when the segment lies where lines kept so far cover it (within a cell); a segment
    // that is not covered marks its cells, except within `bare_a` / `bare_b` pixels of a flat end.
    bool _covered(const QPointF& a, const QPointF& b, double bare_a, double bare_b);
    void _draw_line(QPainter& painter, const QPointF* p, std::size_t n, const View& view) const;

    // Kept between frames so drawing does not allocate.
    std::vector<QPointF> run_;
    std::vector<QPointF> line_;
    std::vector<Stretch> stretches_;
    std::vector<std::uint64_t> cover_;  // one bit per cell of the frame, see _covered
    int cover_w_ = 0, cover_h_ = 0;
    double cover_x0_ = 0, cover_y0_ = 0;
    double width_ = TRACK_LINE_WIDTH;  // of the frame being drawn
    // How far the stroke (half its width, plus the edge smoothing) reaches beyond its points.
    double reach_ = TRACK_LINE_WIDTH / 2 + 1.5;
};

}  // namespace pitamaru::map
