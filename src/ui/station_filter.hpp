// The station search and filter of the main window's left panel, without widgets: which stations
// pass the panel's choices and in what order, the line list's labels, and the station list's rows.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

// Heads every filter drop-down list and means no restriction.
inline constexpr std::string_view ALL = "(すべて)";
// The most rows the station list shows; counts always report the full result.
inline constexpr std::size_t TREE_LIMIT = 600;

// The panel's filter controls.
struct FilterState {
    std::string q;                     // search text as typed
    std::string pref{ALL};
    std::string op{ALL};               // operator
    std::string line{ALL};             // a label of the line list
    std::string attr{ALL};
    std::string status_filter{"all"};  // "all", "no" (not taken) or "yes" (taken)
    bool show_active = true;
    bool show_closed = true;
};

// What a line label stands for: one operator's line, or every line of that name (no operator).
struct LinePair {
    std::optional<std::string> op;
    std::string line;
    bool operator==(const LinePair&) const = default;
};

// The line list's labels in list order (without ALL) and the pair behind each.
struct LineChoices {
    std::vector<std::string> labels;
    std::map<std::string, LinePair, std::less<>> pairs;

    // The condition of a chosen label: none for ALL; a label not offered is a line name alone.
    std::optional<LinePair> condition(std::string_view label) const;
};

// Labels for the line pairs of the chosen prefecture and operator (ALL for either means any):
// a line name that several pairs carry is offered once per operator as "line（operator）".
LineChoices rebuild_line_choices(const store::Store& store, std::string_view pref_choice,
                                 std::string_view op_choice);

// The choice a drop-down list keeps after its entries change: itself while it is ALL or still
// offered, else ALL.
std::string kept_choice(std::string_view choice, const std::vector<std::string>& offered);

// 0 when one of the station's match keys equals the query, 1 when one begins with it, else 2.
int _search_rank(const store::Station& station, std::string_view query);

// The stations that pass every filter condition, in display order, or with a search query by
// rank, then name length, then name.
std::vector<const store::Station*> filter_stations(const store::Store& store, const FilterState& filter,
                                                   const LineChoices& choices);

// The map's highlight set: every filtered station, not only the listed ones.
std::unordered_set<store::StationId> highlight_ids(const std::vector<const store::Station*>& filtered);

// The list label of an attribute as stored ("unknown" → "-"); none for any other value,
// the empty attribute included.
std::optional<std::string_view> attr_entry(std::string_view attr);

// One row of the station list; `taken` gives the row its taken colour.
struct TreeRow {
    std::string v;
    std::string name;
    std::string pref;
    std::string attr;
    std::string line;
    bool taken = false;

    // The cells in column order: v, name, pref, attr, line.
    std::array<std::string_view, 5> cells() const { return {v, name, pref, attr, line}; }
};

TreeRow tree_row(const store::Station& station, bool taken);

// The rows of the first TREE_LIMIT filtered stations.
std::vector<TreeRow> tree_rows(const std::vector<const store::Station*>& filtered,
                               const std::unordered_set<store::StationId>& visited);

// The count line under the station list and the bulk button's text.
std::string count_line(std::size_t n);
std::string bulk_text(std::size_t n);

}  // namespace pitamaru::ui
