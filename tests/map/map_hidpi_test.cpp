// The map on a 150 % screen (QT_SCALE_FACTOR=1.5, set before the application starts): the frame
// has the device's pixels, and the picture is that of a 100 % screen, only sharper. The world, the
// dots, the names with their outline and boxes, the legend and the pick distance all grow by 1.5.
#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/world.hpp"
#include "label_pixels.hpp"
#include "map/view/map_view.hpp"
#include "map/frame/palette.hpp"
#include "map/frame/renderer.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

// Before main, so before the test environment makes the application.
[[maybe_unused]] const bool screen_at_150 = [] {
    qputenv("QT_SCALE_FACTOR", "1.5");
    return true;
}();

using store::StationId;

constexpr int W = 400;  // logical pixels: 600 × 450 device pixels
constexpr int H = 300;
constexpr double DPR = 1.5;

struct Place {
    StationId id;
    double lat, lon;
    std::string name = "";
};

class HiDpiTest : public ::testing::Test {
protected:
    // A shown W × H canvas at `zoom` with station `centre` at the middle of the frame.
    void open(const std::vector<Place>& places, double zoom, StationId centre) {
        core::Json list = core::Json::array();
        for (const auto& p : places)
            list.push_back({{"id", p.id}, {"name", p.name.empty() ? "駅" + std::to_string(p.id) : p.name},
                            {"lat", p.lat}, {"lon", p.lon}, {"pref", "東京都"}, {"closed", 0}, {"attr", ""}});
        core::write_file_atomic(dir / "stations.json", core::dump_json({{"stations", list}}, core::JSON_SPACED));
        store = std::make_unique<store::Store>(core::Paths::in(dir.path()));
        store->open();
        view = std::make_unique<MapView>(
            nullptr, *store, [this](const store::Station& s, bool) { picks.push_back(s.id); });
        view->layers.land = {};  // the places are inland; the tests read the bare background around them
        view->resize(W, H);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_DOUBLE_EQ(view->devicePixelRatioF(), DPR) << "QT_SCALE_FACTOR did not reach the canvas";
        view->zoom = zoom;
        view->cx = store->by_id.at(centre)->wx;
        view->cy = store->by_id.at(centre)->wy;
        render();
    }

    void render() {
        view->schedule();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->pending(); }, 10000));
        ASSERT_EQ(view->frame().size(), QSize(600, 450));
    }

    // The same view drawn on a 100 % screen.
    QImage at_100(FrameStats* stats = nullptr) {
        View v;
        v.zoom = view->zoom;
        v.cx = view->cx;
        v.cy = view->cy;
        v.w = W;
        v.h = H;
        QImage img;
        const FrameStats st = reference.render(img, *store, v, DisplayOptions{});
        if (stats) *stats = st;
        return img;
    }

    QRgb pixel(double x, double y) const {
        return view->frame().pixel(static_cast<int>(x), static_cast<int>(y)) | 0xFF000000;
    }

    test::TempDir dir;
    std::unique_ptr<store::Store> store;
    std::unique_ptr<MapView> view;
    std::vector<StationId> picks;
    Renderer reference;
};

// A place `dx`, `dy` logical pixels from (lat, lon) at `zoom` on a 100 % screen.
std::pair<double, double> beside(double lat, double lon, double zoom, double dx, double dy) {
    const auto [wx, wy] = core::lonlat_to_world(lat, lon);
    const double wp = 256.0 * std::exp2(zoom);
    return core::world_to_lonlat(wx + dx / wp, wy + dy / wp);
}

TEST_F(HiDpiTest, TheWorldAndTheDotsGrowByTheScale) {
    // zoom 9: no names in the way; off the grid lines
    const auto [lat2, lon2] = beside(35.2, 139.2, 9, 40, 30);
    open({{1, 35.2, 139.2}, {2, lat2, lon2}}, 9, 1);
    // radius 4.4 and glow 2 on a 100 % screen: 6.6 and 3 device pixels here
    EXPECT_EQ(pixel(300, 225), C_UNVISITED_HI);
    EXPECT_EQ(pixel(300 + 5.5, 225), C_UNVISITED_HI);
    EXPECT_EQ(pixel(300 + 8, 225), C_UNVISITED_HI_GLOW);
    EXPECT_EQ(pixel(300 + 11, 225), C_BG);
    // 40 and 30 logical pixels away: 60 and 45 device pixels
    EXPECT_EQ(pixel(300 + 60, 225 + 45), C_UNVISITED_HI);
    EXPECT_EQ(pixel(300 + 40, 225 + 30), C_BG);
}

TEST_F(HiDpiTest, TheLegendGrowsByTheScale) {
    open({{1, 35.0, 139.0}, {2, 35.01, 139.01}}, 12, 1);
    // the 150 × 56 box 10 pixels from the left and bottom edges, and its first row's dot of radius 5
    EXPECT_EQ(pixel((10 + 150 - 2) * DPR, 450 - (10 + 3) * DPR), C_LEGEND_FILL);
    EXPECT_EQ(pixel((10 + 2) * DPR, 450 - (10 + 56 - 2) * DPR), C_LEGEND_FILL);
    EXPECT_EQ(pixel((10 + 150 + 2) * DPR, 450 - (10 + 3) * DPR), C_BG);
    const double row0 = 450 - (10 + 56 - 17) * DPR;
    EXPECT_EQ(pixel((10 + 16 + 4) * DPR, row0), C_UNVISITED_HI);
}

TEST_F(HiDpiTest, ThePickDistanceGrowsByTheScale) {
    open({{1, 35.0, 139.0}}, 12, 1);
    // 16 logical pixels are 24 canvas pixels
    EXPECT_EQ(view->nearest(300 + 23.9, 225), store->by_id.at(1));
    EXPECT_EQ(view->nearest(300 + 24, 225), nullptr);
    // a click 13 logical pixels away (19.5 canvas pixels) picks the station, one 17 away does not
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(W / 2 + 17, H / 2));
    EXPECT_TRUE(picks.empty());
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(W / 2 + 13, H / 2));
    EXPECT_EQ(picks, std::vector<StationId>{1});
}

TEST_F(HiDpiTest, NamesAndTheirOutlineGrowByTheScale) {
    open({{1, 35.0, 139.0, "東京駅前"}}, 14, 1);
    ASSERT_EQ(view->frame_stats().labels, 1);
    const QImage small = at_100();
    const auto [top1, bottom1] = test_pixels::ink_rows(small, QRect(W / 2 + 7, H / 2 - 20, 80, 40));
    const auto [top, bottom] = test_pixels::ink_rows(view->frame(), QRect(300 + 10, 225 - 30, 120, 60));
    ASSERT_GE(top1, 0);
    ASSERT_GE(top, 0);
    const double ratio = double(bottom - top + 1) / double(bottom1 - top1 + 1);
    EXPECT_GT(ratio, 1.3);
    EXPECT_LT(ratio, 1.7);

    // The outline reaches 2 logical pixels outside the letters, 3 device pixels.
    view->layers.tiles = [](QImage& f, const View&) {
        f.fill(0xFFFF0000);
        return 1;
    };
    render();
    const auto [letters, gaps] = test_pixels::outline_gaps(view->frame(), QRect(300 + 10, 225 - 30, 120, 60), 3);
    EXPECT_GT(letters, 20);
    EXPECT_EQ(gaps, 0) << letters << " letter pixels";
}

TEST_F(HiDpiTest, TrackLinesGrowByTheScale) {
    open({{1, 35.2, 139.2}}, 9, 1);
    // A layer drawing a 3-pixel line 40 pixels right of the station, in the pixels of the view it
    // is given: on this screen the line is 60 device pixels away and 4.5 wide.
    view->layers.tracks = [this](QPainter& p, const View& v) {
        const double x = v.screen_x(store->by_id.at(1)->wx, v._wp()) + 40;
        p.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QLineF(x, 0, x, v.h));
    };
    render();
    const int y = 100;
    EXPECT_EQ(pixel(300 + 60, y), 0xFFFF0000u);
    EXPECT_EQ(pixel(300 + 60 - 1.9, y), 0xFFFF0000u);
    EXPECT_EQ(pixel(300 + 60 + 1.9, y), 0xFFFF0000u);
    EXPECT_EQ(pixel(300 + 60 - 3.5, y), C_BG);
    EXPECT_EQ(pixel(300 + 60 + 3.5, y), C_BG);
    EXPECT_EQ(pixel(300 + 40, y), C_BG);
}

TEST_F(HiDpiTest, TheSameNamesArePlacedAsAt100Percent) {
    // A crowd of stations with names of different lengths around the centre.
    std::vector<Place> places;
    const char* names[] = {"東京", "神田", "秋葉原", "御茶ノ水", "新日本橋", "大手町", "二重橋前", "日比谷"};
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (StationId id = 1; id <= 60; ++id) {
        const auto [lat, lon] = beside(35.0, 139.0, 13, (next() - 0.5) * 360, (next() - 0.5) * 260);
        places.push_back({id, lat, lon, names[id % 8]});
    }
    places[0].lat = 35.0;
    places[0].lon = 139.0;
    open(places, 13, 1);
    FrameStats small;
    at_100(&small);
    ASSERT_GT(small.labels, 5);
    ASSERT_LT(small.labels, 55);  // crowded: names are left out
    EXPECT_EQ(view->frame_stats().labels, small.labels);
}

TEST_F(HiDpiTest, ThePictureIsThatOfA100PercentScreen) {
    std::vector<Place> places;
    for (StationId id = 1; id <= 30; ++id) {
        const auto [lat, lon] = beside(35.0, 139.0, 12, (id % 6) * 55.0 - 140, (id / 6) * 50.0 - 110);
        places.push_back({id, lat, lon, id % 2 ? "東京" : "新宿"});
    }
    places[0].lat = 35.0;
    places[0].lon = 139.0;
    open(places, 12, 1);
    const QImage small = at_100();
    const QImage shrunk = view->frame().scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double diff = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb a = small.pixel(x, y), b = shrunk.pixel(x, y);
            diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    diff /= 3.0 * W * H;
    // about 2 from the rasterisation of text and lines at the two sizes; 11 with the world and
    // every size left at their 100 % pixels
    EXPECT_LT(diff, 4.0) << "mean difference per channel";
}

}  // namespace
}  // namespace pitamaru::map
