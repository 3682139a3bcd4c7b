// Editions and the stored form of routes.
#include "store/station.hpp"

namespace pitamaru::store {

std::optional<std::string_view> edition_name(std::string_view key) {
    for (const auto& e : EDITIONS)
        if (e.key == key) return e.label;
    return std::nullopt;
}

std::string encode_routes(const std::vector<Route>& routes) {
    std::string out;
    for (size_t i = 0; i < routes.size(); ++i) {
        const auto& [op, line] = routes[i];
        if (i > 0) out += '|';
        out += op;
        out += '\t';
        out += line;
    }
    return out;
}

namespace {

// Calls f for every non-empty item between "|" separators.
template <class F>
void _items(std::string_view text, F&& f) {
    for (size_t start = 0; start <= text.size();) {
        size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) bar = text.size();
        if (bar > start) f(text.substr(start, bar - start));
        start = bar + 1;
    }
}

}  // namespace

std::vector<Route> decode_routes(std::string_view text) {
    std::vector<Route> routes;
    _items(text, [&](std::string_view item) {
        const size_t tab = item.find('\t');
        if (tab == std::string_view::npos)
            routes.emplace_back(std::string(), std::string(item));
        else
            routes.emplace_back(std::string(item.substr(0, tab)), std::string(item.substr(tab + 1)));
    });
    return routes;
}

std::vector<std::string> split_operators(std::string_view text) {
    std::vector<std::string> ops;
    _items(text, [&](std::string_view item) { ops.emplace_back(item); });
    return ops;
}

}  // namespace pitamaru::store
