// The background tile layer against a real loopback tile server: which tiles are asked for, what
// is stored and counted as failed, crafted tiles, the memory cache, the threads that decode, toning
// and the pixels pasted into a frame.
#include "map/tiles/tile_layer.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QTest>
#include <zlib.h>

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
#include "core/settings.hpp"
#include "map/frame/palette.hpp"
#include "map/tiles/tile_png.hpp"
#include "support/fixtures.hpp"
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

// The zlib stream a PNG wants: qCompress's, after four bytes of length of its own.
std::string compressed(const std::string& bytes) { return qCompress(QByteArray::fromStdString(bytes)).sliced(4).toStdString(); }

std::string big_endian(std::size_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
    return s;
}

std::string chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return big_endian(data.size()) + body +
           big_endian(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

// A PNG of w × h pixels of `depth` bits, colour type `colour`, around the zlib stream `idat`, with
// every checksum right, so that nothing but what it says can refuse it.
std::string png_around(std::uint32_t w, std::uint32_t h, int depth, int colour, const std::string& idat,
                       const std::string& extra_chunks = "") {
    const std::string header = big_endian(w) + big_endian(h) + static_cast<char>(depth) + static_cast<char>(colour) +
                               std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extra_chunks + chunk("IDAT", idat) + chunk("IEND", "");
}

// A black PNG of one bit per pixel whose header says w × h: a few kilobytes even for a huge
// picture, so that nothing but its size can refuse it.
std::string bilevel_png(std::uint32_t w, std::uint32_t h) {
    std::string rows;
    const std::string row(1 + (w + 7) / 8, '\0');  // filter byte, then the bits
    for (std::uint32_t y = 0; y < h; ++y) rows += row;
    return png_around(w, h, 1, 0, compressed(rows));
}

// A decompression bomb: a 256 × 256 RGBA header over a zlib stream of `mib` MiB of zeros (the
// picture's rows, then far more), about a thousandth of that on the wire. Made from one piece
// of deflate that ends at a full flush, which inflates the same wherever it stands.
std::string bomb_png(std::size_t mib) {
    std::string zeros(std::size_t{1} << 20, '\0'), piece(std::size_t{1} << 16, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(piece.size());
    deflate(&z, Z_FULL_FLUSH);
    piece.resize(piece.size() - z.avail_out);
    deflateEnd(&z);
    std::string stream = "\x78\xDA";
    for (std::size_t i = 0; i < mib; ++i) stream += piece;
    stream += std::string("\x03\x00", 2);  // an empty last block
    const auto sum = static_cast<std::uint32_t>((std::uint64_t{mib} << 20) % 65521);  // Adler-32 of zeros
    stream += big_endian(std::size_t{sum} << 16 | 1);
    return png_around(256, 256, 8, 6, stream);
}

// A 16-bit RGBA PNG of side × side, one colour: small on the wire, 8 bytes a pixel decoded.
std::string png16(int side) {
    QImage img(side, side, QImage::Format_RGBA64);
    img.fill(QColor::fromRgba64(1000, 30000, 50000, 65535));
    return png_bytes(img);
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

    // The tile once a worker has read or fetched it: asked for, then taken from memory.
    std::optional<QImage> settled(int z, int x, int y) {
        if (auto tile = layer->get(z, x, y)) return tile;
        wait_idle();
        return layer->get(z, x, y);
    }
    // The tiles drawn once the workers have read or fetched what the first frame asked for.
    int draw_settled(QImage& frame, const View& v) {
        layer->_draw_tiles(frame, v);
        wait_idle();
        return layer->_draw_tiles(frame, v);
    }
    void serve(int z, int x, int y, HttpServer::Reply reply) { server.route(tile_path(z, x, y), std::move(reply)); }
    void cache(int z, int x, int y, const std::string& bytes) {
        const fs::path p = layer->_path(z, x, y);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    }
    int requests_for(int z, int x, int y) const {
        const auto all = server.requests();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const auto& r) { return r.path == tile_path(z, x, y); }));
    }
};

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
    for (const auto& c : cases) EXPECT_EQ(tile_url(core::Settings::read(core::Json::parse(c.settings)).tile_url), c.url) << c.settings;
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

TEST_F(TileLayerTest, WholeZoomPastesTilesUnscaledAtTheirPlace) {
    const QImage tile = pattern();
    cache(7, 113, 50, png_bytes(tile));
    const View v = view_with_tile_at(7.0, 7, 113, 50, 10, 20, 300, 300);
    QImage frame = blank_frame(300, 300);
    EXPECT_EQ(draw_settled(frame, v), 1);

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
    const View v = view_with_tile_at(7.3, 7, 113, 50, 5, 5, 700, 700);
    QImage frame = blank_frame(700, 700);
    EXPECT_EQ(draw_settled(frame, v), 3);

    const double size = 256 * std::exp2(0.3);
    const int next = static_cast<int>(std::lround(5 + size));  // where the neighbours start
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
        EXPECT_EQ(draw_settled(frame, v), c.drawn) << c.cx;
        EXPECT_EQ(frame.pixel(c.bg_x, 128), C_BG) << c.cx;
        EXPECT_EQ(frame.pixel(1023 - c.bg_x, 128), toned(qRgb(0, 0, 0))) << c.cx;
    }
    // Above the north edge: row −1 is skipped.
    View north;
    north.zoom = 2;
    north.cx = 0.5;
    north.cy = 0.0;
    north.w = 1024;
    north.h = 256;
    QImage frame = blank_frame(1024, 256);
    EXPECT_EQ(draw_settled(frame, north), 4);
    EXPECT_EQ(frame.pixel(500, 100), C_BG);
    wait_idle();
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

TEST_F(TileLayerTest, AnswersOtherThanATileAreDroppedAndNotAskedAgain) {
    const std::string body = png(qRgb(0, 0, 0));
    const struct {
        const char* what;
        HttpServer::Reply reply;
        int failures;
    } cases[] = {
        {"404", {.status = 404, .body = "no tile here"}, 0},
        {"200 not PNG", {.status = 200, .body = "<html>maintenance</html>"}, 1},
        {"302 without a target", {.status = 302, .body = ""}, 0},
        {"500", {.status = 500, .body = "oops"}, 1},
        {"503", {.status = 503, .body = "busy"}, 1},
        {"cut off", {.status = 200, .body = body, .cut_after = 20}, 1},
        {"past the size limit", {.status = 200, .body = body + std::string(TileLayer::MAX_TILE_BYTES, '\0')}, 1},
    };
    int x = 0;
    for (const auto& c : cases) {
        layer = fresh_layer();
        serve(9, x, 0, c.reply);
        EXPECT_FALSE(layer->get(9, x, 0)) << c.what;
        wait_idle();
        EXPECT_EQ(layer->failures(), c.failures) << c.what;
        EXPECT_FALSE(layer->take_arrivals()) << c.what;
        EXPECT_FALSE(fs::exists(layer->_path(9, x, 0).parent_path())) << c.what;
        EXPECT_FALSE(layer->get(9, x, 0)) << c.what;
        wait_idle();
        EXPECT_EQ(requests_for(9, x, 0), 1) << c.what;
        ++x;
    }
}

TEST_F(TileLayerTest, AfterThirtyOneFailuresNothingNewIsAskedButCachedTilesStillDraw) {
    for (int x = 0; x < 31; ++x) serve(10, x, 0, {.status = 500});
    serve(10, 100, 0, {.status = 200, .body = png(qRgb(0, 0, 0))});
    for (int x = 0; x < 30; ++x) layer->get(10, x, 0);
    wait_idle();
    ASSERT_EQ(layer->failures(), 30);
    layer->get(10, 30, 0);  // thirty failures: still asked
    wait_idle();
    EXPECT_EQ(requests_for(10, 30, 0), 1);
    ASSERT_EQ(layer->failures(), 31);

    EXPECT_FALSE(layer->get(10, 100, 0));
    wait_idle();
    EXPECT_EQ(requests_for(10, 100, 0), 0);

    cache(7, 113, 50, png(qRgb(0, 0, 0)));
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 256, 256);
    QImage frame = blank_frame(256, 256);
    EXPECT_EQ(draw_settled(frame, v), 1);
    EXPECT_EQ(frame.pixel(128, 128), qRgb(92, 116, 148));
}

TEST_F(TileLayerTest, MemoryHoldsItsBytesAndLetsTheLeastRecentlyUsedGo) {
    // One tile more than the bound holds; the first is used all along and so stays.
    constexpr int HELD = static_cast<int>(TileLayer::MEM_LIMIT_BYTES / (256 * 256 * 4));
    const std::string old_look = png(qRgb(0, 0, 0)), new_look = png(qRgb(255, 255, 255));
    const QRgb old_tone = qRgb(92, 116, 148), new_tone = qRgb(13, 17, 23);
    for (int y = 0; y <= HELD; ++y) cache(12, 0, y, old_look);
    for (int y = 0; y <= HELD; ++y) {
        ASSERT_TRUE(settled(12, 0, y)) << y;
        ASSERT_TRUE(layer->get(12, 0, 0));
        ASSERT_LE(layer->memory_bytes(), TileLayer::MEM_LIMIT_BYTES) << y;
    }
    EXPECT_EQ(layer->memory_bytes(), TileLayer::MEM_LIMIT_BYTES);
    // Changing the files shows which tiles come from memory and which from disk.
    cache(12, 0, 0, new_look);
    cache(12, 0, 1, new_look);
    EXPECT_EQ(layer->get(12, 0, 0)->pixel(0, 0), old_tone);  // used last: still in memory
    EXPECT_FALSE(layer->get(12, 0, 1));                        // the least recently used: let go
    EXPECT_EQ(settled(12, 0, 1)->pixel(0, 0), new_tone);       // read again from disk
    EXPECT_LE(layer->memory_bytes(), TileLayer::MEM_LIMIT_BYTES);
}

TEST_F(TileLayerTest, OversizedTilesNeverGrowTheMemory) {
    // 1024 × 1024 at 16 bits: 8 MiB each decoded. Tiles that are not the server's size are
    // failed tiles, kept neither on disk nor in memory.
    constexpr int COUNT = TileLayer::FAIL_LIMIT;  // all asked for before the layer goes offline
    const std::string big = png16(1024);
    for (int y = 0; y < COUNT; ++y) serve(12, 1, y, {.body = big});
    for (int y = 0; y < COUNT; ++y) layer->get(12, 1, y);
    wait_idle();
    for (int y = 0; y < COUNT; ++y) EXPECT_FALSE(layer->get(12, 1, y)) << y;
    EXPECT_EQ(layer->memory_bytes(), 0u);
    EXPECT_EQ(layer->failures(), COUNT);
    EXPECT_FALSE(fs::exists(layer->_path(12, 1, 0).parent_path()));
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

TEST_F(TileLayerTest, ABadCacheFileIsRemovedOnAWorkerAndFetchedAgain) {
    const std::string good = png(qRgb(0, 0, 0));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut off", std::string("\x89PNG\r\n\x1a\n", 8) + "cut off here"},
        {"not PNG", "GIF89a\x01\0\x01\0"},
        {"another size", bilevel_png(512, 512)},
        {"1024 square at 16 bits", png16(1024)},
        {"a bomb", bomb_png(64)},
        {"larger than a tile may be", good + std::string(TileLayer::MAX_TILE_BYTES, '\0')},
    };
    std::mutex lock;
    std::set<std::thread::id> decoders;
    layer->_set_decode_hook([&] {
        std::lock_guard guard(lock);
        decoders.insert(std::this_thread::get_id());
    });
    int y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serve(8, 227, ++y, {.body = good});
        cache(8, 227, y, c.bytes);
        const std::optional<QImage> tile = settled(8, 227, y);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->pixel(0, 0), qRgb(92, 116, 148));
        EXPECT_EQ(requests_for(8, 227, y), 1);
        EXPECT_EQ(core::read_file(layer->_path(8, 227, y)), good);
    }
    EXPECT_EQ(layer->failures(), 0);
    std::lock_guard guard(lock);
    EXPECT_FALSE(decoders.empty());
    EXPECT_FALSE(decoders.contains(std::this_thread::get_id()));  // never on the drawing thread
}

TEST_F(TileLayerTest, CraftedTilesFromTheServerFailAndAreKeptNowhere) {
    const std::string rgb_rows = [] {
        std::string rows;
        for (int y = 0; y < 256; ++y) rows += '\0' + std::string(256 * 3, '\x7F');
        return rows;
    }();
    const struct {
        const char* what;
        std::string body;
        bool tile;
    } cases[] = {
        {"the server's size", bilevel_png(256, 256), true},
        {"RGB rows exactly", png_around(256, 256, 8, 2, compressed(rgb_rows)), true},
        {"512 square", bilevel_png(512, 512), false},
        {"1024 square at 16 bits", png16(1024), false},
        {"not PNG", "<html>maintenance</html>", false},
        {"a bomb: 64 MiB of image data", bomb_png(64), false},
        {"RGB rows and as much again and one byte", png_around(256, 256, 8, 2, compressed(rgb_rows + rgb_rows + "x")), false},
        {"too few rows", png_around(256, 256, 8, 2, compressed(rgb_rows.substr(0, rgb_rows.size() / 2))), false},
        {"a header of no PNG format", png_around(256, 256, 3, 2, compressed(rgb_rows)), false},
        {"a second header", png_around(256, 256, 8, 2, compressed(rgb_rows), chunk("IHDR", std::string(13, '\0'))), false},
    };
    std::mutex lock;
    std::set<std::thread::id> decoders;
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        layer = fresh_layer();
        layer->_set_decode_hook([&] {
            std::lock_guard guard(lock);
            decoders.insert(std::this_thread::get_id());
        });
        serve(9, ++x, 0, {.body = c.body});
        EXPECT_FALSE(layer->get(9, x, 0));
        wait_idle();
        EXPECT_EQ(layer->get(9, x, 0).has_value(), c.tile);
        EXPECT_EQ(layer->failures(), c.tile ? 0 : 1);
        EXPECT_EQ(fs::exists(layer->_path(9, x, 0)), c.tile);
        EXPECT_EQ(layer->memory_bytes(), c.tile ? 256u * 256 * 4 : 0u);
        EXPECT_EQ(TileLayer::_decode(c.body).isNull(), !c.tile);
    }
    std::lock_guard guard(lock);
    EXPECT_FALSE(decoders.contains(std::this_thread::get_id()));
}

TEST_F(TileLayerTest, DrawingGoesOnWhileABombIsDecoded) {
    // The worker's decode is held until the drawing thread has drawn again; were the decode
    // on the drawing thread, that thread would be the one held.
    std::promise<void> entered, drawn;
    std::shared_future<void> drawn_done = drawn.get_future().share();
    std::atomic<bool> on_drawing_thread{false};
    const std::thread::id drawing = std::this_thread::get_id();
    layer->_set_decode_hook([&] {
        if (std::this_thread::get_id() == drawing) {
            on_drawing_thread = true;
            return;
        }
        entered.set_value();
        drawn_done.wait_for(10s);  // not forever, should the test fail before it lets go
    });
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 256, 256);
    serve(7, 113, 50, {.body = bomb_png(256)});
    QImage frame = blank_frame(256, 256);
    EXPECT_EQ(layer->_draw_tiles(frame, v), 0);
    ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready) << "no worker decoded";
    EXPECT_EQ(layer->_draw_tiles(frame, v), 0);  // while the worker is inside the decode
    drawn.set_value();
    wait_idle();
    EXPECT_EQ(layer->_draw_tiles(frame, v), 0);
    EXPECT_FALSE(on_drawing_thread);
    EXPECT_EQ(layer->failures(), 1);
}

TEST_F(TileLayerTest, ATricklingServerEndsTheTileAtTheDeadline) {
    // Two bytes a second pass every idle check; only the deadline ends the transfer.
    serve(9, 0, 0, {.body = png(qRgb(0, 0, 0)), .trickle = 500ms});
    layer->_set_deadline(1s);
    EXPECT_FALSE(layer->get(9, 0, 0));
    wait_idle();
    EXPECT_EQ(layer->failures(), 1);
    EXPECT_FALSE(layer->get(9, 0, 0));
    EXPECT_FALSE(fs::exists(layer->_path(9, 0, 0).parent_path()));
}

TEST(TilePng, ImageDataSizesAreLibpngs) {
    // As libpng's pngfix reports them for files libpng wrote (tests/fixtures/tiles), and the
    // rows of a plain picture: filter byte and samples.
    const struct {
        int depth, colour, interlace;
        std::size_t size;
    } cases[] = {
        {1, 0, 1, 8672},          {8, 3, 1, 66016},         {16, 6, 1, 524768},      {1, 0, 0, 256 * 33},
        {8, 3, 0, 256 * 257},     {16, 6, 0, 256 * 2049},   {8, 2, 0, 256 * 769},    {3, 0, 0, 0},
        {8, 1, 0, 0},             {16, 3, 0, 0},            {8, 6, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(png_image_data_size(256, 256, c.depth, c.colour, c.interlace), c.size)
            << c.depth << " bits, colour type " << c.colour << ", interlace " << c.interlace;
}

TEST(TilePng, EveryFormARealEncoderWritesIsDecoded) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* name : {"interlaced_grey1.png", "interlaced_palette8.png", "interlaced_rgba16.png"})
        files.emplace_back(name, core::read_file(test::test_fixture(std::string("tiles/") + name)));
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_Grayscale8,
                                        QImage::Format_Grayscale16, QImage::Format_RGB32, QImage::Format_ARGB32,
                                        QImage::Format_RGB888, QImage::Format_RGBA64})
        files.emplace_back("the toolkit's format " + std::to_string(format), png_bytes(pattern().convertToFormat(format)));
    for (const auto& [what, bytes] : files) EXPECT_EQ(TileLayer::_decode(bytes).size(), QSize(256, 256)) << what;
}

TEST_F(TileLayerTest, AtMostThreeWorkersTakeTheQueueInDrawingOrder) {
    // A 2 × 3 block of missing tiles: queued column by column from the west, north to south.
    const View v = view_with_tile_at(7.0, 7, 113, 50, 0, 0, 510, 760);
    for (int x = 113; x <= 114; ++x)
        for (int y = 50; y <= 52; ++y) serve(7, x, y, {.status = 200, .body = png(qRgb(0, 0, 0)), .delay = 1000ms});
    QImage frame = blank_frame(510, 760);
    layer->_draw_tiles(frame, v);
    wait_idle();

    // Each request is held a second: three at once, and the next only once one of them is answered.
    EXPECT_EQ(server.most_waiting(), 3);
    const std::vector<HttpServer::Request> asked = server.requests();
    ASSERT_EQ(asked.size(), 6u);
    std::set<std::string> first;
    for (int i = 0; i < 3; ++i) first.insert(asked[static_cast<std::size_t>(i)].path);
    EXPECT_EQ(first, (std::set<std::string>{tile_path(7, 113, 50), tile_path(7, 113, 51), tile_path(7, 113, 52)}));
    EXPECT_EQ(layer->_draw_tiles(frame, v), 6);
}

TEST_F(TileLayerTest, TilesOnDiskComeInWhileThreeDownloadsAreHeldUp) {
    // Three tiles the server goes silent on, asked for first, hold every download; the tiles
    // already on disk are read all the same.
    for (int x = 0; x < 3; ++x) serve(6, x, 0, {.body = png(qRgb(0, 0, 0)), .stall_after = 20});
    for (int x = 0; x < 3; ++x) EXPECT_FALSE(layer->get(6, x, 0));
    ASSERT_TRUE(server.wait_stalled(3));
    for (int y = 1; y <= 4; ++y) {
        cache(6, 0, y, png(qRgb(255, 255, 255)));
        EXPECT_FALSE(layer->get(6, 0, y));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] {
        int in = 0;
        for (int y = 1; y <= 4; ++y) in += layer->get(6, 0, y) ? 1 : 0;
        return in == 4;
    }, 10000));
    EXPECT_EQ(server.requests().size(), 3u);  // still only the three held ones
    layer.reset();                            // hangs up on them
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

TEST_F(TileLayerTest, PastSixteenTilesLargerThanTheLimitAreNotDrawn) {
    cache(16, 58210, 25806, png(qRgb(0, 0, 0)));
    ASSERT_TRUE(settled(16, 58210, 25806));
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
    net::HttpResponse get(const std::string&, const net::HttpOptions& options) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.notify_all();
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!options.cancel->cancelled() && std::chrono::steady_clock::now() < until)
            changed_.wait_for(lock, 5ms);
        return {200, png(qRgb(0, 0, 0), 4), {}};
    }
    void wait_for_calls(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return calls_ >= n; });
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
