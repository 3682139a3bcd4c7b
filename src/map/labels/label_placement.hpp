// Placing station names without overlaps: candidates are tried greedily in priority order
// (emphasised side first, then stations with more lines, then shorter names, then collection
// order), and a name whose box touches or overlaps one already placed is left out. Pure over
// measured boxes, so it runs without fonts.
#pragma once
#include <cstddef>
#include <functional>
#include <tuple>
#include <vector>

namespace pitamaru::map {

inline constexpr size_t LABEL_LIMIT = 3000;
inline constexpr int LABEL_CELL = 48;

// One label box in screen pixels.
struct Box {
    double left, top, right, bottom;
};

// The sort key of a candidate: (0 emphasised / 1 not, −number of lines, code points of the name).
std::tuple<int, int, int> label_order(bool emphasised, size_t lines, size_t name_length);

// A name to place: its box at its text position, its sort key, and the caller's reference.
struct LabelCandidate {
    Box box;
    std::tuple<int, int, int> order;
    size_t ref;
};

class LabelGrid;

// Sorts the candidates stably by order, tries the first LABEL_LIMIT of them and calls `placed`
// for each one that gets its label, in placing order. Returns how many were placed. `scale` is
// the frame's device pixel ratio: the grid's cells are 48 × scale pixels.
size_t place_labels(std::vector<LabelCandidate>& candidates, LabelGrid& grid, int w, int h, double scale,
                    const std::function<void(const LabelCandidate&)>& placed);

// The occupancy grid of placed boxes, by 48-pixel cell (48 × the device pixel ratio). Kept by the
// renderer between frames so that its storage is reused. It covers the canvas and a margin;
// cells beyond are folded into the border cells, which keeps every pair of overlapping boxes in
// a common cell.
class LabelGrid {
public:
    // Empties the grid for a frame of w × h pixels at the given device pixel ratio.
    void clear(int w, int h, double scale = 1.0);
    // True when `box` touches or overlaps no placed box; the box is then placed.
    bool place(const Box& box);

    // The cell of a coordinate: truncated toward zero, then divided by the cell size (48 at
    // 100 %) rounding down.
    static int cell(double v, int size = LABEL_CELL);

private:
    std::vector<Box>& _at(int x, int y);
    int size_ = LABEL_CELL;
    int x0_ = 0, y0_ = 0, nx_ = 0, ny_ = 0;
    std::vector<std::vector<Box>> cells_;
};

}  // namespace pitamaru::map
