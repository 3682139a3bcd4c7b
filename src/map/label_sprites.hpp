// Station names measured and rasterised once (outlined in the background colour) and reused in
// every frame: drawing outlined text is the most expensive thing on a dense map.
#pragma once
#include <QFont>
#include <QRgb>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "map/dot_sprites.hpp"
#include "map/label_placement.hpp"

namespace pitamaru::map {

// How far the outline of a name reaches outside its letters, in logical pixels.
inline constexpr double LABEL_OUTLINE = 2;

class LabelSprites {
public:
    explicit LabelSprites(const QFont& font);

    // The device pixel ratio the names are measured and drawn at: the font, the outline and the
    // box margins are multiplied by it. A change forgets every name measured so far.
    void set_scale(double scale);

    // The box of `name` drawn with its top-left (ascender line) at (tx, ty): the ink of its
    // letters without the outline, widened by 2 pixels left and right and 1 above and below.
    Box box(std::int64_t id, const std::string& name, double tx, double ty);
    // Draws the name outlined in the background colour (reaching LABEL_OUTLINE pixels outside
    // its letters) and filled with `color`.
    void draw(QImage& frame, std::int64_t id, const std::string& name, QRgb color, double tx, double ty);

private:
    struct Entry {
        bool measured = false;
        std::string name;
        Box box{};  // relative to the text position
        std::array<std::unique_ptr<Sprite>, 3> sprites;
        std::array<QRgb, 3> colors{};
    };
    Entry& _entry(std::int64_t id, const std::string& name);

    QFont font_;
    double ascent_;
    double scale_ = 1.0;
    std::unordered_map<std::int64_t, Entry> entries_;
};

}  // namespace pitamaru::map
