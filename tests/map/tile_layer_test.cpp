// The background tile layer against a real loopback tile server: which tiles are asked for, what
// is stored and counted as failed, the memory cache, toning and the pixels pasted into a frame.
#include "map/tile_layer.hpp"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>

#include "core/atomic_file.hpp"
#include "map/palette.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using namespace std::chrono_literals;

// Encodes the picture through a buffer that writes into `bytes` in memory, so the tests can serve
// a tile or put it in the cache without a file of their own.
std::string png_bytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The picture is RGB32, so the alpha of `colour` has no effect. The tests that only need a tile to
// exist pass a smaller size to save work.
std::string png(QRgb colour, int size = 256) {
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(colour);
    return png_bytes(img);
}

// A black PNG of one bit per pixel whose header says w × h: a few kilobytes even for a huge
// picture, with every checksum right, so that nothing but its size can refuse it.
std::string bilevel_png(std::uint32_t w, std::uint32_t h) {
    // PNG stores its lengths, sizes and checksums with the high byte first. The shift starts at 24
    // for i = 0, so 256 becomes the bytes 0, 0, 1, 0.
    const auto big_endian = [](std::size_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
        return s;
    };
    // The CRC-32 that PNG puts after each chunk, worked out bit by bit. `0u - (c & 1u)` is all
    // ones when the low bit is set and zero otherwise, so the polynomial is mixed in exactly for
    // the bits that are set.
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t c = 0xFFFFFFFF;
        for (const unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        // The register starts as all ones and is inverted at the end; a decoder does the same, and
        // without either step it would refuse the chunk.
        return ~c;
    };
    // The two fields cover different spans: the length counts the data alone, while the checksum
    // runs over the type and the data together.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return big_endian(data.size()) + body + big_endian(crc32(body));
    };
    std::string rows;
    // The width is rounded up to whole bytes: 5000 pixels need 625 bytes, so a row is 626 with its
    // filter byte. All zeros means no filter and black pixels, which is why even 5000 such rows
    // compress to very little.
    const std::string row(1 + (w + 7) / 8, '\0');  // filter byte, then the bits
    for (std::uint32_t y = 0; y < h; ++y) rows += row;
    // qCompress gives the zlib stream a PNG wants, after four bytes of length of its own.
    const std::string idat = qCompress(QByteArray::fromStdString(rows)).sliced(4).toStdString();
    // The header's last five bytes are bit depth 1, greyscale, and the standard compression,
    // filter and no interlacing. Their count is passed explicitly because a string built from the
    // bare literal would end at the first zero.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", big_endian(w) + big_endian(h) + std::string("\x01\0\0\0\0", 5)) +
           chunk("IDAT", idat) + chunk("IEND", "");
}

// Each pixel different, so that a shifted or scaled paste shows.
QImage pattern(int size = 256) {
    // Red holds the column and green the row, so no two pixels share a colour up to a side of 256;
    // beyond that the values wrap around.
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) img.setPixel(x, y, qRgb(x, y, (x * 7 + y * 3) & 255));
    return img;
}

// Runs one pixel through the layer's own toning, so that the drawing tests follow it when it
// changes. The exact output values are pinned in the Tone tests instead.
QRgb toned(QRgb colour) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(colour);
    return TileLayer::_tone(one).pixel(0, 0);
}

// Has to match the address pattern of the layer, zoom then column then row. If the two drift
// apart, the routes no longer answer and the request counts stay at zero.
std::string tile_path(int z, int x, int y) {
    return "/xyz/pale/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".png";
}

// The view at `zoom` whose top-left corner of tile (z, tx, ty) falls on screen point (sx, sy).
View view_with_tile_at(double zoom, int z, int tx, int ty, double sx, double sy, int w, int h) {
    // `zoom` and `z` are separate so that a tile can be shown scaled, as past level 16. The zoom
    // has to be set before `_wp()` is called, since the width of the world in pixels depends on
    // it.
    View v;
    v.zoom = zoom;
    v.w = w;
    v.h = h;
    // The world is 1 wide and `n` tiles across, so `tx / n` is the tile's west edge; the rest
    // moves the centre by the distance from the wanted point to the middle of the screen. For tile
    // 113 of level 7 at x = 10 on a 300 pixel view: 113 / 128 + 140 / 32768 = 0.8871.
    const double n = std::ldexp(1.0, z), wp = v._wp();
    v.cx = tx / n + (w / 2.0 - sx) / wp;
    v.cy = ty / n + (h / 2.0 - sy) / wp;
    return v;
}

// Filled with the background colour, so that a pixel no tile was pasted on can be told from a
// toned one, as long as the tile is not white: white tones to a dark colour too.
QImage blank_frame(int w, int h) {
    QImage frame(w, h, QImage::Format_RGB32);
    frame.fill(C_BG);
    return frame;
}

// Gives each test its own cache directory, loopback server and layer. A test puts tiles on the
// server with `serve` or straight on disk with `cache`, asks the layer for them, calls
// `wait_idle`, and then looks at the files, the counters and the server's list of requests.
class TileLayerTest : public ::testing::Test {
protected:
    net::CurlHttpClient http;  // declared first, so that it outlives the layer
    test::TempDir tmp;
    HttpServer server;
    // This initialiser calls `fresh_layer`, which reads the three members above, so the layer must
    // stay declared after them. Being last, it is also destroyed first, while the server and the
    // client still exist.
    std::unique_ptr<TileLayer> layer = fresh_layer();

    // Lets downloads that a test left running come to an end before the members are destroyed, and
    // fails the test when they do not.
    void TearDown() override { wait_idle(); }

    // A new layer over the same directory and server: the files on disk stay, while the memory
    // cache, the failure count and the record of tiles already asked for start afresh. That is how
    // the tests play a later run of the program.
    std::unique_ptr<TileLayer> fresh_layer() {
        return std::make_unique<TileLayer>(tmp / "tiles", server.base_url(), &http);
    }

    // Waits until every worker has ended (or gives up after ten seconds).
    void wait_idle() {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (layer && layer->downloading() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        // A fatal assertion in a helper leaves only the helper: the test that called it goes on
        // with its next line, though it is marked as failed.
        ASSERT_FALSE(layer && layer->downloading()) << "downloads did not end";
    }

    void serve(int z, int x, int y, HttpServer::Reply reply) { server.route(tile_path(z, x, y), std::move(reply)); }
    // Writes the file behind the layer's back, at the path the layer itself would use, so it can
    // hold damaged bytes as well. The stream is a temporary, closed at the end of the statement,
    // so the next `get` finds the whole file. A copy already in memory is not touched.
    void cache(int z, int x, int y, const std::string& bytes) {
        const fs::path p = layer->_path(z, x, y);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The list is kept in a local so that both iterators belong to the same one, even while
    // workers add requests.
    int requests_for(int z, int x, int y) const {
        const auto all = server.requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const auto& r) { return r.path == tile_path(z, x, y); }));
    }
    // A set, because workers running side by side reach the server in no fixed order.
    std::set<std::string> requested_paths() const {
        std::set<std::string> paths;
        for (const auto& r : server.requests()) paths.insert(r.path);
        return paths;
    }
};

// A missing, blank or non-text setting, or settings that are not an object, fall back to the
// built-in server instead of raising an error. Spaces around the address are cut off, but a slash
// at its end stays; the layer deals with that one.
TEST(TileUrl, TakesTheSettingOrTheBuiltInServer) {
    const struct {
        const char* settings;
        const char* url;
    } cases[] = {
        {R"({})", "https://cyberjapandata.gsi.go.jp"},
        {R"({"tile_url": "http://127.0.0.1:8080/"})", "http://127.0.0.1:8080/"},
        {R"({"tile_url": " file:///srv/tiles "})", "file:///srv/tiles"},
        {R"({"tile_url": "  "})", "https://cyberjapandata.gsi.go.jp"},
        {R"({"tile_url": 5})", "https://cyberjapandata.gsi.go.jp"},
        {R"([])", "https://cyberjapandata.gsi.go.jp"},
    };
    for (const auto& c : cases) EXPECT_EQ(tile_url(core::Json::parse(c.settings)), c.url) << c.settings;
}

// A base address with and without the final slash must give the same pattern, or the path would
// hold a double slash. Neither layer has a client, which is what makes `available` false.
TEST(TileUrl, AddressAndCacheFileOfOneTile) {
    const TileLayer slash("/data/tiles", "http://127.0.0.1:1/", nullptr);
    const TileLayer bare("/data/tiles", "http://127.0.0.1:1", nullptr);
    EXPECT_EQ(slash.URL, "http://127.0.0.1:1/xyz/pale/{z}/{x}/{y}.png");
    EXPECT_EQ(bare.URL, slash.URL);
    EXPECT_EQ(slash._url(9, 454, 201), "http://127.0.0.1:1/xyz/pale/9/454/201.png");
    EXPECT_EQ(slash._path(9, 454, 201), fs::path("/data/tiles/9/454/201.png"));
    EXPECT_FALSE(slash.available());
}

// The expected colours lie on a straight line between ink and paper, placed by the rounded luma,
// with fractions dropped. Pure red has luma 76, so its blue channel is 148 − 125 × 76 / 255 =
// 110.7, which is stored as 110.
TEST(Tone, TurnsPaperDarkAndInkLight) {
    const struct {
        QRgb in;  // ARGB, not premultiplied
        QRgb out;
    } cases[] = {
        {qRgb(255, 255, 255), qRgb(13, 17, 23)},      // paper: the background
        {qRgb(0, 0, 0), qRgb(92, 116, 148)},          // ink: the light end
        {qRgb(0, 1, 0), qRgb(91, 115, 147)},          // luma 0.587 rounds up to 1
        {qRgb(255, 0, 0), qRgb(68, 86, 110)},         // luma 76.2
        {qRgb(128, 128, 128), qRgb(52, 66, 85)},
        {qRgb(10, 200, 30), qRgb(53, 67, 87)},        // luma 123.8
        {qRgba(255, 255, 255, 0), qRgb(13, 17, 23)},  // transparency is dropped, not blended
        {qRgba(0, 0, 0, 0), qRgb(92, 116, 148)},
    };
    // One pixel for each case. The format must not be the premultiplied one: there a fully
    // transparent white and a fully transparent black would both be stored as zero, and the last
    // two cases could not differ.
    QImage in(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < in.width(); ++i) in.setPixel(i, 0, cases[i].in);
    const QImage out = TileLayer::_tone(in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out.format(), QImage::Format_RGB32);
    for (int i = 0; i < in.width(); ++i) EXPECT_EQ(out.pixel(i, 0), cases[i].out) << "case " << i;
}

// The colours must be looked up before toning. Taken as grey values, the indices 0 and 1 would
// both come out as ink. The table is set before the pixels because an index has to exist in it.
TEST(Tone, ExpandsPalettes) {
    QImage in(2, 1, QImage::Format_Indexed8);
    in.setColorTable({qRgb(255, 0, 0), qRgb(255, 255, 255)});
    in.setPixel(0, 0, 0);
    in.setPixel(1, 0, 1);
    const QImage out = TileLayer::_tone(in);
    EXPECT_EQ(out.pixel(0, 0), qRgb(68, 86, 110));
    EXPECT_EQ(out.pixel(1, 0), qRgb(13, 17, 23));
}

// The halves show the rounding: 4.5 goes down to 4 and 5.5 up to 6, the even neighbour each time.
// Zoom 1.0 is raised to level 2 and 17.2 lowered to 16, the ends of the range.
TEST_F(TileLayerTest, LevelIsTheZoomRoundedHalfToEvenWithinTheRange) {
    const struct {
        double zoom;
        int level;
    } cases[] = {{4.5, 4}, {5.5, 6}, {7.0, 7}, {6.49, 6}, {1.0, 2}, {17.2, 16}};
    for (const auto& c : cases) {
        layer = fresh_layer();
        // The server's list goes on growing through the cases, so each one looks only at the
        // requests that came after this count.
        const size_t before = server.requests().size();
        View v;
        v.zoom = c.zoom;
        std::tie(v.cx, v.cy) = core::lonlat_to_world(35.681, 139.767);
        v.w = v.h = 300;
        QImage frame = blank_frame(300, 300);
        EXPECT_EQ(layer->_draw_tiles(frame, v), 0);
        wait_idle();
        const auto all = server.requests();
        // Without this check a layer that asked for nothing would pass, since the loop below would
        // have no request to look at.
        ASSERT_GT(all.size(), before) << c.zoom;
        for (size_t i = before; i < all.size(); ++i)
            EXPECT_EQ(std::stoi(all[i].path.substr(std::string_view("/xyz/pale/").size())), c.level)
                << c.zoom << ": " << all[i].path;
    }
}

// The tile covers columns 10 to 265 and rows 20 to 275, so the four background checks sit one
// pixel outside each side. The sampled pixels include all four corners, where a paste that is
// shifted or scaled by one would show first.
TEST_F(TileLayerTest, WholeZoomPastesTilesUnscaledAtTheirPlace) {
    const QImage tile = pattern();
    cache(7, 113, 50, png_bytes(tile));
    const View v = view_with_tile_at(7.0, 7, 113, 50, 10, 20, 300, 300);
    QImage frame = blank_frame(300, 300);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 1);

    const QImage want = TileLayer::_tone(tile);
    for (const auto& [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {17, 200}, {128, 3}})
        EXPECT_EQ(frame.pixel(10 + x, 20 + y), want.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(frame.pixel(9, 20), C_BG);
    EXPECT_EQ(frame.pixel(266, 20), C_BG);
    EXPECT_EQ(frame.pixel(10, 19), C_BG);
    EXPECT_EQ(frame.pixel(10, 276), C_BG);
    EXPECT_EQ(layer->get(7, 113, 50)->width(), 256);
}

TEST_F(TileLayerTest, FractionalZoomScalesUpAndLaterNeighboursWin) {
    // At 7.3 a tile is 315.2 pixels: pasted 316 wide, so neighbours overlap by one pixel.
    const QRgb a = qRgb(250, 250, 250), east = qRgb(0, 0, 0), south = qRgb(128, 128, 128);
    cache(7, 113, 50, png(a));
    cache(7, 114, 50, png(east));
    cache(7, 113, 51, png(south));
    // The tile starts at 5 and is 316 wide, so its last column is 320, the same one on which its
    // eastern neighbour starts. Rows work alike, and drawing west to east and north to south
    // decides who owns the shared line.
    const View v = view_with_tile_at(7.3, 7, 113, 50, 5, 5, 700, 700);
    QImage frame = blank_frame(700, 700);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 3);

    const double size = 256 * std::exp2(0.3);
    const int next = static_cast<int>(std::lround(5 + size));  // where the neighbours start
    // Pins the arithmetic, 5 + 315.17 rounded to 320, so that a slip in the test's own numbers is
    // not mistaken for a wrong paste.
    ASSERT_EQ(next, 320);
    EXPECT_EQ(frame.pixel(4, 100), C_BG);
    EXPECT_EQ(frame.pixel(5, 100), toned(a));
    EXPECT_EQ(frame.pixel(next - 1, 100), toned(a));
    EXPECT_EQ(frame.pixel(next, 100), toned(east));  // the overlapping column: east wins
    EXPECT_EQ(frame.pixel(100, next - 1), toned(a));
    EXPECT_EQ(frame.pixel(100, next), toned(south));  // the overlapping row: south wins
    EXPECT_EQ(frame.pixel(100, 5 + 316 + 316), C_BG);  // (113, 52) is missing
    EXPECT_EQ(layer->get(7, 113, 50)->width(), 256);    // memory keeps the tile unscaled
}

TEST_F(TileLayerTest, TilesOutsideTheWorldAreSkipped) {
    // Level 2 (4 × 4 tiles of 256 pixels at zoom 2) all on disk.
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) cache(2, x, y, png(qRgb(0, 0, 0)));
    // The count includes a tile that only touches the frame's edge. With the centre at 0 the world
    // starts at screen column 512, so tile column 2 starts at 1024, just past the last pixel, and
    // still counts: 3 columns × 2 rows = 6.
    const struct {
        double cx, cy;
        int drawn;
        int bg_x;  // a column that lies outside the world
    } cases[] = {
        {0.0, 0.5, 6, 100},  // western edge in the middle: columns −2, −1 skipped; 0..2 × rows 1..2
        {1.0, 0.5, 4, 900},  // eastern edge: columns 2, 3 only
    };
    for (const auto& c : cases) {
        View v;
        v.zoom = 2;
        v.cx = c.cx;
        v.cy = c.cy;
        v.w = 1024;
        v.h = 256;
        QImage frame = blank_frame(v.w, v.h);
        EXPECT_EQ(layer->_draw_tiles(frame, v), c.drawn) << c.cx;
        EXPECT_EQ(frame.pixel(c.bg_x, 128), C_BG) << c.cx;
        // The mirrored column lies inside the world in both cases: 923 is right of the western
        // edge at 512, and 123 is left of the eastern edge at 512.
        EXPECT_EQ(frame.pixel(1023 - c.bg_x, 128), toned(qRgb(0, 0, 0))) << c.cx;
    }
    // Above the north edge: row −1 is skipped.
    View north;
    // The top of the world falls on screen row 128, so row 100 of the frame stays background while
    // the four tiles of row 0 are drawn below it.
    north.zoom = 2;
    north.cx = 0.5;
    north.cy = 0.0;
    north.w = 1024;
    north.h = 256;
    QImage frame = blank_frame(1024, 256);
    EXPECT_EQ(layer->_draw_tiles(frame, north), 4);
    EXPECT_EQ(frame.pixel(500, 100), C_BG);
    wait_idle();
    // Tiles inside the world were all on disk, so a request here could only be for a position
    // outside it.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TileLayerTest, StoresADownloadedTileAndRaisesTheArrivalFlag) {
    const std::string body = png(qRgb(0, 0, 0));
    serve(9, 454, 201, {.status = 200, .body = body});
    EXPECT_FALSE(layer->get(9, 454, 201));
    wait_idle();
    EXPECT_EQ(core::read_file(layer->_path(9, 454, 201)), body);  // untoned, as sent
    // Exactly one entry: no partly written or temporary file is left beside the tile.
    EXPECT_EQ(std::distance(fs::directory_iterator(layer->_path(9, 454, 201).parent_path()), {}), 1);
    // Reading the flag also lowers it, so one arrival leads to one redraw.
    EXPECT_TRUE(layer->take_arrivals());
    EXPECT_FALSE(layer->take_arrivals());
    ASSERT_TRUE(layer->get(9, 454, 201));
    EXPECT_EQ(layer->get(9, 454, 201)->pixel(0, 0), qRgb(92, 116, 148));

    const auto reqs = server.requests();
    // The later calls to `get` found the stored tile and sent nothing.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].headers.at("user-agent"), "pitalog/0.1 (personal hobby tool)");
    EXPECT_EQ(layer->failures(), 0);
}

// An answer that says there is no tile does not count as a failure; a server error, a broken
// transfer or an oversized body does. In both groups nothing is stored and the layer does not ask
// for that tile a second time.
TEST_F(TileLayerTest, AnswersOtherThanATileAreDroppedAndNotAskedAgain) {
    const std::string body = png(qRgb(0, 0, 0));
    const struct {
        const char* what;
        HttpServer::Reply reply;
        int failures;
    } cases[] = {
        {"404", {.status = 404, .body = "no tile here"}, 0},
        {"200 not PNG", {.status = 200, .body = "<html>maintenance</html>"}, 0},
        {"302 without a target", {.status = 302, .body = ""}, 0},
        {"500", {.status = 500, .body = "oops"}, 1},
        {"503", {.status = 503, .body = "busy"}, 1},
        {"cut off", {.status = 200, .body = body, .cut_after = 20}, 1},
        {"past the size limit", {.status = 200, .body = body + std::string(TileLayer::MAX_TILE_BYTES, '\0')}, 1},
    };
    int x = 0;
    for (const auto& c : cases) {
        // A new layer brings the failure count back to zero, and each case has its own column, so
        // its requests are counted apart.
        layer = fresh_layer();
        serve(9, x, 0, c.reply);
        EXPECT_FALSE(layer->get(9, x, 0)) << c.what;
        wait_idle();
        EXPECT_EQ(layer->failures(), c.failures) << c.what;
        EXPECT_FALSE(layer->take_arrivals()) << c.what;
        // Even the folder must be absent, so nothing was written for the refused answer, not even
        // for a moment under another name.
        EXPECT_FALSE(fs::exists(layer->_path(9, x, 0).parent_path())) << c.what;
        EXPECT_FALSE(layer->get(9, x, 0)) << c.what;
        wait_idle();
        EXPECT_EQ(requests_for(9, x, 0), 1) << c.what;
        ++x;
    }
}

// Asking stops when the count goes above 30, not when it reaches it. Each failure needs a tile of
// its own, because a failed one is not asked for again.
TEST_F(TileLayerTest, AfterThirtyOneFailuresNothingNewIsAskedButCachedTilesStillDraw) {
    for (int x = 0; x < 31; ++x) serve(10, x, 0, {.status = 500});
    serve(10, 100, 0, {.status = 200, .body = png(qRgb(0, 0, 0))});
    for (int x = 0; x < 30; ++x) layer->get(10, x, 0);
    // The count has to settle before the next tile is asked for, or the boundary at 30 would
    // depend on timing.
    wait_idle();
    ASSERT_EQ(layer->failures(), 30);
    layer->get(10, 30, 0);  // thirty failures: still asked
    wait_idle();
    EXPECT_EQ(requests_for(10, 30, 0), 1);
    ASSERT_EQ(layer->failures(), 31);

    // This tile has a good answer waiting on the server, so the absence of a request can only come
    // from the limit.
    EXPECT_FALSE(layer->get(10, 100, 0));
    wait_idle();
    EXPECT_EQ(requests_for(10, 100, 0), 0);

    cache(7, 113, 50, png(qRgb(0, 0, 0)));
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 256, 256);
    QImage frame = blank_frame(256, 256);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 1);
    EXPECT_EQ(frame.pixel(128, 128), qRgb(92, 116, 148));
}

TEST_F(TileLayerTest, TheFiveHundredAndFirstTileEvictsTheFirst) {
    // The memory cache is first in, first out: using the first tile all along does not keep it.
    const std::string old_look = png(qRgb(0, 0, 0), 8), new_look = png(qRgb(255, 255, 255), 8);
    const QRgb old_tone = qRgb(92, 116, 148), new_tone = qRgb(13, 17, 23);
    for (int y = 0; y <= 500; ++y) cache(12, 0, y, old_look);
    // Fills the memory cache with 500 tiles and uses tile 0 after each one. A cache that dropped
    // the least recently used tile would keep tile 0 to the end and fail the last check.
    for (int y = 0; y < 500; ++y) {
        ASSERT_TRUE(layer->get(12, 0, y)) << y;
        ASSERT_TRUE(layer->get(12, 0, 0));
    }
    // Changing the files shows which tiles come from memory and which from disk.
    cache(12, 0, 0, new_look);
    cache(12, 0, 1, new_look);
    EXPECT_EQ(layer->get(12, 0, 0)->pixel(0, 0), old_tone);  // 500 held: still in memory
    ASSERT_TRUE(layer->get(12, 0, 500));                      // the 501st
    // Must come before the next line: reading tile 0 from disk again puts it in as a new entry,
    // and that pushes out tile 1, now the oldest.
    EXPECT_EQ(layer->get(12, 0, 1)->pixel(0, 0), old_tone);
    EXPECT_EQ(layer->get(12, 0, 0)->pixel(0, 0), new_tone);  // read again from disk
}

TEST_F(TileLayerTest, DownloadsGoOnWhileTheMapIsHiddenAndAreDrawnAfterwards) {
    // A little under 512 × 256, so that the view does not touch a third column or a second row,
    // which would be asked for as well.
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 510, 250);  // tiles (113, 50) and (114, 50)
    for (int x = 113; x <= 114; ++x) serve(7, x, 50, {.status = 200, .body = png(qRgb(0, 0, 0)), .delay = 200ms});
    QImage frame = blank_frame(510, 250);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 0);  // asks for both
    // Hidden: the map is not drawn while the downloads run.
    wait_idle();
    EXPECT_EQ(requests_for(7, 113, 50), 1);
    EXPECT_EQ(requests_for(7, 114, 50), 1);
    EXPECT_TRUE(layer->take_arrivals());
    // Shown again.
    EXPECT_EQ(layer->_draw_tiles(frame, v), 2);
    EXPECT_EQ(frame.pixel(10, 10), qRgb(92, 116, 148));
    EXPECT_EQ(frame.pixel(505, 10), qRgb(92, 116, 148));
    // The second drawing took both tiles from disk or memory and asked for nothing again.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(TileLayerTest, ADamagedCacheFileIsDeletedAndFetchedOnlyLater) {
    serve(8, 227, 100, {.status = 200, .body = png(qRgb(0, 0, 0))});
    // The signature is right, so the file passes for a PNG until it is decoded.
    cache(8, 227, 100, std::string("\x89PNG\r\n\x1a\n", 8) + "cut off here");
    EXPECT_FALSE(layer->get(8, 227, 100));
    EXPECT_FALSE(fs::exists(layer->_path(8, 227, 100)));
    wait_idle();
    EXPECT_EQ(requests_for(8, 227, 100), 0);  // not in the same call
    EXPECT_FALSE(layer->get(8, 227, 100));    // the file came from an earlier run: fetched now
    wait_idle();
    EXPECT_EQ(requests_for(8, 227, 100), 1);
    ASSERT_TRUE(layer->get(8, 227, 100));
}

// A side of 1024 is still decoded and 1025 is not, checked for width and height separately since
// the two are limited each on its own. A refused file is deleted from the cache, an accepted one
// stays.
TEST_F(TileLayerTest, TilesLargerThanTheLimitOrNotPngAreRefusedLikeDamagedOnes) {
    const struct {
        const char* what;
        std::string bytes;
        int side;  // of the toned tile; 0: refused
    } cases[] = {
        {"the server's size", bilevel_png(256, 256), 256},
        {"the largest decoded", bilevel_png(1024, 1024), 1024},
        {"a column too wide", bilevel_png(1025, 1), 0},
        {"a row too tall", bilevel_png(1, 1025), 0},
        {"five thousand square", bilevel_png(5000, 5000), 0},
        {"not PNG", "GIF89a\x01\0\x01\0", 0},
        {"a signature and no header", std::string("\x89PNG\r\n\x1a\n", 8), 0},
    };
    int y = 0;
    for (const auto& c : cases) {
        // The row is raised here first and then used by the rest of the pass, so each case has a
        // file of its own.
        cache(9, 454, ++y, c.bytes);
        const std::optional<QImage> tile = layer->get(9, 454, y);
        EXPECT_EQ(tile ? tile->width() : 0, c.side) << c.what;
        EXPECT_EQ(fs::exists(layer->_path(9, 454, y)), c.side > 0) << c.what;
        EXPECT_EQ(TileLayer::_decode(c.bytes).isNull(), c.side == 0) << c.what;
    }
}

TEST_F(TileLayerTest, AtMostThreeWorkersTakeTheQueueInDrawingOrder) {
    // A 2 × 3 block of missing tiles: queued column by column from the west, north to south.
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 510, 760);
    for (int x = 113; x <= 114; ++x)
        for (int y = 50; y <= 52; ++y) serve(7, x, y, {.status = 200, .body = png(qRgb(0, 0, 0)), .delay = 1000ms});
    QImage frame = blank_frame(510, 760);
    layer->_draw_tiles(frame, v);

    const auto until = std::chrono::steady_clock::now() + 5s;
    while (server.requests().size() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    // Gives a fourth worker time to show up. The replies take a second, so none of the first three
    // can have finished and gone on to the next tile.
    std::this_thread::sleep_for(300ms);  // well within the server's delay
    EXPECT_EQ(requested_paths(), (std::set<std::string>{tile_path(7, 113, 50), tile_path(7, 113, 51), tile_path(7, 113, 52)}));
    wait_idle();
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 6);
}

TEST_F(TileLayerTest, WithoutAnHttpClientNothingIsDrawnOrAsked) {
    // The new layer has the same directory, so `cache` below still writes where it would look. The
    // tile is therefore on disk, and the missing client alone keeps it from being drawn.
    layer = std::make_unique<TileLayer>(tmp / "tiles", server.base_url(), nullptr);
    cache(7, 113, 50, png(qRgb(0, 0, 0)));
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 512, 256);
    QImage frame = blank_frame(512, 256);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 0);
    EXPECT_EQ(frame, blank_frame(512, 256));
    EXPECT_FALSE(layer->get(7, 114, 50));
    EXPECT_FALSE(layer->downloading());
    EXPECT_TRUE(server.requests().empty());
}

// The level stops at 16, so beyond it the tile itself is enlarged, doubling with each zoom step.
// At 20 it is exactly 4096 pixels and still drawn; at 20.1 it would be about 4390 and is left out.
TEST_F(TileLayerTest, PastSixteenTilesLargerThanTheLimitAreNotDrawn) {
    cache(16, 58210, 25806, png(qRgb(0, 0, 0)));
    const struct {
        double zoom;
        int drawn;
    } cases[] = {{19.9, 1}, {20.0, 1}, {20.1, 0}};  // 256 × 2^4 = 4096 pixels at zoom 20
    for (const auto& c : cases) {
        const View v = view_with_tile_at(c.zoom, 16, 58210, 25806, -10, -10, 200, 200);
        QImage frame = blank_frame(200, 200);
        EXPECT_EQ(layer->_draw_tiles(frame, v), c.drawn) << c.zoom;
    }
}

// A client that finishes every transfer with a tile, only once its token is raised (or after
// half a minute): the answer that comes in just as the layer goes.
class LateClient final : public net::HttpClient {
public:
    // Waiting gives up the mutex, so several workers can be in here at once. Raising the token
    // does not signal the condition variable, hence the short waits of 5 ms. The answer is a valid
    // tile, so only the layer's own check can keep it from being stored.
    net::HttpResponse get(const std::string&, const net::HttpOptions& options) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!options.cancel->cancelled() && std::chrono::steady_clock::now() < until)
            changed_.wait_for(lock, 5ms);
        return {200, png(qRgb(0, 0, 0), 4), {}};
    }
    // The count is tested under the lock, so a call that came before the wait is not missed. It
    // gives up silently after five seconds; the test checks the count itself.
    void wait_for_calls(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 5s, [&] { return calls_ >= n; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
};

// Destroys the layer on another thread; false when that has not returned after ten seconds
// (a worker that waits out a silent server would take twenty).
bool destroyed_soon(std::unique_ptr<TileLayer>& layer) {
    // A future from `std::async` waits for its task when it is destroyed. After a timeout this
    // function therefore still returns only once the layer is gone, and the captured reference
    // stays valid.
    auto done = std::async(std::launch::async, [&] { layer.reset(); });
    return done.wait_for(10s) == std::future_status::ready;
}

// The server sends 20 bytes and then falls silent, which holds all three workers in the middle of
// a body while the fourth tile stays in the queue.
TEST(TileLayerLifetime, GoingAwayMidBodyCancelsTheDownloadsAndStoresNothing) {
    net::CurlHttpClient http;
    test::TempDir tmp;
    HttpServer server;
    for (int x = 0; x < 4; ++x)
        server.route(tile_path(5, x, 0), {.body = png(qRgb(0, 0, 0)), .stall_after = 20});
    auto layer = std::make_unique<TileLayer>(tmp / "tiles", server.base_url(), &http);
    for (int x = 0; x < 4; ++x) layer->get(5, x, 0);
    ASSERT_TRUE(server.wait_stalled(3));
    // Taken while the layer still exists, since the path comes from it.
    const fs::path first = layer->_path(5, 0, 0);
    ASSERT_TRUE(destroyed_soon(layer));
    EXPECT_TRUE(server.wait_stalled(0));  // every connection hung up
    EXPECT_EQ(server.requests().size(), 3u);  // the fourth key was never fetched
    EXPECT_FALSE(fs::exists(first.parent_path()));
}

// The fake client answers itself, so the address is never contacted. When the layer goes, three
// workers receive a good tile at once: they must neither store it nor take the fourth key from the
// queue.
TEST(TileLayerLifetime, AnAnswerThatComesAsTheLayerGoesIsNotStored) {
    LateClient client;
    test::TempDir tmp;
    auto layer = std::make_unique<TileLayer>(tmp / "tiles", "http://127.0.0.1:1", &client);
    for (int x = 0; x < 4; ++x) layer->get(5, x, 0);
    // Without this wait the layer could go before the workers had started their transfers, and no
    // late answer would be tested.
    client.wait_for_calls(3);
    const fs::path first = layer->_path(5, 0, 0);
    ASSERT_TRUE(destroyed_soon(layer));
    EXPECT_EQ(client.calls(), 3);
    EXPECT_FALSE(fs::exists(first.parent_path()));
}

}  // namespace
}  // namespace pitamaru::map
