// How the map tells the stations apart: which side is drawn large, and whether the dots are
// coloured by taken state or by attribute. The canvas, the renderer, the layers and the main
// window's switches speak these, without needing Qt.
#pragma once
#include <string_view>

namespace pitamaru::map {

// The side whose dots are drawn large with glow and whose labels go first.
enum class Emphasis { unvisited, visited };

// What a dot's colour says: taken or not, or the station's attribute.
enum class ColourMode { visit, attr };

// Their names as the settings keep them, which stay whatever the enums become; a name not known
// reads as the first choice.
constexpr std::string_view emphasis_name(Emphasis e) { return e == Emphasis::visited ? "visited" : "unvisited"; }
constexpr Emphasis emphasis_named(std::string_view name) {
    return name == "visited" ? Emphasis::visited : Emphasis::unvisited;
}
constexpr std::string_view colour_mode_name(ColourMode m) { return m == ColourMode::attr ? "attr" : "visit"; }
constexpr ColourMode colour_mode_named(std::string_view name) {
    return name == "attr" ? ColourMode::attr : ColourMode::visit;
}

}  // namespace pitamaru::map
