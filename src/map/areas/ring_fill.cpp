// Scan conversion of one ring at the pixel centres.
#include "map/areas/ring_fill.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "map/frame/pixel_blend.hpp"

namespace pitamaru::map {

namespace {

// The first pixel index whose centre (i + 0.5) is at or past v, within 0..limit.
inline int _first_centre_at(double v, int limit) {
    // Without branches: tiny rings make them unpredictable, and they cost more than the sums.
    const double c = std::min(std::max(0.0, v - 0.5), static_cast<double>(limit));
    const int i = static_cast<int>(c);  // rounded down, c being at least 0
    return i + (i < c);
}

// The pixel whose centre lies in [v − 0.5, v + 0.5): ceil(v) − 1, by one conversion (toward
// zero, which is ceil itself below zero); v within the range of int.
inline int _centre_below(double v) {
    const int i = static_cast<int>(v);
    return i + (i < v) - 1;
}

// The first row of the band row0..row1 whose centre is at or past y, or row1.
inline int _first_row_at(double y, int row0, int row1) {
    return std::max(_first_centre_at(y, row1), row0);
}

// Calls f(row, x) for every row centre the ring's edges cross; `rows` holds each vertex's first
// row (_first_row_at). Each edge is taken from its upper end, so that an edge two rings share
// gives both the same crossings; it crosses the rows whose centre lies in [upper y, lower y).
template <class F>
void _each_crossing(const QPointF* ring, const int* rows, size_t n, F&& f) {
    for (size_t i = 0; i < n; ++i) {
        const size_t j = i + 1 < n ? i + 1 : 0;
        int from = rows[i], to = rows[j];
        if (from == to) continue;  // most edges of a small ring cross no row centre: no division
        QPointF a = ring[i], b = ring[j];
        if (from > to) {
            std::swap(a, b);
            std::swap(from, to);
        }
        const double slope = (b.x() - a.x()) / (b.y() - a.y());
        for (int r = from; r < to; ++r) f(r, a.x() + (r + 0.5 - a.y()) * slope);
    }
}

// memset for the few bytes of most spans, without the call: stores that may overlap.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline void _set(uchar* p, size_t n, uchar v) {
    if (n >= 16) {
#if PITAMARU_SSE2
        const __m128i x = _mm_set1_epi8(static_cast<char>(v));
        for (size_t i = 0; i + 16 < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 16), x);
#else
        std::memset(p, v, n);
#endif
    } else if (n >= 8) {
        const std::uint64_t x = 0x0101010101010101ull * v;
        std::memcpy(p, &x, 8);
        std::memcpy(p + n - 8, &x, 8);
    } else if (n >= 4) {
        const std::uint32_t x = 0x01010101u * v;
        std::memcpy(p, &x, 4);
        std::memcpy(p + n - 4, &x, 4);
    } else if (n > 0) {
        p[0] = v;
        p[n / 2] = v;
        p[n - 1] = v;
    }
}

// Sets the pixels of a row of w whose centre lies in [x0, x1) to the slot.
inline void _span(uchar* line, int w, double x0, double x1, uchar slot) {
    const int from = _first_centre_at(x0, w), to = _first_centre_at(x1, w);
    if (from < to) _set(line + from, static_cast<size_t>(to - from), slot);
}

}  // namespace

void RingFill::begin(QImage& image, int row0, int row1) {
    bits_ = image.bits();
    stride_ = image.bytesPerLine();
    w_ = image.width();
    row1_ = row1 < 0 ? image.height() : std::min(row1, image.height());
    row0_ = std::clamp(row0, 0, row1_);
}

bool RingFill::holds_centre(double x0, double x1, double y0, double y1) const {
    return _first_centre_at(x0, w_) < _first_centre_at(x1, w_) &&
           _first_row_at(y0, row0_, row1_) < _first_row_at(y1, row0_, row1_);
}

void RingFill::fill(const QPointF* ring, size_t n, uchar slot, bool monotone) {
    if (monotone)
        _fill_monotone(ring, n, slot);
    else
        _fill_any(ring, n, slot);
}

void RingFill::outline(const QPointF* ring, size_t n, uchar slot, double width, const char* skip) {
    for (size_t i = 0; i < n; ++i)
        if (!skip || !skip[i]) _line(ring[i], ring[i + 1 < n ? i + 1 : 0], slot, width);
}

void RingFill::_line(QPointF a, QPointF b, uchar slot, double width) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (dx == 0 && dy == 0) return;
    // Along the longer axis, a pixel for every centre within half a pixel of the segment, so that
    // the pixel holding each end is drawn and neighbouring edges join; across it, the pixels whose
    // centres lie within the line's width measured along the shorter axis.
    const bool across_x = std::abs(dx) >= std::abs(dy);
    if (across_x ? a.x() > b.x() : a.y() > b.y()) std::swap(a, b);
    const double m = across_x ? dy / dx : dx / dy;
    const bool thin = width <= 1;  // a pixel across, the one whose centre lies within half of one
    const double half = (thin ? 1.0 : width * std::sqrt(1 + m * m)) / 2;
    const double lo = across_x ? std::min(a.y(), b.y()) : std::min(a.x(), b.x());
    const double hi = across_x ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
    if (across_x) {
        if (hi + half < row0_ || lo - half > row1_) return;  // wholly above or below the band
        double x0 = a.x() - 0.5, x1 = b.x() + 0.5;
        if (m != 0 && (lo - half < row0_ || hi + half > row1_)) {
            // only the columns where the line reaches into the band's rows (a line wholly within
            // them reaches no column beyond its ends)
            const double xa = a.x() + (row0_ - half - a.y()) / m, xb = a.x() + (row1_ + half - a.y()) / m;
            x0 = std::max(x0, std::min(xa, xb) - 1);
            x1 = std::min(x1, std::max(xa, xb) + 1);
        }
        const int c0 = _first_centre_at(x0, w_), c1 = _first_centre_at(x1, w_);
        if (thin) {
            // kept within a row of the band, which draws the same pixels and stays an int
            const double top = std::max(lo, row0_ - 1.0), bottom = std::min(hi, row1_ + 1.0);
            for (int c = c0; c < c1; ++c) {
                const int r = _centre_below(std::clamp(a.y() + (c + 0.5 - a.x()) * m, top, bottom));
                if (r >= row0_ && r < row1_) bits_[r * stride_ + c] = slot;
            }
            return;
        }
        for (int c = c0; c < c1; ++c) {
            const double y = std::clamp(a.y() + (c + 0.5 - a.x()) * m, lo, hi);
            const int r0 = _first_row_at(y - half, row0_, row1_), r1 = _first_row_at(y + half, row0_, row1_);
            for (int r = r0; r < r1; ++r) bits_[r * stride_ + c] = slot;
        }
    } else {
        if (hi + half < 0 || lo - half > w_) return;  // wholly left or right of the image
        const int r0 = _first_row_at(a.y() - 0.5, row0_, row1_), r1 = _first_row_at(b.y() + 0.5, row0_, row1_);
        if (thin) {
            const double left = std::max(lo, -1.0), right = std::min(hi, w_ + 1.0);  // as above
            for (int r = r0; r < r1; ++r) {
                const int c = _centre_below(std::clamp(a.x() + (r + 0.5 - a.y()) * m, left, right));
                if (c >= 0 && c < w_) bits_[r * stride_ + c] = slot;
            }
            return;
        }
        for (int r = r0; r < r1; ++r) {
            const double x = std::clamp(a.x() + (r + 0.5 - a.y()) * m, lo, hi);
            const int c0 = _first_centre_at(x - half, w_), c1 = _first_centre_at(x + half, w_);
            for (int c = c0; c < c1; ++c) bits_[r * stride_ + c] = slot;  // a pixel or two: no call
        }
    }
}

void RingFill::_vertex_rows(const QPointF* ring, size_t n) {
    if (rows_.size() < n) rows_.resize(n);  // only grows: no refilling as rings change size
    for (size_t i = 0; i < n; ++i) rows_[i] = _first_row_at(ring[i].y(), row0_, row1_);
}

void RingFill::_fill_monotone(const QPointF* ring, size_t n, uchar slot) {
    if (n < 3) return;
    _vertex_rows(ring, n);
    const int* rows = rows_.data();
    size_t top = 0;
    int r0 = rows[0], r1 = rows[0];
    for (size_t i = 1; i < n; ++i) {
        if (rows[i] < r0) {
            r0 = rows[i];
            top = i;
        }
        r1 = std::max(r1, rows[i]);
    }
    if (r0 >= r1) return;
    // Two chains of edges from the top down to the bottom, one each way round the ring: every row
    // between is crossed once by each, and the pixels between the two crossings are inside. An
    // edge is taken from its upper end, as _each_crossing takes it.
    struct Chain {
        size_t at;     // the vertex the chain has come down to
        size_t step;   // 1 forward, n − 1 backward
        double ax = 0, ay = 0, slope = 0;
        int to = 0;    // the edge crosses the rows up to this one
    };
    const auto down = [&](Chain& c, int r) {
        while (c.to <= r) {
            const size_t j = c.at + c.step < n ? c.at + c.step : c.at + c.step - n;
            if (rows[c.at] < rows[j]) {
                const QPointF a = ring[c.at], b = ring[j];
                c.ax = a.x();
                c.ay = a.y();
                c.slope = (b.x() - a.x()) / (b.y() - a.y());
                c.to = rows[j];
            }
            c.at = j;
        }
    };
    Chain one{top, 1}, other{top, n - 1};
    one.to = other.to = r0;
    uchar* line = bits_ + r0 * stride_;
    for (int r = r0; r < r1; ++r, line += stride_) {
        down(one, r);
        down(other, r);
        const double x1 = one.ax + (r + 0.5 - one.ay) * one.slope;
        const double x2 = other.ax + (r + 0.5 - other.ay) * other.slope;
        _span(line, w_, std::min(x1, x2), std::max(x1, x2), slot);
    }
}

void RingFill::_fill_any(const QPointF* ring, size_t n, uchar slot) {
    crossings_.clear();
    _vertex_rows(ring, n);
    _each_crossing(ring, rows_.data(), n, [&](int r, double x) { crossings_.push_back({r, x}); });
    std::sort(crossings_.begin(), crossings_.end(),
              [](const Crossing& l, const Crossing& r) { return l.row != r.row ? l.row < r.row : l.x < r.x; });
    // Every row is crossed an even number of times; the pixels between the first and second
    // crossing, the third and fourth, ... are inside.
    for (size_t i = 0; i + 1 < crossings_.size(); i += 2)
        _span(bits_ + crossings_[i].row * stride_, w_, crossings_[i].x, crossings_[i + 1].x, slot);
}

bool is_y_monotone(const std::vector<QPointF>& ring) {
    // The edges' up and down directions, horizontal ones left out, change at most twice round
    // the ring: once at the top and once at the bottom.
    int first = 0, last = 0, changes = 0;
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const double dy = ring[(i + 1) % n].y() - ring[i].y();
        const int dir = (dy > 0) - (dy < 0);
        if (dir == 0) continue;
        if (first == 0) first = dir;
        if (last != 0 && dir != last) ++changes;
        last = dir;
    }
    if (last != first) ++changes;
    return changes <= 2;
}

}  // namespace pitamaru::map
