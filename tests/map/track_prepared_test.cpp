// GPS logs prepared for drawing: the simplified levels stay within half a pixel and the drawn
// log within a pixel of every point drawn; the prepared file beside the copy is read at start
// when it fits its copy, made again when it does not, and never changes the log; logs are read
// on a worker and come in on the event loop.
#include "tracks/track_prepared.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/world.hpp"
#include "tracks/track_files.hpp"
#include "map/logs/track_store.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;

// A ride of `n` points from 東京 westwards, winding on every scale from some metres to some
// kilometres, as a CSV log.
std::string winding_csv(int n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, 0.00005);
    std::string out = "lat,lon\n";
    for (int i = 0; i < n; ++i) {
        const double s = i * 0.0004;
        const double lat = 35.68 + 0.02 * std::sin(s * 7) + 0.003 * std::sin(s * 60) + jitter(rng);
        const double lon = 139.76 - s + 0.004 * std::cos(s * 45) + jitter(rng);
        out += std::to_string(lat) + "," + std::to_string(lon) + "\n";
    }
    return out;
}

std::vector<WorldPoint> world(const std::string& csv) {
    std::vector<WorldPoint> out;
    for (const auto& [lat, lon] : tracks::parse_csv_bytes(csv).points) out.push_back(core::lonlat_to_world(lat, lon));
    return out;
}

double seg_dist(const WorldPoint& p, const WorldPoint& a, const WorldPoint& b) {
    const double vx = b.first - a.first, vy = b.second - a.second;
    const double len2 = vx * vx + vy * vy;
    const double t = len2 > 0 ? std::clamp(((p.first - a.first) * vx + (p.second - a.second) * vy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.first - a.first - t * vx, p.second - a.second - t * vy);
}

TEST(TrackLevels, EveryPointStaysWithinHalfAPixelOfItsLevel) {
    const std::vector<WorldPoint> pts = world(winding_csv(20000));
    const std::vector<tracks::TrackLevel> levels = tracks::simplify_levels(pts);
    ASSERT_FALSE(levels.empty());
    std::size_t finer = pts.size() + 1;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const tracks::TrackLevel& l = *it;
        EXPECT_LT(l.idx.size(), finer) << l.zoom;  // coarser levels hold fewer points
        finer = l.idx.size();
        ASSERT_GE(l.idx.size(), 2u);
        EXPECT_EQ(l.idx.front(), 0u);
        EXPECT_EQ(l.idx.back(), pts.size() - 1);
        const double wp = 256.0 * std::exp2(l.zoom);
        double worst = 0;
        for (std::size_t k = 0; k + 1 < l.idx.size(); ++k)
            for (std::uint32_t i = l.idx[k]; i <= l.idx[k + 1]; ++i)
                worst = std::max(worst, seg_dist(pts[i], pts[l.idx[k]], pts[l.idx[k + 1]]) * wp);
        EXPECT_LT(worst, 0.5) << "zoom " << l.zoom;
    }
    // the frame takes the coarsest level that is fine enough, and every point past the finest
    const tracks::TrackShape shape(pts, levels);
    EXPECT_EQ(shape.level_for(256.0 * std::exp2(levels.front().zoom - 0.5)), &shape.levels().front());
    EXPECT_EQ(shape.level_for(256.0 * std::exp2(levels.back().zoom + 0.01)), nullptr);
}

// A 320 × 240 view at `zoom` centred on the world point.
View view_at(double zoom, const WorldPoint& centre) {
    View view;
    view.zoom = zoom;
    view.cx = centre.first;
    view.cy = centre.second;
    view.w = 320;
    view.h = 240;
    return view;
}

// The frame's track layer over a black canvas.
QImage frame_of(const TrackStore& store, const View& view) {
    QImage image(view.w, view.h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    store._draw_tracks(p, view);
    return image;
}

// One log's frame, with or without the prepared levels.
QImage draw(const std::vector<WorldPoint>& pts, bool prepared, double zoom) {
    test::TempDir dir;
    TrackStore store(core::Paths::in(dir.path()));
    tracks::Track t;
    t.name = "t";
    t.pts = pts;
    if (prepared) t.shape = tracks::TrackShape(t.pts, tracks::simplify_levels(t.pts));
    store.tracks.push_back(std::move(t));
    return frame_of(store, view_at(zoom, pts[pts.size() / 3]));
}

// Pixels at least half covered by the line in `a` that have no such pixel within one pixel in `b`.
int strays(const QImage& a, const QImage& b) {
    const auto covered = [](const QImage& img, int x, int y) {
        return x >= 0 && y >= 0 && x < img.width() && y < img.height() && qRed(img.pixel(x, y)) >= 128;
    };
    int out = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!covered(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = covered(b, x + dx, y + dy);
            out += !near;
        }
    return out;
}

TEST(TrackLevels, DrawnLogIsThePictureOfEveryPointWithinAPixel) {
    const std::vector<WorldPoint> pts = world(winding_csv(30000, 2));
    for (const double zoom : {3.5, 5.1, 6.0, 7.7, 9.0, 10.5, 12.0, 13.99, 15.0}) {
        const QImage every = draw(pts, false, zoom);
        const QImage levels = draw(pts, true, zoom);
        EXPECT_EQ(strays(every, levels), 0) << "zoom " << zoom;
        EXPECT_EQ(strays(levels, every), 0) << "zoom " << zoom;
        if (zoom > 14) {
            EXPECT_TRUE(every == levels) << "every point, passed over in boxes: the same picture";
        }
    }
}

// The frame's track layer as the rules draw it, every track in list order: each point, lines
// broken 3000 pixels outside the frame, points closer than 1.2 pixels to the last one dropped,
// one polyline 3 pixels wide with round joins per run.
QImage draw_by_the_rules(const std::vector<tracks::Track>& tracks, const View& view) {
    QImage image(view.w, view.h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double wp = view._wp();
    for (const tracks::Track& t : tracks) {
        if (!t.visible) continue;
        QPen pen(QColor(t.color[0], t.color[1], t.color[2]));
        pen.setWidthF(3);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        std::vector<QPointF> run;
        const auto flush = [&] {
            if (run.size() >= 2) p.drawPolyline(run.data(), static_cast<int>(run.size()));
            run.clear();
        };
        for (const auto& [wx, wy] : t.pts) {
            const double x = view.screen_x(wx, wp), y = view.screen_y(wy, wp);
            if (x > -3000 && x < view.w + 3000 && y > -3000 && y < view.h + 3000) {
                if (run.empty() || std::abs(x - run.back().x()) >= 1.2 || std::abs(y - run.back().y()) >= 1.2)
                    run.emplace_back(x, y);
            } else {
                flush();
            }
        }
        flush();
    }
    return image;
}

// Pixels wholly of `color` in `a` without a pixel of much of it within one pixel in `b`. Edge
// pixels of mixed colour are not asked for, and an edge pixel answers: a line drawn over itself
// again and again has edges a good deal stronger than one drawn once.
int strays_of(const QImage& a, const QImage& b, const tracks::TrackColor& color) {
    const auto is = [&](const QImage& img, int x, int y, int within) {
        if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return false;
        const QRgb c = img.pixel(x, y);
        return std::abs(qRed(c) - color[0]) < within && std::abs(qGreen(c) - color[1]) < within &&
               std::abs(qBlue(c) - color[2]) < within;
    };
    int out = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!is(a, x, y, 16)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = is(b, x + dx, y + dy, 128);
            out += !near;
        }
    return out;
}

// Logs that ride the same rails again and again, and over each other: what a frame leaves out
// because it is drawn already must not change the picture, least of all which colour is on top.
TEST(TrackLevels, LogsOverEachOtherLookAsDrawnOneByOne) {
    const std::vector<WorldPoint> there = world(winding_csv(6000, 5));
    std::vector<WorldPoint> back(there.rbegin(), there.rend());
    std::vector<WorldPoint> crossing;
    for (const auto& [x, y] : world(winding_csv(6000, 6))) crossing.emplace_back(x, 2 * there[3000].second - y);
    const auto track = [](std::vector<WorldPoint> pts, const tracks::TrackColor& color, bool visible = true) {
        tracks::Track t;
        t.color = color;
        t.visible = visible;
        t.pts = std::move(pts);
        t.shape = tracks::TrackShape(t.pts, tracks::simplify_levels(t.pts));
        return t;
    };
    std::vector<WorldPoint> rides = there;  // there and back, three times
    for (int i = 0; i < 2; ++i) {
        rides.insert(rides.end(), back.begin(), back.end());
        rides.insert(rides.end(), there.begin(), there.end());
    }
    std::vector<WorldPoint> half(there.begin() + 1500, there.begin() + 4500);

    test::TempDir dir;
    TrackStore store(core::Paths::in(dir.path()));
    store.tracks.push_back(track(crossing, tracks::TRACK_COLORS[3]));
    store.tracks.push_back(track(rides, tracks::TRACK_COLORS[0]));
    store.tracks.push_back(track(back, tracks::TRACK_COLORS[6], false));
    store.tracks.push_back(track(half, tracks::TRACK_COLORS[1]));  // over the middle of the rides
    for (const double zoom : {5.0, 8.0, 10.5, 12.0, 14.5}) {
        const View view = view_at(zoom, there[2000]);
        const QImage frame = frame_of(store, view);
        const QImage rules = draw_by_the_rules(store.tracks, view);
        for (const tracks::Track& t : store.tracks) {
            EXPECT_EQ(strays_of(frame, rules, t.color), 0) << "zoom " << zoom;
            EXPECT_EQ(strays_of(rules, frame, t.color), 0) << "zoom " << zoom;
        }
    }
}

// ---- the prepared file ----

struct Data {
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());
    test::TempDir src;

    fs::path copy(const std::string& name) const { return paths.TRACKS_DIR / name; }
    // A store that has read its list and every log.
    std::unique_ptr<TrackStore> loaded() const {
        auto ts = std::make_unique<TrackStore>(paths);
        ts->load_all();
        ts->wait_loaded();
        return ts;
    }
};

TEST(TrackPrepared, ImportWritesItAndRemoveTakesItAlong) {
    Data d;
    TrackStore ts(d.paths);
    ASSERT_TRUE(ts.add(d.src.write("a.csv", winding_csv(500))));
    ASSERT_TRUE(ts.add(d.src.write("b.csv", winding_csv(600))));
    const std::optional<tracks::PreparedLog> a = tracks::read_prepared(d.copy("a.csv"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pts, ts.tracks[0].pts);
    EXPECT_EQ(a->pts, world(winding_csv(500)));
    EXPECT_TRUE(fs::exists(tracks::prepared_path(d.copy("b.csv"))));

    ts.remove("a");
    EXPECT_FALSE(fs::exists(tracks::prepared_path(d.copy("a.csv"))));
    EXPECT_TRUE(fs::exists(tracks::prepared_path(d.copy("b.csv"))));
}

TEST(TrackPrepared, StartReadsItInsteadOfTheCopyWhenItFits) {
    Data d;
    {
        TrackStore ts(d.paths);
        ASSERT_TRUE(ts.add(d.src.write("a.csv", winding_csv(500))));
    }
    // The copy's bytes no longer read as a log, but its size and time are those the prepared
    // form was made from: only the prepared form can give the points now.
    const fs::path copy = d.copy("a.csv");
    const auto time = fs::last_write_time(copy);
    const auto size = fs::file_size(copy);
    core::write_file_atomic(copy, std::string(size, 'x'));
    fs::last_write_time(copy, time);
    const auto ts = d.loaded();
    ASSERT_EQ(ts->tracks.size(), 1u);
    EXPECT_EQ(ts->tracks[0].pts, world(winding_csv(500)));
    EXPECT_EQ(ts->tracks[0].count, 500u);
}

TEST(TrackPrepared, MissingStaleOrDamagedIsMadeAgainFromTheCopy) {
    const std::string first = winding_csv(800, 3);
    const std::string second = winding_csv(700, 4);  // the copy as it is later replaced
    const struct {
        const char* what;
        void (*spoil)(const fs::path& copy, const fs::path& prepared, const std::string& second);
        bool replaced;  // the copy now holds `second`
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path& p, const std::string&) { fs::remove(p); }, false},
        {"copy replaced", [](const fs::path& c, const fs::path&, const std::string& s) { core::write_file_atomic(c, s); }, true},
        {"copy touched", [](const fs::path& c, const fs::path&, const std::string&) {
             fs::last_write_time(c, fs::last_write_time(c) + std::chrono::seconds(5)); }, false},
        {"a byte changed", [](const fs::path&, const fs::path& p, const std::string&) {
             std::string b = core::read_file(p);
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10);
             core::write_file_atomic(p, b); }, false},
        {"cut short", [](const fs::path&, const fs::path& p, const std::string&) {
             core::write_file_atomic(p, core::read_file(p).substr(0, 200)); }, false},
        {"empty", [](const fs::path&, const fs::path& p, const std::string&) { core::write_file_atomic(p, ""); }, false},
        {"another version", [](const fs::path&, const fs::path& p, const std::string&) {
             std::string b = core::read_file(p);
             b[8] = static_cast<char>(b[8] + 1);
             core::write_file_atomic(p, b); }, false},
        {"a folder in its place", [](const fs::path&, const fs::path& p, const std::string&) {
             fs::remove(p);
             fs::create_directories(p); }, false},
    };
    for (const auto& c : cases) {
        Data d;
        {
            TrackStore ts(d.paths);
            ASSERT_TRUE(ts.add(d.src.write("a.csv", first)));
        }
        const fs::path copy = d.copy("a.csv"), prepared = tracks::prepared_path(copy);
        c.spoil(copy, prepared, second);
        const std::string copy_bytes = core::read_file(copy);

        const auto ts = d.loaded();
        const std::vector<WorldPoint> want = world(c.replaced ? second : first);
        ASSERT_EQ(ts->tracks.size(), 1u) << c.what;
        EXPECT_EQ(ts->tracks[0].pts, want) << c.what;
        EXPECT_EQ(ts->tracks[0].count, want.size()) << c.what;
        // the copy is never touched; the prepared form fits it again, unless it cannot be written
        EXPECT_EQ(core::read_file(copy), copy_bytes) << c.what;
        if (fs::is_directory(prepared)) continue;
        const std::optional<tracks::PreparedLog> again = tracks::read_prepared(copy);
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(again->pts, want) << c.what;
    }
}

// ---- reading at start ----

TEST(TrackStoreLoading, LogsComeInOnTheEventLoop) {
    Data d;
    {
        TrackStore ts(d.paths);
        ASSERT_TRUE(ts.add(d.src.write("good.csv", winding_csv(300))));
        ASSERT_TRUE(ts.add(d.src.write("other.csv", winding_csv(400))));
    }
    core::write_file_atomic(d.copy("other.csv"), "lat,lon\n1,2\n");  // one point left: not a log
    TrackStore ts(d.paths);
    int calls = 0;
    ts.on_loaded = [&] { ++calls; };
    ts.load_all();
    // the list is there at once, the points are not
    ASSERT_EQ(ts.tracks.size(), 2u);
    EXPECT_FALSE(ts.tracks[0].loaded);
    EXPECT_TRUE(ts.tracks[0].pts.empty());

    QElapsedTimer t;
    t.start();
    while ((ts.tracks.size() != 1 || !ts.tracks[0].loaded) && t.elapsed() < 10000) QCoreApplication::processEvents();
    ASSERT_EQ(ts.tracks.size(), 1u);
    EXPECT_EQ(ts.tracks[0].name, "good");
    EXPECT_EQ(ts.tracks[0].count, 300u);
    EXPECT_GE(calls, 1);
}

TEST(TrackStoreLoading, StoreGoneWhileReadingStopsTheReader) {
    Data d;
    {
        TrackStore ts(d.paths);
        for (int i = 0; i < 6; ++i) ASSERT_TRUE(ts.add(d.src.write("log" + std::to_string(i) + ".csv", winding_csv(3000))));
    }
    for (const auto& e : fs::directory_iterator(d.paths.TRACKS_DIR / ".prepared")) fs::remove(e.path());
    int calls = 0;
    {
        TrackStore ts(d.paths);
        ts.on_loaded = [&] { ++calls; };
        ts.load_all();
    }
    QCoreApplication::processEvents();  // news posted before the end is not delivered to a store gone
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace pitamaru::map
