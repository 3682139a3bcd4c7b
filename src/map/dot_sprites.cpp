// Dot sprites and their blending.
#include "map/dot_sprites.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pitamaru::map {

namespace {

std::unique_ptr<Sprite> _make(const DotStyle& s, int phase_x, int phase_y) {
    // The circle's centre sits at the middle of its quarter-pixel cell.
    const double fx = (phase_x + 0.5) / SPRITE_PHASES, fy = (phase_y + 0.5) / SPRITE_PHASES;
    const int ox = static_cast<int>(std::floor(fx - s.r)) - 1, oy = static_cast<int>(std::floor(fy - s.r)) - 1;
    const int size_x = static_cast<int>(std::ceil(fx + s.r)) + 1 - ox + 1;
    const int size_y = static_cast<int>(std::ceil(fy + s.r)) + 1 - oy + 1;
    QImage img(size_x, size_y, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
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
    for (int y = 0; y < size_y; ++y)
        std::memcpy(&out->px[static_cast<size_t>(y * size_x)], img.constScanLine(y), static_cast<size_t>(size_x) * 4);
    return out;
}

}  // namespace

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

void DotSprites::stamp(QImage& frame, DotStyle& style, double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int px = std::min(SPRITE_PHASES - 1, static_cast<int>((x - fx) * SPRITE_PHASES));
    const int py = std::min(SPRITE_PHASES - 1, static_cast<int>((y - fy) * SPRITE_PHASES));
    auto& sprite = style.sprites[static_cast<size_t>(py * SPRITE_PHASES + px)];
    if (!sprite) sprite = _make(style, px, py);
    blend(frame, *sprite, static_cast<int>(fx) + sprite->ox, static_cast<int>(fy) + sprite->oy);
}

void blend(QImage& frame, const Sprite& s, int x, int y) {
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(s.w, frame.width() - x), y1 = std::min(s.h, frame.height() - y);
    if (x0 >= x1 || y0 >= y1) return;
    const qsizetype stride = frame.bytesPerLine() / 4;
    auto* base = reinterpret_cast<std::uint32_t*>(frame.bits());
    for (int sy = y0; sy < y1; ++sy) {
        std::uint32_t* dst = base + (y + sy) * stride + x;
        const std::uint32_t* src = &s.px[static_cast<size_t>(sy * s.w)];
        for (int sx = x0; sx < x1; ++sx) {
            const std::uint32_t c = src[sx];
            const std::uint32_t a = c >> 24;
            if (a == 0) continue;
            if (a == 255) {
                dst[sx] = c;
                continue;
            }
            const std::uint32_t d = dst[sx], ia = 255 - a;
            // per channel: src + dst × (1 − alpha), both premultiplied; the frame is opaque
            const std::uint32_t rb = (((d & 0xFF00FF) * ia + 0x800080) >> 8) & 0xFF00FF;
            const std::uint32_t g = (((d & 0x00FF00) * ia + 0x008000) >> 8) & 0x00FF00;
            dst[sx] = 0xFF000000u | ((c & 0xFFFFFF) + rb + g);
        }
    }
}

}  // namespace pitamaru::map
