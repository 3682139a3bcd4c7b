// The legend in the bottom-left corner: taken / not taken (with closed stations) or the
// attribute counts.
#pragma once
#include <QFont>

#include "map/display.hpp"
#include "store/store.hpp"

class QPainter;

namespace pitamaru::map {

// h is the canvas height in the painter's (logical) pixels.
void _legend_visit(QPainter& p, double h, const store::Store& store, Emphasis emphasis, const QFont& font_small);
void _legend_attr(QPainter& p, double h, const store::Store& store, const QFont& font_small);

}  // namespace pitamaru::map
