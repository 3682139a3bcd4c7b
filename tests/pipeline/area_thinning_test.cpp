// The bound on a station area's points: rings within it kept as they are, dense ones thinned
// within the tolerance both ways, and rings that stay over it refused.
#include "pipeline/area_thinning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace pitamaru::pipeline {
namespace {

double _distance_to_segment(LonLat p, LonLat a, LonLat b) {
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.lon - a.lon) * dx + (p.lat - a.lat) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.lon - a.lon - t * dx, p.lat - a.lat - t * dy);
}

double _distance_to_line(LonLat p, const std::vector<LonLat>& line) {
    double best = std::hypot(p.lon - line[0].lon, p.lat - line[0].lat);
    for (size_t i = 1; i < line.size(); ++i) best = std::min(best, _distance_to_segment(p, line[i - 1], line[i]));
    return best;
}

std::vector<LonLat> _circle(size_t n, double radius, double wobble = 0.0, double grid = 0.0) {
    std::vector<LonLat> pts;
    for (size_t i = 0; i <= n; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(i % n) / static_cast<double>(n);
        const double r = radius + (i % 2 ? wobble : 0.0);
        LonLat p{135.0 + r * std::cos(a), 35.0 + r * std::sin(a)};
        if (grid > 0) p = {std::round(p.lon / grid) * grid, std::round(p.lat / grid) * grid};
        pts.push_back(p);
    }
    return pts;
}

std::vector<LonLat> _out_and_back(size_t n, double length) {
    std::vector<LonLat> pts;
    for (size_t i = 0; i <= n; ++i) pts.push_back({135.0 + length * static_cast<double>(i) / n, 35.0});
    for (size_t i = n; i-- > 0;) pts.push_back({135.0 + length * static_cast<double>(i) / n, 35.0 + 1e-7});
    return pts;
}

TEST(AreaThinning, KeepsThinsOrRefusesARing) {
    const struct {
        const char* what;
        std::vector<LonLat> ring;
        size_t limit;
        AreaFit fit;
    } cases[] = {
        {"within the bound, however dense", _circle(99, 0.001), 100, AreaFit::kept},
        {"a dense circle", _circle(20000, 0.01), 100, AreaFit::thinned},
        {"a circle already rounded to five decimals", _circle(20000, 0.01, 0.0, 1e-5), 1000, AreaFit::thinned},
        {"a line out and back along itself", _out_and_back(10000, 0.01), 100, AreaFit::thinned},
        {"a zigzag wider than the tolerance", _circle(2000, 0.01, 0.001), 100, AreaFit::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LonLat> out{{1.0, 2.0}};  // what the pool held before stays
        AreaThinning thinning(out, c.ring.size(), c.limit);
        size_t added = 0;
        for (const LonLat& p : c.ring) {
            ++added;
            if (!thinning.add(p)) break;
        }
        const AreaFit fit = thinning.finish();
        EXPECT_EQ(fit, c.fit);
        ASSERT_EQ(out.front(), (LonLat{1.0, 2.0}));
        out.erase(out.begin());
        EXPECT_LE(out.size(), c.limit + 1);
        if (fit == AreaFit::refused) {
            EXPECT_LT(added, c.ring.size());  // the rest was not asked for
            continue;
        }
        EXPECT_EQ(added, c.ring.size());
        if (fit == AreaFit::kept) {
            EXPECT_EQ(out, c.ring);
            continue;
        }
        EXPECT_LE(out.size(), c.limit);
        EXPECT_EQ(out.front(), c.ring.front());
        EXPECT_EQ(out.back(), c.ring.back());
        // Every point left out lies within the tolerance of the thinned line...
        double worst = 0;
        for (const LonLat& p : c.ring) worst = std::max(worst, _distance_to_line(p, out));
        EXPECT_LE(worst, AREA_TOLERANCE_DEG);
        // ...and the thinned line within it of the ring, through points of the ring.
        worst = 0;
        for (size_t i = 1; i < out.size(); ++i) {
            EXPECT_NE(std::find(c.ring.begin(), c.ring.end(), out[i]), c.ring.end());
            for (int k = 1; k < 8; ++k) {
                const double t = k / 8.0;
                const LonLat q{out[i - 1].lon + t * (out[i].lon - out[i - 1].lon),
                               out[i - 1].lat + t * (out[i].lat - out[i - 1].lat)};
                worst = std::max(worst, _distance_to_line(q, c.ring));
            }
        }
        EXPECT_LE(worst, AREA_TOLERANCE_DEG);
    }
}

}  // namespace
}  // namespace pitamaru::pipeline
