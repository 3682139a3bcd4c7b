// Dot sprites and their blending.
#include "map/frame/dot_sprites.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/frame/pixel_blend.hpp"

namespace pitamaru::map {

namespace {

// Draws the circle shifted by (−ox, −oy) so that it falls inside the image; place() adds ox and oy
// back to find the sprite's corner in the frame.
std::unique_ptr<Sprite> _make(const DotStyle& s, int phase_x, int phase_y) {
    // The circle's centre sits at the middle of its quarter-pixel cell.
    const double fx = (phase_x + 0.5) / SPRITE_PHASES, fy = (phase_y + 0.5) / SPRITE_PHASES;
    const int ox = static_cast<int>(std::floor(fx - s.r)) - 1, oy = static_cast<int>(std::floor(fy - s.r)) - 1;
    const int size_x = static_cast<int>(std::ceil(fx + s.r)) + 1 - ox + 1;
    const int size_y = static_cast<int>(std::ceil(fy + s.r)) + 1 - oy + 1;
    QImage img(size_x, size_y, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // rows are copied out.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(fx - ox, fy - oy);
        if (s.ring > 0) {
            const double half = s.ring / 2;  // the outline lies inside the circle's box
            p.setPen(QPen(QColor::fromRgb(s.color), s.ring));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, s.r - half, s.r - half);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(s.color));
            p.drawEllipse(c, s.r, s.r);
        }
    }
    auto out = std::make_unique<Sprite>();
    out->w = size_x;
    out->h = size_y;
    out->ox = ox;
    out->oy = oy;
    out->px.resize(static_cast<size_t>(size_x * size_y));
    // Copied row by row because px packs its rows size_x pixels apart, whatever line length the
    // image uses.
    for (int y = 0; y < size_y; ++y)
        std::memcpy(&out->px[static_cast<size_t>(y * size_x)], img.constScanLine(y), static_cast<size_t>(size_x) * 4);
    return out;
}

}  // namespace

// The renderer keeps pointers to these styles between frames. They stay valid as the map grows
// because each style has its own heap block and no method here erases one.
DotStyle& DotSprites::style(double r, QRgb color, double ring) {
    const auto rq = static_cast<std::uint64_t>(std::lround(r * 64));
    const auto wq = static_cast<std::uint64_t>(std::lround(ring * 16));
    const std::uint64_t key = (rq << 44) ^ (wq << 32) ^ color;
    auto& slot = styles_[key];
    if (!slot) {
        slot = std::make_unique<DotStyle>();
        slot->r = r;
        slot->color = color;
        slot->ring = ring;
    }
    return *slot;
}

// bits() detaches a shared image, so it is called once here, before any bands are drawn. Only a
// bare pointer is kept: the frame must outlive this object and not be replaced meanwhile.
Pixels::Pixels(QImage& frame)
    : px(reinterpret_cast<std::uint32_t*>(frame.bits())), stride(frame.bytesPerLine() / 4), w(frame.width()),
      h(frame.height()) {}

// Wraps the frame's own memory without copying, so painting into the result paints the frame. Its
// row 0 is the frame's row0.
QImage Pixels::rows(int row0, int row1) const {
    return QImage(reinterpret_cast<uchar*>(px + row0 * stride), w, row1 - row0, stride * 4, QImage::Format_RGB32);
}

// Making a missing sprite changes the style, so it happens here, ahead of drawing; blend() then
// only reads the sprite and several bands can share it. The style owns the sprite the stamp points
// to.
Stamp DotSprites::place(DotStyle& style, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int px = std::min(SPRITE_PHASES - 1, static_cast<int>((x - fx) * SPRITE_PHASES));
    const int py = std::min(SPRITE_PHASES - 1, static_cast<int>((y - fy) * SPRITE_PHASES));
    auto& sprite = style.sprites[static_cast<size_t>(py * SPRITE_PHASES + px)];
    if (!sprite) sprite = _make(style, px, py);
    return {sprite.get(), static_cast<int>(fx) + sprite->ox, static_cast<int>(fy) + sprite->oy};
}

void blend(const Pixels& frame, const Sprite& s, int x, int y, int row0, int row1) {
    // Neighbouring bands split a sprite without overlap, which matters because a translucent pixel
    // blended twice would come out wrong. At y = 35 and 10 rows high, the band 20 … 39 draws
    // sprite rows 0 to 4 and the band from 40 draws 5 to 9.
    const int x0 = std::max(0, -x), y0 = std::max(std::max(0, row0) - y, 0);
    const int x1 = std::min(s.w, frame.w - x), y1 = std::min(s.h, std::min(frame.h, row1) - y);
    if (x0 >= x1 || y0 >= y1) return;
    const std::ptrdiff_t stride = frame.stride;
    std::uint32_t* base = frame.px;
    for (int sy = y0; sy < y1; ++sy) {
        std::uint32_t* dst = base + (y + sy) * stride + x;
        const std::uint32_t* src = &s.px[static_cast<size_t>(sy * s.w)];
        int sx = x0;
#if PITAMARU_SSE2
        // Four pixels a step: names are a few hundred pixels each.
        const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        // Ten pixels from sx = 0 take two steps here, and the loop below finishes 8 and 9. The
        // loads are unaligned because clipping can start at any column.
        for (; sx + 4 <= x1; sx += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + sx));
            const __m128i alpha = _mm_and_si128(c, opaque);
            // a name's sprite is mostly clear around its letters and opaque within their outline
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + sx), c);
                continue;
            }
            auto* p = reinterpret_cast<__m128i*>(dst + sx);
            // A mixed group needs no sorting by pixel: over4 leaves the frame under clear ones and
            // yields the sprite's colour for opaque ones.
            _mm_storeu_si128(p, over4(c, _mm_loadu_si128(p)));
        }
#endif
        for (; sx < x1; ++sx) {
            const std::uint32_t c = src[sx];
            const std::uint32_t a = c >> 24;
            if (a == 0) continue;
            // over() expects a colour that is not clear, which the test above ensures.
            dst[sx] = a == 255 ? c : over(c, dst[sx]);
        }
    }
}

}  // namespace pitamaru::map
