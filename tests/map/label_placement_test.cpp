/*
 * Checks three rules of label placement: how a coordinate becomes a grid cell, which of several
 * labels wanting the same place is kept, and how many candidates are tried. The placement cases go
 * through place(), which turns short specs into candidates, runs them over a new grid and reports
 * the winners. Expected results are therefore positions in the spec list, in placing order.
 */
#include "map/labels/label_placement.hpp"

#include <gtest/gtest.h>

namespace pitamaru::map {
namespace {

// A cell is 48 wide, and the fraction is dropped before the division rounds down: -48.7 becomes
// -48 and lies in cell -1, while -49 lies in cell -2.
TEST(LabelPlacement, CellTruncatesThenFloors) {
    const struct {
        double v;
        int cell;
    } cases[] = {{0, 0}, {47.9, 0}, {48.0, 1}, {-0.5, 0}, {-1.0, -1}, {-48.7, -1}, {-49.0, -2}, {100.2, 2}};
    for (const auto& c : cases) EXPECT_EQ(LabelGrid::cell(c.v), c.cell) << c.v;
}

// Places the candidates (box, emphasised, lines, name length) and returns their refs in placing order.
std::vector<size_t> place(const std::vector<std::tuple<Box, bool, size_t, size_t>>& specs) {
    std::vector<LabelCandidate> cands;
    for (size_t i = 0; i < specs.size(); ++i) {
        const auto& [box, emph, lines, len] = specs[i];
        // The ref is the position in specs, so a result still names its input after sorting has
        // moved the candidates.
        cands.push_back({box, label_order(emph, lines, len), i});
    }
    LabelGrid grid;
    std::vector<size_t> placed;
    place_labels(cands, grid, 980, 830, 1.0, [&](const LabelCandidate& c) { placed.push_back(c.ref); });
    return placed;
}

TEST(LabelPlacement, PriorityDecidesContestedPlaces) {
    const Box here{100, 100, 160, 114};
    const struct {
        const char* what;
        std::vector<std::tuple<Box, bool, size_t, size_t>> specs;
        std::vector<size_t> placed;
    } cases[] = {
        {"an emphasised station with one line beats one with ten lines",
         {{here, false, 10, 2}, {here, true, 1, 2}}, {1}},
        {"more lines first", {{here, false, 1, 2}, {here, false, 3, 2}}, {1}},
        {"shorter names first", {{here, false, 2, 5}, {here, false, 2, 3}}, {1}},
        {"full ties keep collection order", {{here, false, 2, 3}, {here, false, 2, 3}}, {0}},
        {"touching edges collide", {{here, false, 1, 1}, {{160, 100, 200, 114}, false, 1, 1}}, {0}},
        {"a gap of a fraction is enough", {{here, false, 1, 1}, {{160.01, 100, 200, 114}, false, 1, 1}}, {0, 1}},
        {"boxes in negative coordinates compare like any other",
         {{{-60, -20, -1, -5}, false, 1, 1}, {{-1, -5, 30, 8}, false, 1, 1}, {{-0.5, -4.9, 20, 2}, false, 1, 1}},
         {0, 2}},
        {"far apart, all placed", {{here, false, 1, 1}, {{500, 500, 560, 514}, false, 1, 1}}, {0, 1}},
        {"beyond the canvas margin still collide",
         {{{2000, 2000, 2100, 2014}, false, 1, 1}, {{2050, 2005, 2150, 2019}, false, 1, 1}}, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(place(c.specs), c.placed) << c.what;
}

TEST(LabelPlacement, TriesOnlyTheFirst3000AfterSorting) {
    std::vector<std::tuple<Box, bool, size_t, size_t>> specs;
    for (int i = 0; i < 3000; ++i) {
        // 60 columns 40 apart and 50 rows 30 apart hold boxes of 10 by 10, which leaves gaps of 30
        // and 20 between neighbours.
        const double x = (i % 60) * 40.0, y = (i / 60) * 30.0;
        specs.push_back({{x, y, x + 10, y + 10}, true, 1, 2});  // every one fits
    }
    specs.push_back({{5000, 5000, 5010, 5010}, false, 1, 2});  // free, but 3001st after sorting
    const auto placed = place(specs);
    EXPECT_EQ(placed.size(), 3000u);
    // 3000 is the ref of the spec added last, so its absence shows that the emphasised ones used
    // up the attempts.
    EXPECT_EQ(std::count(placed.begin(), placed.end(), 3000u), 0);
}

}  // namespace
}  // namespace pitamaru::map
