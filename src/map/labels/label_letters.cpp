// Letter images, name layouts and the blending of names.
#include "map/labels/label_letters.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "map/frame/palette.hpp"

namespace pitamaru::map {

namespace {

// The 8-bit coverage of a painted Alpha8 image, row after row without padding.
std::vector<std::uint8_t> _bytes(const QImage& img) {
    std::vector<std::uint8_t> out(static_cast<size_t>(img.width()) * static_cast<size_t>(img.height()));
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(img.width())], img.constScanLine(y),
                    static_cast<size_t>(img.width()));
    return out;
}

// The letters widened by the outline, as a pen of twice `reach` centred on their edges gives:
// where a letter's edge passes through a pixel with coverage c, the widened edge passes a
// pixel d away with coverage c + reach − d (along a straight edge), so every pixel takes the
// largest of those over the letter pixels near it. Within the outline the coverage is whole.
std::vector<std::uint8_t> _dilate(const std::vector<std::uint8_t>& src, int w, int h, double reach) {
    const int r = static_cast<int>(std::ceil(reach)) + 1;
    struct Offset {
        int dx, dy, add;  // what the distance adds to the coverage, in 1/255
    };
    std::vector<Offset> offsets;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const double gain = reach - std::sqrt(double(dx * dx + dy * dy));
            if (gain > -1) offsets.push_back({dx, dy, static_cast<int>(std::lround(gain * 255))});
        }
    std::vector<std::uint8_t> out(src.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = src[static_cast<size_t>(y * w + x)];
            if (v == 0) continue;  // most of an image: spread only what is there
            for (const Offset& o : offsets) {
                const int qx = x + o.dx, qy = y + o.dy;
                if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                const int c = std::clamp(v + o.add, 0, 255);
                std::uint8_t& q = out[static_cast<size_t>(qy * w + qx)];
                if (c > q) q = static_cast<std::uint8_t>(c);
            }
        }
    return out;
}

// The whole-pixel bounds of a box with room for the outline and the edge smoothing around it.
void _frame_box(Coverage& c, const QRectF& box, double reach) {
    const int r = static_cast<int>(std::ceil(reach)) + 1;
    c.ox = static_cast<int>(std::floor(box.left())) - r;
    c.oy = static_cast<int>(std::floor(box.top())) - r;
    c.w = static_cast<int>(std::ceil(box.right())) + r - c.ox;
    c.h = static_cast<int>(std::ceil(box.bottom())) + r - c.oy;
}

// a × alpha + b × (1 − alpha) per channel, both opaque.
inline std::uint32_t _mix(std::uint32_t a, std::uint32_t b, std::uint32_t alpha) {
    const std::uint32_t ia = 255 - alpha;
    std::uint32_t rb = (a & 0xFF00FF) * alpha + (b & 0xFF00FF) * ia + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    std::uint32_t g = ((a >> 8) & 0xFF) * alpha + ((b >> 8) & 0xFF) * ia + 0x80;
    g = ((g + (g >> 8)) >> 8) & 0xFF;
    return 0xFF000000u | rb | (g << 8);
}

}  // namespace

Letters::Letters(const QString& font, double scale, bool hand_over) : scale_(scale), hand_over_(hand_over) {
    font_.fromString(font);
    raw_ = QRawFont::fromFont(font_, QFontDatabase::Japanese);
    if (raw_.isValid()) raw_.setPixelSize(font_.pixelSize() * scale);
    ascent_ = QFontMetricsF(font_).ascent() * scale;
    reach_ = LABEL_OUTLINE * scale;
}

const QPainterPath& Letters::_path(std::uint32_t glyph) {
    auto it = paths_.find(glyph);
    if (it == paths_.end()) {
        it = paths_.emplace(glyph, raw_.pathForGlyph(glyph)).first;
        if (!boxes_.contains(glyph)) {
            const QRectF box = it->second.boundingRect();
            boxes_.emplace(glyph, box);
            if (hand_over_) new_boxes_.emplace_back(glyph, box);
        }
    }
    return it->second;
}

const QRectF& Letters::_box(std::uint32_t glyph) {
    auto it = boxes_.find(glyph);
    if (it != boxes_.end()) return it->second;
    _path(glyph);
    return boxes_.at(glyph);
}

bool Letters::layout(const QString& name, NameLayout& out) {
    out.letters.clear();
    out.ink = QRectF();
    if (!raw_.isValid()) return false;
    const QList<quint32> glyphs = raw_.glyphIndexesForString(name);
    if (std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) return false;  // a letter the font lacks
    const QList<QPointF> advances =
        raw_.advancesForGlyphIndexes(glyphs, QRawFont::LayoutFlags(QRawFont::KernedAdvances | QRawFont::UseDesignMetrics));
    double pen = 0;
    bool any = false;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        int x = static_cast<int>(std::floor(pen));
        int phase = static_cast<int>(std::lround((pen - x) * 4));
        if (phase == 4) {
            ++x;
            phase = 0;
        }
        out.letters.push_back({glyphs[i], phase, x});
        const QRectF& b = _box(glyphs[i]);
        if (!b.isEmpty()) {
            const QRectF r = b.translated(x + phase / 4.0, ascent_);
            out.ink = any ? out.ink.united(r) : r;
            any = true;
        }
        pen += i < advances.size() ? advances[i].x() : 0;
    }
    return true;
}

const Coverage& Letters::_image(std::uint32_t glyph, int phase) {
    const Key key = (static_cast<Key>(glyph) << 2) | static_cast<Key>(phase);
    auto it = images_.find(key);
    if (it != images_.end()) return *it->second;
    auto c = std::make_shared<Coverage>();
    const QRectF b = _box(glyph);
    if (!b.isEmpty()) {
        // The letter with its pen position `phase` quarters right of a whole pixel and its
        // baseline at the ascent below the text's top.
        const double px = phase / 4.0;
        _frame_box(*c, b.translated(px, ascent_), reach_);
        QImage img(c->w, c->h, QImage::Format_Alpha8);
        img.fill(0);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(px - c->ox, ascent_ - c->oy);
            p.fillPath(_path(glyph), QColor(0, 0, 0));
        }
        c->fill = _bytes(img);
        c->halo = _dilate(c->fill, c->w, c->h, reach_);
    }
    Image image = std::move(c);
    if (hand_over_) new_images_.emplace_back(key, image);
    return *images_.emplace(key, std::move(image)).first->second;
}

void Letters::rasterise(const NameLayout& layout) {
    for (const auto& l : layout.letters) _image(l.glyph, l.phase);
}

Coverage Letters::compose(const NameLayout& layout) {
    std::vector<std::pair<const Coverage*, int>> parts;  // each letter's image and pen offset
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& l : layout.letters) {
        const Coverage& g = _image(l.glyph, l.phase);
        if (g.w == 0 || g.h == 0) continue;
        parts.emplace_back(&g, l.x);
        x0 = std::min(x0, l.x + g.ox);
        y0 = std::min(y0, g.oy);
        x1 = std::max(x1, l.x + g.ox + g.w);
        y1 = std::max(y1, g.oy + g.h);
    }
    Coverage out;
    if (parts.empty()) return out;
    out.ox = x0;
    out.oy = y0;
    out.w = x1 - x0;
    out.h = y1 - y0;
    out.fill.assign(static_cast<size_t>(out.w) * static_cast<size_t>(out.h), 0);
    out.halo.assign(out.fill.size(), 0);
    // Neighbouring letters' outlines overlap: each pixel keeps the largest coverage.
    for (const auto& [g, x] : parts)
        for (int y = 0; y < g->h; ++y) {
            const size_t src = static_cast<size_t>(y) * static_cast<size_t>(g->w);
            const size_t dst = static_cast<size_t>(g->oy + y - out.oy) * static_cast<size_t>(out.w) +
                               static_cast<size_t>(x + g->ox - out.ox);
            for (int i = 0; i < g->w; ++i) {
                out.fill[dst + i] = std::max(out.fill[dst + i], g->fill[src + i]);
                out.halo[dst + i] = std::max(out.halo[dst + i], g->halo[src + i]);
            }
        }
    return out;
}

Coverage Letters::by_path(const QString& name, QRectF& ink) const {
    // Drawn in the font's own pixels and scaled, as the letters are.
    QPainterPath path;
    path.addText(QPointF(0, ascent_ / scale_), font_, name);
    const QRectF r = path.boundingRect();
    ink = QRectF(r.left() * scale_, r.top() * scale_, r.width() * scale_, r.height() * scale_);
    Coverage c;
    if (r.isEmpty()) {
        ink = QRectF();
        return c;
    }
    _frame_box(c, ink, reach_);
    auto paint = [&](bool outline) {
        QImage img(c.w, c.h, QImage::Format_Alpha8);
        img.fill(0);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-c.ox, -c.oy);
        p.scale(scale_, scale_);
        if (outline)
            p.strokePath(path, QPen(QColor(0, 0, 0), 2 * LABEL_OUTLINE, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.fillPath(path, QColor(0, 0, 0));
        p.end();
        return _bytes(img);
    };
    c.fill = paint(false);
    c.halo = paint(true);
    return c;
}

std::vector<std::pair<Letters::Key, Letters::Image>> Letters::take_new_images() {
    std::vector<std::pair<Key, Image>> out;
    out.swap(new_images_);
    return out;
}

std::vector<std::pair<std::uint32_t, QRectF>> Letters::take_new_boxes() {
    std::vector<std::pair<std::uint32_t, QRectF>> out;
    out.swap(new_boxes_);
    return out;
}

void Letters::adopt(std::vector<std::pair<std::uint32_t, QRectF>>& boxes) {
    for (const auto& [glyph, box] : boxes) boxes_.try_emplace(glyph, box);
    boxes.clear();
}

void Letters::adopt(std::vector<std::pair<Key, Image>>& images) {
    for (auto& [key, image] : images) images_.try_emplace(key, std::move(image));
    images.clear();
}

Sprite colour_name(const Coverage& c, QRgb color) {
    const std::uint32_t fg = 0xFF000000u | color, bg = C_BG;
    Sprite s;
    s.w = c.w;
    s.h = c.h;
    s.ox = c.ox;
    s.oy = c.oy;
    s.px.assign(c.fill.size(), 0);
    for (size_t i = 0; i < s.px.size(); ++i) {
        const std::uint32_t h = c.halo[i], f = c.fill[i];
        if (h == 0) continue;
        if (h == 255) {  // within the outline: opaque
            s.px[i] = _mix(fg, bg, f);
            continue;
        }
        // the outline's edge: the background colour at h, the letters at f over it, premultiplied
        const std::uint32_t under = (255 - f) * h;  // in 1/255²
        auto channel = [&](int shift) {
            const std::uint32_t v = (((fg >> shift) & 0xFF) * f * 255 + ((bg >> shift) & 0xFF) * under + 32512) / 65025;
            return std::min<std::uint32_t>(v, 255) << shift;
        };
        const std::uint32_t a = std::min<std::uint32_t>((f * 255 + under + 127) / 255, 255);
        s.px[i] = (a << 24) | channel(16) | channel(8) | channel(0);
    }
    return s;
}

}  // namespace pitamaru::map
