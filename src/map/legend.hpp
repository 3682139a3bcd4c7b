// The legend in the bottom-left corner: taken / not taken (with closed stations) or the
// attribute counts; and the caption line of a saved picture, in a box of the same look.
#pragma once
#include <QFont>

#include "map/display.hpp"
#include "store/store.hpp"

class QPainter;

namespace pitamaru::map {

// h is the canvas height in the painter's (logical) pixels.
void _legend_visit(QPainter& p, double h, const store::Store& store, Emphasis emphasis, const QFont& font_small);
void _legend_attr(QPainter& p, double h, const store::Store& store, const QFont& font_small);
// One line of text in a legend box at the bottom of a w × h canvas, centred, right of the legend.
void _caption(QPainter& p, double w, double h, const QString& text, const QFont& font);

}  // namespace pitamaru::map
