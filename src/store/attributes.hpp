// The attributes a station may carry and the label the station list shows for each; the map
// colours them by the same keys.
#pragma once
#include <cstddef>
#include <iterator>
#include <string_view>

namespace pitamaru::store {

inline constexpr std::string_view ATTR_ECO = "eco";
inline constexpr std::string_view ATTR_HEAT = "heat";
inline constexpr std::string_view ATTR_COOL = "cool";
// Stands for a station stored without an attribute where the map counts or colours it.
inline constexpr std::string_view ATTR_UNKNOWN = "unknown";

struct Attribute {
    std::string_view key;
    std::string_view label;
};

inline constexpr Attribute ATTRIBUTES[] = {
    {ATTR_ECO, "eco"},
    {ATTR_HEAT, "heat"},
    {ATTR_COOL, "cool"},
    {ATTR_UNKNOWN, "-"},
};
inline constexpr std::size_t ATTR_COUNT = std::size(ATTRIBUTES);

// The attribute whose key is exactly `key`; nullptr for any other value, the empty one included.
constexpr const Attribute* find_attribute(std::string_view key) {
    for (const Attribute& a : ATTRIBUTES)
        if (a.key == key) return &a;
    return nullptr;
}

}  // namespace pitamaru::store
