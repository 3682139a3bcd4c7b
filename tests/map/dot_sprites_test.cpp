// Sprites blended into the frame by hand, as the toolkit would draw them.
#include "map/frame/dot_sprites.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace pitamaru::map {
namespace {

// Every kind of pixel a dot or a name has, at every place the frame may cut the sprite: clear
// pixels leave the frame alone, opaque ones replace it, the rest are mixed as by the toolkit
// (within its rounding).
TEST(SpriteBlend, OverTheFrameAsTheToolkitDrawsIt) {
    Sprite s;
    // runs of clear and of opaque pixels, as round a name's letters, and every sort between
    const int alphas[] = {0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 1, 64, 128, 200, 254, 37};
    s.w = static_cast<int>(std::size(alphas));
    s.h = 3;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const int a = alphas[static_cast<size_t>(x + y) % std::size(alphas)];
            s.px.push_back(qPremultiply(qRgba(255 - 12 * x, 40 * y + 30, 7 * x * y % 256, a)));
        }
    QImage sprite(s.w, s.h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) sprite.setPixel(x, y, s.px[static_cast<size_t>(y * s.w + x)]);

    QImage under(24, 6, QImage::Format_RGB32);
    for (int y = 0; y < under.height(); ++y)
        for (int x = 0; x < under.width(); ++x) under.setPixel(x, y, qRgb(10 * x, 250 - 40 * y, (x * 31 + y * 17) % 256));

    for (const int at_y : {-2, 0, 4})
        for (int at_x = -18; at_x <= 25; ++at_x) {
            QImage ours = under, toolkit = under;
            blend(Pixels(ours), s, at_x, at_y, 0, ours.height());
            QPainter(&toolkit).drawImage(QPoint(at_x, at_y), sprite);
            for (int y = 0; y < under.height(); ++y)
                for (int x = 0; x < under.width(); ++x) {
                    const QRgb a = ours.pixel(x, y), b = toolkit.pixel(x, y);
                    const int sx = x - at_x, sy = y - at_y;
                    const bool inside = sx >= 0 && sx < s.w && sy >= 0 && sy < s.h;
                    const int alpha = inside ? qAlpha(s.px[static_cast<size_t>(sy * s.w + sx)]) : 0;
                    if (alpha == 0) {
                        EXPECT_EQ(a, under.pixel(x, y)) << at_x << "," << at_y << " pixel " << x << "," << y;
                    } else if (alpha == 255) {
                        EXPECT_EQ(a, s.px[static_cast<size_t>(sy * s.w + sx)] | 0xFF000000u) << at_x << " " << x;
                    } else {
                        EXPECT_LE(std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))}),
                                  1)
                            << at_x << "," << at_y << " pixel " << x << "," << y << " alpha " << alpha;
                    }
                }
        }
}

}  // namespace
}  // namespace pitamaru::map
