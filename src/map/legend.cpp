// Legend boxes.
#include "map/legend.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "core/number_format.hpp"
#include "map/palette.hpp"

namespace pitamaru::map {

namespace {

constexpr int LEFT = 10;
constexpr int WIDTH = 150;

double _box(QPainter& p, double h, int height, double left = LEFT, double width = WIDTH) {
    const double top = h - height - 10;
    p.setPen(QColor::fromRgb(C_LEGEND_EDGE));
    p.setBrush(QColor::fromRgb(C_LEGEND_FILL));
    p.drawRect(QRectF(left + 0.5, top + 0.5, width, height));
    return top;
}

// Text with its top-left (ascender line) at (x, y).
void _text(QPainter& p, double x, double y, const QString& text, const QFont& font) {
    p.setFont(font);
    p.setPen(QColor::fromRgb(C_LABEL));
    p.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), text);
}
void _text(QPainter& p, double x, double y, const std::string& text, const QFont& font) {
    _text(p, x, y, QString::fromStdString(text), font);
}

void _disc(QPainter& p, double x, double y, double r, QRgb color) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(color));
    p.drawEllipse(QPointF(x, y), r, r);
}

std::string _count(std::string_view label, std::int64_t n) { return fmt::format("{} {}", label, core::group_thousands(n)); }

}  // namespace

void _legend_visit(QPainter& p, double h, const store::Store& store, Emphasis emphasis, const QFont& font_small) {
    const bool emphasis_visited = emphasis == Emphasis::visited;
    const auto nv = static_cast<std::int64_t>(store.visited.size());
    const auto nu = static_cast<std::int64_t>(store.stations.size()) - nv;
    std::int64_t nc = 0;
    for (const auto& s : store.stations) nc += s.closed != 0;

    const double top = _box(p, h, nc > 0 ? 78 : 56);
    struct Row {
        QRgb color;
        std::string text;
        bool large;
    };
    const Row taken{emphasis_visited ? C_VISITED_HI : C_VISITED_BASE, _count("取得済み", nv), emphasis_visited};
    const Row not_taken{emphasis_visited ? C_UNVISITED_BASE : C_UNVISITED_HI, _count("未取得", nu), !emphasis_visited};
    const Row rows[2] = {emphasis_visited ? taken : not_taken, emphasis_visited ? not_taken : taken};
    for (int i = 0; i < 2; ++i) {
        const double cy = top + 17 + 22 * i;
        _disc(p, LEFT + 16, cy, rows[i].large ? 5 : 3, rows[i].color);
        _text(p, LEFT + 30, cy - 8, rows[i].text, font_small);
    }
    if (nc > 0) {
        const double cy = top + 61;
        p.setPen(QPen(QColor::fromRgb(C_LABEL), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(LEFT + 12, cy - 4, 8, 8));  // the 10-pixel box with the 2-pixel line inside it
        _text(p, LEFT + 30, cy - 8, _count("廃駅", nc), font_small);
    }
}

void _legend_attr(QPainter& p, double h, const store::Store& store, const QFont& font_small) {
    std::int64_t counts[store::ATTR_COUNT] = {};
    for (const auto& s : store.stations) {
        const AttrColors* a = attr_colors(s.attr);
        if (a) ++counts[a - ATTRS];
    }
    int rows = 0;
    for (auto c : counts) rows += c > 0;
    const double top = _box(p, h, 12 + 22 * rows);
    int i = 0;
    for (std::size_t k = 0; k < store::ATTR_COUNT; ++k) {
        if (counts[k] == 0) continue;
        const double cy = top + 17 + 22 * i++;
        _disc(p, LEFT + 16, cy, 5, ATTRS[k].hi);
        const std::string_view name = ATTRS[k].key == store::ATTR_UNKNOWN ? std::string_view("廃駅") : ATTRS[k].key;
        _text(p, LEFT + 30, cy - 8, _count(name, counts[k]), font_small);
    }
}

void _caption(QPainter& p, double w, double h, const QString& text, const QFont& font) {
    constexpr int PAD = 12, HEIGHT = 26;
    const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 2 * PAD;
    // centred, but never over the legend beside it
    const double left = std::max((w - width) / 2, double{LEFT + WIDTH + 10});
    const double top = _box(p, h, HEIGHT, left, width);
    _text(p, left + PAD, top + (HEIGHT - QFontMetricsF(font).height()) / 2, text, font);
}

}  // namespace pitamaru::map
