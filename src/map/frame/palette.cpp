// Attribute colour lookup.
#include "map/frame/palette.hpp"

namespace pitamaru::map {

// The row's offset in store::ATTRIBUTES also indexes ATTRS, which keeps the same order.
const AttrColors* attr_colors(std::string_view attr) {
    const store::Attribute* a = store::find_attribute(attr.empty() ? store::ATTR_UNKNOWN : attr);
    return a ? &ATTRS[a - store::ATTRIBUTES] : nullptr;
}

}  // namespace pitamaru::map
