// Station names put together from images of their letters. Some 1,500 different letters make up
// the ~9,400 names, so each letter is outlined and rasterised once (per quarter-pixel phase) and a
// name is laid out by looking its letters up: measuring a name costs a few lookups, and its image
// is the letters' images side by side. The images are coverages only, without colour: a name's
// sprite in any label colour is made from its image without drawing again. The outline is the
// letters widened (as a pen centred on their edges gives), so a name's outline is its letters'
// outlines together. A `Letters` belongs to one thread: the worker that prepares the names ahead
// of need has its own.
#pragma once
#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/frame/dot_sprites.hpp"

namespace pitamaru::map {

// How far the outline of a name reaches outside its letters, in logical pixels.
inline constexpr double LABEL_OUTLINE = 2;

// Coverage images of a letter or a name: `fill` of the letters, `halo` of the letters widened by
// the outline (never less than fill), 8 bits each, w × h pixels with the top-left at (ox, oy).
struct Coverage {
    int ox = 0, oy = 0, w = 0, h = 0;
    std::vector<std::uint8_t> fill, halo;
};

// A name laid out: each letter (glyph and quarter-pixel phase) at its whole-pixel pen offset from
// the text's top-left, and the ink box of the letters relative to that point (outline excluded).
struct NameLayout {
    struct Letter {
        std::uint32_t glyph;
        int phase;  // 0..3 quarters of a pixel
        int x;
    };
    std::vector<Letter> letters;
    QRectF ink;
};

class Letters {
public:
    // The label font (as QFont::toString gives it, so that a worker thread can make its own) at a
    // device pixel ratio. With `hand_over`, the letter images made are also kept for
    // take_new_images().
    Letters(const QString& font, double scale, bool hand_over = false);

    // Lays `name` out; false when the font lacks one of its letters.
    bool layout(const QString& name, NameLayout& out);
    // Rasterises the letters of a name laid out here that have no image yet.
    void rasterise(const NameLayout& layout);
    // The image of a name laid out here (or by another Letters of the same font and scale whose
    // letter images were handed over with adopt()).
    Coverage compose(const NameLayout& layout);
    // Measures and rasterises a name through the toolkit's text path, which falls back to other
    // fonts for letters this one lacks: the ink box and the image relative to the text's top-left.
    Coverage by_path(const QString& name, QRectF& ink) const;

    using Key = std::uint64_t;  // glyph × 4 + phase
    using Image = std::shared_ptr<const Coverage>;
    // The letter images made since the last call, for another Letters of the same font and scale.
    std::vector<std::pair<Key, Image>> take_new_images();
    // Takes over letter images made by another Letters of the same font and scale.
    void adopt(std::vector<std::pair<Key, Image>>& images);
    // The same for the letters' bounds, which is all that laying a name out takes.
    std::vector<std::pair<std::uint32_t, QRectF>> take_new_boxes();
    void adopt(std::vector<std::pair<std::uint32_t, QRectF>>& boxes);

private:
    const Coverage& _image(std::uint32_t glyph, int phase);
    // A letter's outline at the pen position on the baseline, and its bounds.
    const QPainterPath& _path(std::uint32_t glyph);
    const QRectF& _box(std::uint32_t glyph);

    QFont font_;
    QRawFont raw_;
    double scale_;
    bool hand_over_;
    double ascent_;  // of the text's top-left to its baseline, in device pixels
    double reach_;   // of the outline, in device pixels
    std::unordered_map<std::uint32_t, QPainterPath> paths_;
    std::unordered_map<std::uint32_t, QRectF> boxes_;  // also of letters whose outline another Letters made
    std::vector<std::pair<std::uint32_t, QRectF>> new_boxes_;
    std::unordered_map<Key, Image> images_;
    std::vector<std::pair<Key, Image>> new_images_;
};

// A name's image in one label colour, ready to be blended as it is: the outline in the
// background colour, the letters over it, premultiplied.
Sprite colour_name(const Coverage& name, QRgb color);

}  // namespace pitamaru::map
