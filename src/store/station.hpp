// The in-memory record of one station, shared by the map, the lists and the searches; and the
// game's editions.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pitamaru::store {

using StationId = std::int64_t;

// (operator, line); the operator may be empty.
using Route = std::pair<std::string, std::string>;

struct Station {
    StationId id = 0;
    std::string name;
    std::string kana;
    std::string en;
    double lat = 0;
    double lon = 0;
    std::string pref;
    std::vector<Route> routes;
    std::vector<std::string> lines;      // distinct non-empty line names of routes
    std::vector<std::string> operators;
    std::string railway;
    int extra = 0;   // kept from an earlier station master because it had records
    int closed = 0;
    std::string attr;
    double wx = 0;   // world position
    double wy = 0;
    std::string key;  // match keys, sorted and joined by blanks
};

struct Edition {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<Edition, 2> EDITIONS = {{{"app", "アプリ版"}, {"sorapo", "ソラポ版"}}};
inline constexpr std::array<std::string_view, 2> EDITION_KEYS = {"app", "sorapo"};
inline constexpr std::string_view DEFAULT_EDITION = "app";

// The label of an edition key ("アプリ版"), nullopt for an unknown key.
std::optional<std::string_view> edition_name(std::string_view key);

// Routes as stored in the station table: "operator<TAB>line" items joined by "|".
std::string encode_routes(const std::vector<Route>& routes);
// Splits at "|", skipping empty items; an item without TAB is a line of the empty operator.
std::vector<Route> decode_routes(std::string_view text);
// Operators as stored: joined by "|"; empty items are dropped.
std::vector<std::string> split_operators(std::string_view text);

}  // namespace pitamaru::store
