// Filling rings at the pixel centres: which pixels a ring takes, rings that share an edge, rings
// that leave the image, and the shorter way for rings every row crosses twice.
#include "map/areas/ring_fill.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pitamaru::map {
namespace {

// slots of a palette, one byte a pixel
constexpr uchar RED = 1, BLUE = 2, NONE = 0;

// The image after filling the rings in turn, each in its colour, both ways (the shorter way for
// the rings that allow it, and the general one), which must agree; and the shorter way a row at
// a time, as bands of rows fill, which must agree too.
QImage filled(const std::vector<std::pair<std::vector<QPointF>, uchar>>& rings, int w = 12, int h = 10) {
    QImage general;
    for (const int band : {0, 1}) {
        for (const bool shortcut : {false, true}) {
            QImage img(w, h, QImage::Format_Alpha8);
            img.fill(NONE);
            RingFill fill;
            for (int row = 0; row < h; row += band ? band : h) {
                fill.begin(img, row, band ? row + band : h);
                for (const auto& [ring, colour] : rings)
                    fill.fill(ring.data(), ring.size(), colour, shortcut && is_y_monotone(ring));
            }
            if (band || shortcut)
                EXPECT_EQ(img, general) << (band ? "a row at a time" : "the shorter way");
            else
                general = img;
        }
    }
    return general;
}

// The image as rows of '.', 'r' and 'b'.
std::vector<std::string> picture(const QImage& img) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x) {
            const uchar p = img.constScanLine(y)[x];
            row += p == RED ? 'r' : p == BLUE ? 'b' : p == NONE ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<QPointF> box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(RingFill, TakesThePixelsWhoseCentreIsInside) {
    using Rows = std::vector<std::string>;
    const struct {
        const char* what;
        std::vector<QPointF> ring;
        Rows rows;
    } cases[] = {
        // centres at 1.5, 2.5 and 3.5 across; a centre on the right or lower side is left out
        {"box", box(1.5, 1.5, 4.5, 3.5), {"......", ".rrr..", ".rrr..", "......", "......"}},
        {"box between centres", box(1.2, 0.7, 3.9, 2.9), {"......", ".rrr..", ".rrr..", "......", "......"}},
        {"too thin to hold a centre", box(1.6, 0.1, 2.4, 4.9), {"......", "......", "......", "......", "......"}},
        {"triangle", {{0, 0}, {6, 0}, {0, 5}}, {"rrrrr.", "rrrr..", "rrr...", "rr....", "r....."}},
        // a U: rows that cross it four times
        {"U", {{0, 0}, {1, 0}, {1, 3}, {4, 3}, {4, 0}, {5, 0}, {5, 4}, {0, 4}},
         {"r...r.", "r...r.", "r...r.", "rrrrr.", "......"}},
        {"past every side", box(-50, 3, 80, 60), {"......", "......", "......", "rrrrrr", "rrrrrr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(picture(filled({{c.ring, RED}}, 6, 5)), c.rows) << c.what;
}

TEST(RingFill, RingsSharingAnEdgeMeetWithoutGapOrOverlap) {
    const std::vector<QPointF> upper = {{0, 0}, {6.3, 0}, {0.2, 5.7}}, lower = {{6.3, 0}, {6.3, 5.7}, {0.2, 5.7}};
    const QImage one = filled({{upper, RED}, {lower, BLUE}}, 6, 5);
    const QImage other = filled({{lower, BLUE}, {upper, RED}}, 6, 5);
    EXPECT_EQ(one, other) << "no pixel is taken by both, so the order does not show";
    int red = 0, blue = 0;
    for (const std::string& row : picture(one)) {
        EXPECT_EQ(row.find('.'), std::string::npos) << row << ": a gap along the shared edge";
        for (char ch : row) red += ch == 'r', blue += ch == 'b';
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);
    // where two rings overlap, the later one owns the pixels
    EXPECT_EQ(picture(filled({{box(0, 0, 4, 2), RED}, {box(2, 0, 6, 2), BLUE}}, 6, 2)),
              (std::vector<std::string>{"rrbbbb", "rrbbbb"}));
}

TEST(RingFill, RowsCrossedTwiceAtMost) {
    const struct {
        const char* what;
        std::vector<QPointF> ring;
        bool monotone;
    } cases[] = {
        {"box", box(0, 0, 4, 3), true},
        {"first point repeated at the end", {{0, 0}, {4, 0}, {4, 3}, {0, 0}}, true},
        {"a bend that goes sideways only", {{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 3}, {5, 3}, {5, 4}, {0, 4}}, true},
        {"U", {{0, 0}, {1, 0}, {1, 3}, {4, 3}, {4, 0}, {5, 0}, {5, 4}, {0, 4}}, false},
        {"star", {{5, 0}, {8, 9}, {0, 3}, {10, 3}, {2, 9}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_y_monotone(c.ring), c.monotone) << c.what;
}

// Outlines: the pixel holding each corner is drawn, so that edges join without a notch, and a
// wider line takes more rows across; a ring reaching far off the image draws only what is on it.
TEST(RingFill, OutlinesJoinAtTheCornersAndGrowWithTheWidth) {
    const auto outlined = [](const std::vector<QPointF>& ring, double width) {
        QImage img(12, 10, QImage::Format_Alpha8);
        img.fill(NONE);
        RingFill fill;
        fill.begin(img);
        fill.outline(ring.data(), ring.size(), RED, width);
        return picture(img);
    };
    EXPECT_EQ(outlined(box(2.5, 2.5, 8.5, 6.5), 1),
              (std::vector<std::string>{"............", "............", "..rrrrrrr...", "..r.....r...",
                                        "..r.....r...", "..r.....r...", "..rrrrrrr...", "............",
                                        "............", "............"}));
    EXPECT_EQ(outlined({{6.5, 1.5}, {10.5, 5.5}, {6.5, 9.5}, {2.5, 5.5}}, 1),
              (std::vector<std::string>{"............", "......r.....", ".....r.r....", "....r...r...",
                                        "...r.....r..", "..r.......r.", "...r.....r..", "....r...r...",
                                        ".....r.r....", "......r....."}));
    EXPECT_EQ(outlined(box(2.5, 2.5, 8.5, 6.5), 2),
              (std::vector<std::string>{"............", "..rrrrrrr...", ".rrrrrrrr...", ".rr....rr...",
                                        ".rr....rr...", ".rrrrrrrr...", ".rrrrrrrr...", "............",
                                        "............", "............"}));
    EXPECT_EQ(outlined(box(-5000, 4.5, 5000, 1e6), 1)[4], "rrrrrrrrrrrr");
}

}  // namespace
}  // namespace pitamaru::map
