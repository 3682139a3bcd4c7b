// Legend boxes.
#include "map/frame/legend.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "core/number_format.hpp"
#include "map/frame/palette.hpp"

namespace pitamaru::map {

namespace {

// In logical pixels; _caption also uses both to stay clear of the legend.
constexpr int LEFT = 10;
constexpr int WIDTH = 150;

// Rows are 22 apart with their centres 17 from the box's top and bottom edges: 17 + 22 × (rows −
// 1) + 17, so 56 for two rows.
int _legend_height(size_t rows) { return 12 + 22 * static_cast<int>(rows); }

// The box ends 10 pixels above the canvas bottom: h = 600 and height = 56 give top = 534. The
// half-pixel shift centres the one-pixel edge on whole pixels at scale 1; the returned top leaves
// it out.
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
    // Qt places text by its baseline, hence the added ascent.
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

std::vector<LegendRow> _legend_rows(const store::Store& store, ColourMode mode, Emphasis emphasis) {
    std::vector<LegendRow> rows;
    if (mode == ColourMode::attr) {
        std::int64_t counts[store::ATTR_COUNT] = {};
        for (const auto& s : store.stations) {
            const AttrColors* a = attr_colors(s.attr);
            // The pointer's distance from ATTRS is the attribute's index. Stations whose attribute
            // has no colours are left out of the counts.
            if (a) ++counts[a - ATTRS];
        }
        for (std::size_t k = 0; k < store::ATTR_COUNT; ++k) {
            if (counts[k] == 0) continue;
            const std::string_view name = ATTRS[k].key == store::ATTR_UNKNOWN ? std::string_view("廃駅") : ATTRS[k].key;
            rows.push_back({ATTRS[k].hi, 5, false, _count(name, counts[k])});
        }
        return rows;
    }
    const bool emphasis_visited = emphasis == Emphasis::visited;
    const auto nv = static_cast<std::int64_t>(store.visited.size());
    // Counts by subtraction, which relies on the visited ids all being in the station table.
    const auto nu = static_cast<std::int64_t>(store.stations.size()) - nv;
    std::int64_t nc = 0;
    for (const auto& s : store.stations) nc += s.closed != 0;
    LegendRow taken{emphasis_visited ? C_VISITED_HI : C_VISITED_BASE, emphasis_visited ? 5.0 : 3.0, false,
                    _count("取得済み", nv)};
    LegendRow not_taken{emphasis_visited ? C_UNVISITED_BASE : C_UNVISITED_HI, emphasis_visited ? 3.0 : 5.0, false,
                        _count("未取得", nu)};
    // The large radius-5 disc goes with the emphasised side, as on the map, and that side comes
    // first.
    rows.push_back(emphasis_visited ? std::move(taken) : std::move(not_taken));
    rows.push_back(emphasis_visited ? std::move(not_taken) : std::move(taken));
    // Closed stations are also counted in the rows above, so the rows do not add up to the station
    // total.
    if (nc > 0) rows.push_back({C_LABEL, 4, true, _count("廃駅", nc)});
    return rows;
}

// Must agree with the top _box works out: the renderer starts the legend's own image just above
// this line, and anything higher would be cut off.
double _legend_top(double h, size_t rows) { return h - _legend_height(rows) - 10; }

void _legend(QPainter& p, double h, const std::vector<LegendRow>& rows, const QFont& font_small) {
    const double top = _box(p, h, _legend_height(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LegendRow& row = rows[i];
        // With h = 600 and two rows, top is 534 and the centres fall at 551 and 573.
        const double cy = top + 17 + 22 * static_cast<double>(i);
        if (row.ring) {
            // The line straddles the ellipse, so r = 4 reaches radius 5, as wide as a large disc.
            p.setPen(QPen(QColor::fromRgb(row.color), 2));
            p.setBrush(Qt::NoBrush);
            // the 10-pixel box with the 2-pixel line inside it
            p.drawEllipse(QRectF(LEFT + 16 - row.r, cy - row.r, 2 * row.r, 2 * row.r));
        } else {
            _disc(p, LEFT + 16, cy, row.r, row.color);
        }
        _text(p, LEFT + 30, cy - 8, row.text, font_small);
    }
}

void _caption(QPainter& p, double w, double h, const QString& text, const QFont& font) {
    constexpr int PAD = 12, HEIGHT = 26;
    // Rounded up to whole pixels so that the text never outgrows its padding.
    const double width = std::ceil(QFontMetricsF(font).horizontalAdvance(text)) + 2 * PAD;
    // centred, but never over the legend beside it
    const double left = std::max((w - width) / 2, double{LEFT + WIDTH + 10});
    const double top = _box(p, h, HEIGHT, left, width);
    _text(p, left + PAD, top + (HEIGHT - QFontMetricsF(font).height()) / 2, text, font);
}

}  // namespace pitamaru::map
