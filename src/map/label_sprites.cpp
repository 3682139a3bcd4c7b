// Outlined name images.
#include "map/label_sprites.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

#include "map/palette.hpp"

namespace pitamaru::map {

LabelSprites::LabelSprites(const QFont& font) : font_(font), ascent_(QFontMetricsF(font).ascent()) {}

LabelSprites::Entry& LabelSprites::_entry(std::int64_t id, const std::string& name) {
    Entry& e = entries_[id];
    if (!e.measured || e.name != name) {
        e = Entry{};
        e.measured = true;
        e.name = name;
        const QRectF r = QFontMetricsF(font_).boundingRect(QString::fromStdString(name));
        e.box = {r.left() - 2, ascent_ + r.top() - 1, r.right() + 2, ascent_ + r.bottom() + 1};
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
        // 3 pixels around the box leave room for the 2-pixel outline
        const int ox = static_cast<int>(std::floor(e.box.left)) - 3, oy = static_cast<int>(std::floor(e.box.top)) - 3;
        const int w = static_cast<int>(std::ceil(e.box.right)) + 3 - ox, h = static_cast<int>(std::ceil(e.box.bottom)) + 3 - oy;
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addText(QPointF(-ox, -oy + ascent_), font_, QString::fromStdString(name));
            p.strokePath(path, QPen(QColor::fromRgb(C_BG), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
