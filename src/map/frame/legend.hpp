// The legend in the bottom-left corner: taken / not taken (with closed stations) or the
// attribute counts; and the caption line of a saved picture, in a box of the same look.
#pragma once
#include <QFont>
#include <QRgb>

#include <string>
#include <vector>

#include "map/frame/display.hpp"
#include "store/store.hpp"

class QPainter;

namespace pitamaru::map {

// One row of the legend: a disc of radius r (or, when `ring`, the ring of a closed station) and
// its text.
struct LegendRow {
    QRgb color;
    double r;
    bool ring;
    std::string text;
    bool operator==(const LegendRow&) const = default;
};

// The rows the legend shows for these choices: taken / not taken (emphasised side first, and
// closed stations when there are any) or the attribute counts. Equal rows draw the same legend.
std::vector<LegendRow> _legend_rows(const store::Store& store, ColourMode mode, Emphasis emphasis);
// Draws the rows in their box; h is the canvas height in the painter's (logical) pixels.
void _legend(QPainter& p, double h, const std::vector<LegendRow>& rows, const QFont& font_small);
// The top of that box, in the same pixels: the legend draws nothing above it.
double _legend_top(double h, size_t rows);
// One line of text in a legend box at the bottom of a w × h canvas, centred, right of the legend.
void _caption(QPainter& p, double w, double h, const QString& text, const QFont& font);

}  // namespace pitamaru::map
