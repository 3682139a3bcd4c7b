// What the label tests read off a picture: the rows that a label's letters cover, and how far its
// dark outline reaches around them over a red background.
#pragma once
#include <QImage>
#include <QRect>

#include <algorithm>
#include <utility>

namespace pitamaru::map::test_pixels {

// The first and last rows within `area` holding any ink of a light label over the dark
// background (red above the background's 13), or (-1, -1) when there is none.
inline std::pair<int, int> ink_rows(const QImage& frame, const QRect& area) {
    int top = -1, bottom = -1;
    const QRect r = area.intersected(frame.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qRed(frame.pixel(x, y)) > 16) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// How much of the red background shows through a pixel that mixes the label background
// (13, 17, 23), the label colour (170, 240, 255) and red: about 255 × the red share.
inline double redness(QRgb p) { return qRed(p) - qGreen(p) * (170.0 / 240.0); }

// Over a red background: for every pixel within `area` that is mostly the label colour (green above
// 200), the pixels `reach` to the left, right, top and bottom are covered by the letters or their
// outline. Where the letter's edge passes through that pixel, the outline's edge passes through
// the one `reach` away in the same way, so it may show as much red as the letter pixel lacks of
// the label colour, and a trace more. Returns the number of letter pixels looked at and the
// number of those with more red showing at that distance.
inline std::pair<int, int> outline_gaps(const QImage& frame, const QRect& area, int reach) {
    int letters = 0, gaps = 0;
    const QRect r = area.intersected(frame.rect().adjusted(reach, reach, -reach, -reach));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (qGreen(p) <= 200 || redness(p) > 40) continue;
            ++letters;
            const double lacking = 1.0 - std::min(1.0, (qGreen(p) - 17) / 223.0);  // of the label colour
            const QPoint around[] = {{x - reach, y}, {x + reach, y}, {x, y - reach}, {x, y + reach}};
            if (std::any_of(std::begin(around), std::end(around),
                            [&](QPoint q) { return redness(frame.pixel(q)) > lacking * 255 + 12; }))
                ++gaps;
        }
    return {letters, gaps};
}

}  // namespace pitamaru::map::test_pixels
