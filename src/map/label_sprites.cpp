// Outlined name images.
#include "map/label_sprites.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

#include "map/palette.hpp"

namespace pitamaru::map {

namespace {

// The outline of the name's letters with the text's top-left (ascender line) at the origin, in
// logical pixels: what is filled and stroked, and whose bounds are the ink box.
QPainterPath _letters(const QFont& font, double ascent, const std::string& name) {
    QPainterPath path;
    path.addText(QPointF(0, ascent), font, QString::fromStdString(name));
    return path;
}

}  // namespace

LabelSprites::LabelSprites(const QFont& font) : font_(font), ascent_(QFontMetricsF(font).ascent()) {}

void LabelSprites::set_scale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    entries_.clear();
}

LabelSprites::Entry& LabelSprites::_entry(std::int64_t id, const std::string& name) {
    Entry& e = entries_[id];
    if (!e.measured || e.name != name) {
        e = Entry{};
        e.measured = true;
        e.name = name;
        // The ink of the letters as they are drawn, without the outline; a name without ink
        // (blank) keeps an empty box at the text position.
        const QRectF r = _letters(font_, ascent_, name).boundingRect();
        const double s = scale_;
        e.box = {r.left() * s - 2 * s, r.top() * s - s, r.right() * s + 2 * s, r.bottom() * s + s};
    }
    return e;
}

Box LabelSprites::box(std::int64_t id, const std::string& name, double tx, double ty) {
    const Box& b = _entry(id, name).box;
    return {tx + b.left, ty + b.top, tx + b.right, ty + b.bottom};
}

void LabelSprites::draw(QImage& frame, std::int64_t id, const std::string& name, QRgb color, double tx, double ty) {
    Entry& e = _entry(id, name);
    size_t slot = 0;
    while (slot < e.sprites.size() && e.sprites[slot] && e.colors[slot] != color) ++slot;
    if (slot == e.sprites.size()) slot = 0;  // more colours than slots: repaint the first
    if (!e.sprites[slot] || e.colors[slot] != color) {
        // Room around the box for the outline (it reaches one margin unit beyond the box above
        // and below) and the edge smoothing: 3 pixels at 100 %.
        const int pad = static_cast<int>(std::ceil(scale_)) + 2;
        const int ox = static_cast<int>(std::floor(e.box.left)) - pad, oy = static_cast<int>(std::floor(e.box.top)) - pad;
        const int w = static_cast<int>(std::ceil(e.box.right)) + pad - ox;
        const int h = static_cast<int>(std::ceil(e.box.bottom)) + pad - oy;
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-ox, -oy);
            p.scale(scale_, scale_);
            const QPainterPath path = _letters(font_, ascent_, name);
            // A pen centred on the letters' outline: twice as wide as it reaches outside.
            p.strokePath(path, QPen(QColor::fromRgb(C_BG), 2 * LABEL_OUTLINE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.fillPath(path, QColor::fromRgb(color));
        }
        auto s = std::make_unique<Sprite>();
        s->w = w;
        s->h = h;
        s->ox = ox;
        s->oy = oy;
        s->px.resize(static_cast<size_t>(w * h));
        for (int y = 0; y < h; ++y)
            std::memcpy(&s->px[static_cast<size_t>(y * w)], img.constScanLine(y), static_cast<size_t>(w) * 4);
        e.sprites[slot] = std::move(s);
        e.colors[slot] = color;
    }
    const Sprite& s = *e.sprites[slot];
    blend(frame, s, static_cast<int>(std::lround(tx)) + s.ox, static_cast<int>(std::lround(ty)) + s.oy);
}

}  // namespace pitamaru::map
