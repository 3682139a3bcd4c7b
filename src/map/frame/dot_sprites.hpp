// Station dots stamped from small antialiased images: each (radius, colour, ring) style is
// rasterised once per quarter-pixel offset and then blended into the frame, which is far cheaper
// than rasterising thousands of circles per frame and gives the same picture.
#pragma once
#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pitamaru::map {

struct Sprite {
    int w = 0, h = 0;
    int ox = 0, oy = 0;               // top-left relative to the integer part of the position
    std::vector<std::uint32_t> px;    // premultiplied ARGB
};

inline constexpr int SPRITE_PHASES = 4;  // quarter-pixel positions in x and y

// One dot style with its sprites for every sub-pixel offset, made on first use.
struct DotStyle {
    double r = 0;
    QRgb color = 0;
    double ring = 0;  // ring line width; 0 for a filled circle
    std::array<std::unique_ptr<Sprite>, SPRITE_PHASES * SPRITE_PHASES> sprites;
};

// The pixels of an RGB32 frame, for drawing into it from several threads at once (each its own
// rows): the frame's QImage itself is not to be touched by more than one.
struct Pixels {
    std::uint32_t* px;
    std::ptrdiff_t stride;  // in pixels
    int w, h;
    explicit Pixels(QImage& frame);
    // An image of its own over rows row0 … row1 − 1 of these pixels, for painting into them on
    // one of those threads.
    QImage rows(int row0, int row1) const;
};

// A sprite and where its top-left goes in the frame.
struct Stamp {
    const Sprite* sprite;
    int x, y;
};

class DotSprites {
public:
    // A filled circle of radius r (box x−r..x+r), or with ring > 0 its outline of that width
    // drawn inside the box.
    DotStyle& style(double r, QRgb color, double ring);
    // Where the style's dot centred at (x, y) goes, its sprite made first when needed.
    Stamp place(DotStyle& style, double x, double y);

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<DotStyle>> styles_;
};

// Blends a premultiplied sprite into an RGB32 frame at integer position (x, y), clipped to the
// frame and to its rows row0 … row1 − 1.
void blend(const Pixels& frame, const Sprite& sprite, int x, int y, int row0, int row1);
inline void blend(const Pixels& frame, const Stamp& s, int row0, int row1) { blend(frame, *s.sprite, s.x, s.y, row0, row1); }

}  // namespace pitamaru::map
