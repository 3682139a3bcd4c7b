// How the map tells the stations apart: which side is drawn large, and whether the dots are
// coloured by taken state or by attribute. The canvas, the renderer, the layers and the main
// window's switches speak these, without needing Qt.
#pragma once

namespace pitamaru::map {

// The side whose dots are drawn large with glow and whose labels go first.
enum class Emphasis { unvisited, visited };

// What a dot's colour says: taken or not, or the station's attribute.
enum class ColourMode { visit, attr };

}  // namespace pitamaru::map
