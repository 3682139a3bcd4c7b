// Reading and filling the land outline.
#include "map/land/land_layer.hpp"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/world.hpp"
#include "map/frame/palette.hpp"

namespace pitamaru::map {

namespace {

constexpr std::string_view MAGIC = "PTLAND1\n";
constexpr double MIN_STEP = 2.5;  // device pixels between the points of a ring drawn
// Below this zoom the coarse points serve, MIN_STEP apart at this zoom.
constexpr double COARSE_BELOW = 7.0;

// Little-endian fields in order; LandError past the end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    T take() {
        if (bytes_.size() - at_ < sizeof(T)) throw LandError("陸地の形のファイルが途中で切れているぬん");
        unsigned char b[sizeof(T)];
        std::memcpy(b, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        std::uint64_t v = 0;
        for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
        T out;
        if constexpr (sizeof(T) == 8) {
            std::memcpy(&out, &v, 8);
        } else {
            out = static_cast<T>(v);
        }
        return out;
    }
    size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    size_t at_ = MAGIC.size();
};

}  // namespace

std::vector<LandRing> read_land(std::string_view bytes) {
    if (!bytes.starts_with(MAGIC)) throw LandError("陸地の形のファイルではないぬん");
    Reader r(bytes);
    const double lon0 = r.take<double>(), lat0 = r.take<double>(), lon1 = r.take<double>(), lat1 = r.take<double>();
    const bool box_ok = lon0 >= -180 && lon0 < lon1 && lon1 <= 180 && lat0 >= -85 && lat0 < lat1 && lat1 <= 85;
    if (!box_ok) throw LandError("陸地の形のファイルの範囲がおかしいぬん");
    const auto rings = r.take<std::uint32_t>();
    std::vector<LandRing> out;
    for (std::uint32_t i = 0; i < rings; ++i) {
        const auto n = r.take<std::uint32_t>();
        if (n > r.left() / 4) throw LandError("陸地の形のファイルが途中で切れているぬん");
        LandRing ring;
        ring.points.reserve(n);
        ring.box = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
        for (std::uint32_t k = 0; k < n; ++k) {
            const double lon = lon0 + r.take<std::uint16_t>() / 65535.0 * (lon1 - lon0);
            const double lat = lat0 + r.take<std::uint16_t>() / 65535.0 * (lat1 - lat0);
            const auto [x, y] = core::lonlat_to_world(lat, lon);
            ring.points.emplace_back(x, y);
            ring.box = {std::min(ring.box.min_x, x), std::min(ring.box.min_y, y), std::max(ring.box.max_x, x),
                        std::max(ring.box.max_y, y)};
        }
        if (n < 3) continue;
        const double step = MIN_STEP / (256.0 * std::exp2(COARSE_BELOW));
        QPointF last(1e9, 1e9);
        for (const QPointF& p : ring.points) {
            if (std::abs(p.x() - last.x()) + std::abs(p.y() - last.y()) < step) continue;
            ring.coarse.push_back(p);
            last = p;
        }
        out.push_back(std::move(ring));
    }
    return out;
}

const std::vector<LandRing>& bundled_land() {
    static const std::vector<LandRing> land = [] {
        QFile file(QStringLiteral(":/map/japan_land.bin"));
        if (!file.open(QIODevice::ReadOnly)) return std::vector<LandRing>{};
        const QByteArray bytes = file.readAll();
        try {
            return read_land(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        } catch (const LandError&) {
            return std::vector<LandRing>{};  // the map without land, as before it was bundled
        }
    }();
    return land;
}

int _draw_land(QImage& frame, const View& view, int row0, int row1, const std::vector<LandRing>& land) {
    const double wp = view._wp();
    const double left = view.cx - view.w / 2.0 / wp, right = view.cx + view.w / 2.0 / wp;
    const double top = view.cy - view.h / 2.0 / wp, bottom = view.cy + view.h / 2.0 / wp;
    // Every ring in one path, filled even-odd: a lake cut out of its island stays water.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    int drawn = 0;
    QPolygonF poly;
    for (const LandRing& ring : land) {
        if (ring.box.max_x < left || ring.box.min_x > right || ring.box.max_y < top || ring.box.min_y > bottom)
            continue;
        if ((ring.box.max_x - ring.box.min_x) * wp < MIN_STEP && (ring.box.max_y - ring.box.min_y) * wp < MIN_STEP)
            continue;  // an islet smaller than a pixel or so
        // The outline holds the detail of a close view; zoomed out, points closer than a pixel
        // to the last one kept add edges and nothing to see.
        poly.clear();
        QPointF last(-1e9, -1e9);
        for (const QPointF& w : view.zoom < COARSE_BELOW ? ring.coarse : ring.points) {
            const QPointF s(view.screen_x(w.x(), wp), view.screen_y(w.y(), wp));
            if (std::abs(s.x() - last.x()) + std::abs(s.y() - last.y()) < MIN_STEP) continue;
            poly.append(s);
            last = s;
        }
        if (poly.size() < 3) continue;
        path.addPolygon(poly);
        path.closeSubpath();
        ++drawn;
    }
    if (drawn == 0) return 0;
    if (row1 < 0) row1 = frame.height();
    if (row0 >= row1) return drawn;
    // Without antialiasing: the land's colour is close to the background, so its edge shows no
    // steps, and an antialiased fill costs several times as much.
    QPainter p(&frame);
    p.setClipRect(0, row0, frame.width(), row1 - row0);
    p.fillPath(path, QColor::fromRgb(C_LAND));
    return drawn;
}

}  // namespace pitamaru::map
