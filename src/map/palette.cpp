// Attribute colour lookup.
#include "map/palette.hpp"

namespace pitamaru::map {

const AttrColors* attr_colors(std::string_view attr) {
    const std::string_view key = attr.empty() ? std::string_view("unknown") : attr;
    for (const auto& a : ATTRS)
        if (a.key == key) return &a;
    return nullptr;
}

}  // namespace pitamaru::map
