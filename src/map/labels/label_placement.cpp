// Greedy label placement over a 48-pixel occupancy grid.
#include "map/labels/label_placement.hpp"

#include <algorithm>
#include <cmath>

namespace pitamaru::map {

std::tuple<int, int, int> label_order(bool emphasised, size_t lines, size_t name_length) {
    return {emphasised ? 0 : 1, -static_cast<int>(lines), static_cast<int>(name_length)};
}

size_t place_labels(std::vector<LabelCandidate>& candidates, LabelGrid& grid, int w, int h, double scale,
                    const std::function<void(const LabelCandidate&)>& placed) {
    if (candidates.empty()) return 0;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const LabelCandidate& a, const LabelCandidate& b) { return a.order < b.order; });
    grid.clear(w, h, scale);
    size_t n = 0;
    const size_t tried = std::min(candidates.size(), LABEL_LIMIT);
    for (size_t i = 0; i < tried; ++i) {
        if (!grid.place(candidates[i].box)) continue;
        placed(candidates[i]);
        ++n;
    }
    return n;
}

int LabelGrid::cell(double v, int size) {
    const long long t = static_cast<long long>(v);  // toward zero first
    const long long q = t / size;
    return static_cast<int>((t % size != 0 && t < 0) ? q - 1 : q);
}

void LabelGrid::clear(int w, int h, double scale) {
    size_ = std::max(1, static_cast<int>(std::lround(LABEL_CELL * scale)));
    // labels reach beyond the canvas by their width at most
    const double margin = 512 * scale;
    const int x0 = cell(-margin, size_), y0 = cell(-margin, size_);
    const int nx = cell(w + margin, size_) - x0 + 1, ny = cell(h + margin, size_) - y0 + 1;
    if (nx != nx_ || ny != ny_) cells_.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny), {});
    for (auto& c : cells_) c.clear();
    x0_ = x0;
    y0_ = y0;
    nx_ = nx;
    ny_ = ny;
}

std::vector<Box>& LabelGrid::_at(int x, int y) {
    const int ix = std::clamp(x - x0_, 0, nx_ - 1), iy = std::clamp(y - y0_, 0, ny_ - 1);
    return cells_[static_cast<size_t>(iy) * static_cast<size_t>(nx_) + static_cast<size_t>(ix)];
}

bool LabelGrid::place(const Box& b) {
    if (cells_.empty()) clear(0, 0);
    // Clamped ranges: cells past the border share the border cell.
    const int x0 = std::clamp(cell(b.left, size_), x0_, x0_ + nx_ - 1);
    const int x1 = std::clamp(cell(b.right, size_), x0_, x0_ + nx_ - 1);
    const int y0 = std::clamp(cell(b.top, size_), y0_, y0_ + ny_ - 1);
    const int y1 = std::clamp(cell(b.bottom, size_), y0_, y0_ + ny_ - 1);
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy)
            for (const Box& p : _at(cx, cy))
                if (!(b.right < p.left || b.left > p.right || b.bottom < p.top || b.top > p.bottom)) return false;
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy) _at(cx, cy).push_back(b);
    return true;
}

}  // namespace pitamaru::map
