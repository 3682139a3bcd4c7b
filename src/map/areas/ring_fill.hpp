// Filling the station areas' rings straight into the overlay: a pixel takes the ring's slot when
// its centre lies inside the ring (even-odd rule), and an edge that two rings share gives each
// pixel along it to one side only, so neighbours meet without a gap. Thousands of areas a frame,
// most of them a few pixels across, cost a fraction of one painter call each; so do their
// outlines. The overlay holds a byte a pixel, a slot of the caller's palette: a quarter of the
// memory of colours to clear, fill and read back.
#pragma once
#include <QImage>
#include <QPointF>

#include <cstddef>
#include <vector>

namespace pitamaru::map {

class RingFill {
public:
    // The image to fill into, a byte a pixel (Format_Alpha8); it must outlive the fills that
    // follow. Only rows row0 to row1 (exclusive; to the bottom when negative) are touched, so that
    // fills of separate bands of rows may run at the same time.
    void begin(QImage& image, int row0 = 0, int row1 = -1);
    // Whether any pixel centre of the image lies in the box [x0, x1) × [y0, y1): a ring whose
    // bounds hold none fills nothing.
    bool holds_centre(double x0, double x1, double y0, double y1) const;
    // Sets the pixels whose centre lies inside the closed ring (screen points, the last joined to
    // the first) to the slot, replacing what was there. A ring that every row crosses twice at
    // most (see is_y_monotone) takes a shorter way.
    void fill(const QPointF* ring, size_t n, uchar slot, bool monotone);

    // Draws the closed ring's edges as lines `width` pixels wide (a pixel at most 1), replacing
    // what was there; the edges (point i to i + 1) with skip[i] set are left out.
    void outline(const QPointF* ring, size_t n, uchar slot, double width, const char* skip = nullptr);

private:
    void _line(QPointF a, QPointF b, uchar slot, double width);
    void _fill_monotone(const QPointF* ring, size_t n, uchar slot);
    void _fill_any(const QPointF* ring, size_t n, uchar slot);
    // Each vertex's first row in the band, into rows_.
    void _vertex_rows(const QPointF* ring, size_t n);

    struct Crossing {
        int row;
        double x;
    };
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;  // bytes per row
    int w_ = 0;
    int row0_ = 0, row1_ = 0;  // the band of rows filled
    // kept so that filling allocates nothing once warmed up
    std::vector<Crossing> crossings_;
    std::vector<int> rows_;
};

// Whether every horizontal line crosses the ring twice at most, as with every convex ring.
bool is_y_monotone(const std::vector<QPointF>& ring);

}  // namespace pitamaru::map
