// The map's colours: the dark background, the two sides of taken / not taken, the attribute
// colours and the label colours. The main window and the layers share them.
#pragma once
#include <QColor>
#include <QRgb>

#include <cstddef>
#include <iterator>
#include <string_view>

#include "store/attributes.hpp"

namespace pitamaru::map {

inline constexpr QRgb C_BG = 0xFF0D1117;                // (13, 17, 23)
inline constexpr QRgb C_GRID = 0xFF1A2330;              // (26, 35, 48)
inline constexpr QRgb C_LAND = 0xFF171F2A;              // (23, 31, 42) land without tiles, under the grid
inline constexpr QRgb C_VISITED_HI = 0xFFFF7A45;        // (255, 122, 69)
inline constexpr QRgb C_VISITED_HI_GLOW = 0xFF78341C;   // (120, 52, 28)
inline constexpr QRgb C_VISITED_BASE = 0xFFB26E4E;      // (178, 110, 78)
inline constexpr QRgb C_UNVISITED_HI = 0xFF5EE4FF;      // (94, 228, 255)
inline constexpr QRgb C_UNVISITED_HI_GLOW = 0xFF16546E; // (22, 84, 110)
inline constexpr QRgb C_UNVISITED_BASE = 0xFF38455C;    // (56, 69, 92)
inline constexpr QRgb C_DIM = 0xFF222A37;               // (34, 42, 55)
inline constexpr QRgb C_SELECT = 0xFFFFD400;            // (255, 212, 0)
inline constexpr QRgb C_LABEL = 0xFFC8D6E8;             // (200, 214, 232)
inline constexpr QRgb C_LABEL_VISITED = 0xFFFFBE96;     // (255, 190, 150)
inline constexpr QRgb C_LABEL_UNVISITED = 0xFFAAF0FF;   // (170, 240, 255)

inline constexpr QRgb C_LEGEND_FILL = 0xFF121821;       // (18, 24, 33)
inline constexpr QRgb C_LEGEND_EDGE = 0xFF283444;       // (40, 52, 68)
inline constexpr QRgb C_ATTRIBUTION = 0xFF94A4BA;       // (148, 164, 186)

// Colours of one station attribute, in the order of store::ATTRIBUTES.
struct AttrColors {
    std::string_view key;
    QRgb hi;    // ATTR_HI
    QRgb base;  // ATTR_BASE
    QRgb glow;  // ATTR_GLOW
};

inline constexpr AttrColors ATTRS[] = {
    {store::ATTR_ECO, 0xFF78DC82, 0xFF467E50, 0xFF1E4826},
    {store::ATTR_HEAT, 0xFFFF786E, 0xFF924642, 0xFF522220},
    {store::ATTR_COOL, 0xFF5AB4FF, 0xFF386492, 0xFF1A3A5A},
    {store::ATTR_UNKNOWN, 0xFFAFAFB9, 0xFF5E6068, 0xFF34363C},
};

// The lookup goes through the store's table, so each colour row must sit at its attribute's place.
static_assert([] {
    if (std::size(ATTRS) != store::ATTR_COUNT) return false;
    for (std::size_t i = 0; i < store::ATTR_COUNT; ++i)
        if (ATTRS[i].key != store::ATTRIBUTES[i].key) return false;
    return true;
}());

// The attribute's colours (an empty attribute is "unknown"); nullptr for any other value.
const AttrColors* attr_colors(std::string_view attr);

}  // namespace pitamaru::map
