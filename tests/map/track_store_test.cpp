// GPS logs: importing them into the tracks folder, the list in tracks.json across restarts,
// removal, and the lines drawn into a frame.
#include "map/logs/track_store.hpp"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "core/world.hpp"
#include "map/frame/renderer.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_prepared.hpp"
#include "support/fixtures.hpp"
#include "support/nested_json.hpp"
#include "support/gpx_text.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::map {
namespace {

namespace fs = std::filesystem;
using Points = std::vector<std::pair<double, double>>;

// Compared as a prefix in RefusedImportsChangeNothing, so it must match the program's message from
// its first byte. A change of wording there has to be made here too.
const std::string NO_POINTS = "位置の点が見つからないぬん（GPXかCSVを選んでほしいぬん）";

using test::gpx;
using test::walk_gpx;

// ---- the store ----

struct Data {
    // Declaration order matters: paths is worked out from dir.path(), so dir has to be built
    // first. A store declared after its Data in a test is destroyed before it, so the folders
    // outlive the worker that reads them.
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());
    test::TempDir src;  // where the user's files come from

    core::Json meta() const { return core::load_json(paths.TRACKS_JSON, nullptr); }
    // Sorted, since a directory iterator promises no order and the tests compare whole lists.
    // Folders are left out, so .prepared, .importing and .unread never count as copies. A tracks
    // folder that was never made gives an empty list, not an exception.
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        if (fs::exists(paths.TRACKS_DIR))
            for (const auto& e : fs::directory_iterator(paths.TRACKS_DIR))
                if (!e.is_directory()) out.push_back(core::path_to_utf8(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Writes tracks.json as a user might have left it.
    void write_meta(const core::Json& doc) const { core::write_file_atomic(paths.TRACKS_JSON, core::dump_json(doc)); }
    // Goes round the store: the file gets no entry in the list and no prepared form, as if it had
    // been dropped in by hand. Just the tracks folder itself is made here, so a caller whose name
    // holds a subfolder makes that one first.
    void write_copy(const std::string& name, const std::string& bytes) const {
        fs::create_directories(paths.TRACKS_DIR);
        core::write_file_atomic(paths.TRACKS_DIR / core::path_from_utf8(name), bytes);
    }
};

// Keeps the list's order and its duplicates, so a comparison with this checks order and count as
// well as the names themselves.
std::vector<std::string> names(const TrackStore& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts.tracks) out.push_back(t.name);
    return out;
}

TEST(TrackStore, AddCopiesTheFileAndRecordsIt) {
    Data d;
    TrackStore ts(d.paths);
    const auto src = d.src.write("sub/散歩.gpx", walk_gpx());
    const tracks::AddResult r = ts.add(src);
    ASSERT_TRUE(r) << r.error;
    // The result points into the store's own vector rather than at a copy. A later add may move
    // the elements, so the pointer is to be used before the next change to the list.
    EXPECT_EQ(r.track, &ts.tracks.back());
    EXPECT_EQ(r.track->name, "散歩");
    EXPECT_EQ(r.track->file, "散歩.gpx");
    EXPECT_EQ(r.track->color, tracks::TRACK_COLORS[0]);
    EXPECT_TRUE(r.track->visible);
    EXPECT_EQ(r.track->date, "2024-05-06");
    EXPECT_EQ(r.track->count, 2u);
    ASSERT_EQ(r.track->pts.size(), 2u);
    // Despite its name, lonlat_to_world takes the latitude first: 35.0 is the latitude and 139.0
    // the longitude.
    EXPECT_EQ(r.track->pts[0], core::lonlat_to_world(35.0, 139.0));

    // the copy is the source byte for byte, under the base name only
    EXPECT_EQ(d.copies(), std::vector<std::string>{"散歩.gpx"});
    EXPECT_EQ(core::read_file(d.paths.TRACKS_DIR / core::path_from_utf8("散歩.gpx")), walk_gpx());

    const core::Json meta = d.meta();
    ASSERT_EQ(meta["tracks"].size(), 1u);
    const core::Json& e = meta["tracks"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : e.items()) keys.push_back(k);
    // The order of the keys is checked too. Sorted keys would begin with "color", so this also
    // holds the JSON type to keeping the order of insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "file", "color", "visible", "date"}));
    EXPECT_EQ(e["name"], "散歩");
    // Written out as numbers, not taken from TRACK_COLORS, so that a change to the first colour of
    // the palette shows up here as a change to the saved list.
    EXPECT_EQ(e["color"], core::Json::parse("[255, 214, 0]"));
    EXPECT_EQ(e["visible"], true);
    EXPECT_EQ(e["date"], "2024-05-06");
    // the program's own JSON: Japanese unescaped, one-space indent
    const std::string text = core::read_file(d.paths.TRACKS_JSON);
    EXPECT_NE(text.find("\"name\": \"散歩\""), std::string::npos) << text;
    // With a start position of 0, rfind can match only at the very beginning, so this is a test
    // for a prefix: the indent and the first key are pinned, and the rest of the text is free to
    // vary.
    EXPECT_EQ(text.rfind("{\n \"tracks\": [\n  {\n   \"name\"", 0), 0u) << text;
}

TEST(TrackStore, ImportsTheSampleLogsAndReadsThemBack) {
    PITAMARU_SHARED_FIXTURE_OR_SKIP(walk, "gps/yamanote_walk.gpx");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(chuo, "gps/chuo_log_sjis.csv");
    PITAMARU_SHARED_FIXTURE_OR_SKIP(osaka, "gps/plain_latlon.csv");
    Data d;
    {
        // The importing store ends with this block. The second store therefore has nothing but the
        // folder and tracks.json to go by, as after a restart.
        TrackStore ts(d.paths);
        for (const auto& src : {walk, chuo, osaka}) {
            const tracks::AddResult r = ts.add(src);
            ASSERT_TRUE(r) << r.error;
            EXPECT_EQ(core::read_file(d.paths.TRACKS_DIR / r.track->file), core::read_file(src));
        }
    }
    TrackStore ts(d.paths);
    ts.load_all();
    // load_all fills in the list at once but leaves the points to a worker. Counts, points and the
    // dropping of unreadable logs can be checked only after this wait.
    ts.wait_loaded();
    ASSERT_EQ(ts.tracks.size(), 3u);
    const struct {
        const char* name;
        std::size_t count;
        const char* date;
    } want[] = {{"yamanote_walk", 603, "2026-11-03"}, {"chuo_log_sjis", 300, ""}, {"plain_latlon", 50, ""}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ts.tracks[i].name, want[i].name);
        EXPECT_EQ(ts.tracks[i].count, want[i].count) << want[i].name;
        EXPECT_EQ(ts.tracks[i].pts.size(), want[i].count) << want[i].name;
        EXPECT_EQ(ts.tracks[i].date, want[i].date) << want[i].name;
        EXPECT_EQ(ts.tracks[i].color, tracks::TRACK_COLORS[i]) << want[i].name;
    }
    // the walk around 東京 stays within a few kilometres of the loop
    const WorldBox b = tracks::TrackList::bounds(ts.tracks[0]);
    // World y grows southwards, so the higher latitude, 35.75, gives the smaller y. That is why
    // north is the lower bound for min_y and south the upper bound for max_y.
    const auto [west, north] = core::lonlat_to_world(35.75, 139.69);
    const auto [east, south] = core::lonlat_to_world(35.60, 139.79);
    EXPECT_GT(b.min_x, west);
    EXPECT_LT(b.max_x, east);
    EXPECT_GT(b.min_y, north);
    EXPECT_LT(b.max_y, south);
}

TEST(TrackStore, CsvImportHasNoDate) {
    Data d;
    TrackStore ts(d.paths);
    const tracks::AddResult r = ts.add(d.src.write("log.CSV", "lat,lon\n35,139\n35.1,139.1\n"));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.track->name, "log");
    EXPECT_EQ(r.track->file, "log.CSV");
    EXPECT_EQ(r.track->date, "");
}

// Display names and file names each take their own first free number. By the time walk.csv comes
// in, "walk", "walk (2)" and "walk (3)" are taken, so it shows as "walk (4)", while its file name
// is still free and stays as it is. A leading dot starts a name, not an extension, so the second
// ".gpx" becomes ".gpx_2" with the number at the end.
TEST(TrackStore, RepeatedImportsNumberNameAndFileIndependently) {
    Data d;
    TrackStore ts(d.paths);
    const auto walk = d.src.write("walk.gpx", walk_gpx());
    // The same base name from another folder. Only the base name counts for the copy, so this one
    // collides with the first walk although the source paths differ.
    const auto other_walk = d.src.write("other/walk.gpx", walk_gpx(36));
    const auto walk_csv = d.src.write("walk.csv", "1,2\n3,4\n");
    const auto plain = d.src.write("README", walk_gpx());
    const auto dotted = d.src.write(".gpx", walk_gpx());

    ASSERT_TRUE(ts.add(walk));
    ASSERT_TRUE(ts.add(other_walk));
    ASSERT_TRUE(ts.add(walk));
    ASSERT_TRUE(ts.add(walk_csv));   // a free file name, a taken display name
    ASSERT_TRUE(ts.add(plain));      // no extension
    ASSERT_TRUE(ts.add(plain));
    ASSERT_TRUE(ts.add(dotted));     // all name, no extension
    ASSERT_TRUE(ts.add(dotted));
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& t : ts.tracks) got.emplace_back(t.name, t.file);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"walk", "walk.gpx"},
                       {"walk (2)", "walk_2.gpx"},
                       {"walk (3)", "walk_3.gpx"},
                       {"walk (4)", "walk.csv"},
                       {"README", "README"},
                       {"README (2)", "README_2"},
                       {".gpx", ".gpx"},
                       {".gpx (2)", ".gpx_2"},
                   }));

    // a file left in the folder takes the file name but not the display name
    Data d2;
    // Put in the folder with no entry in the list. The import has to look at the folder as well as
    // at its own list, or it would write over this file.
    d2.write_copy("walk.gpx", "left over");
    TrackStore ts2(d2.paths);
    const tracks::AddResult r = ts2.add(walk);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.track->name, "walk");
    EXPECT_EQ(r.track->file, "walk_2.gpx");
    EXPECT_EQ(core::read_file(d2.paths.TRACKS_DIR / "walk.gpx"), "left over");
}

TEST(TrackStore, RefusedImportsChangeNothing) {
    Data d;
    d.write_meta({{"tracks", core::Json::array()}});
    const std::string before = core::read_file(d.paths.TRACKS_JSON);
    // The first two cases fail while reading, so the message carries the cause; the others read
    // but give fewer than the two points a log needs. In "one point" the second waypoint has a
    // latitude that is no number, which leaves one. An empty `holds` is found at position 0 in any
    // text, so it asks for nothing.
    const struct {
        const char* what;
        fs::path path;
        std::string starts;  // the message starts with this
        std::string holds;   // and holds this
    } cases[] = {
        {"missing file", d.src / "gone.gpx", "読めなかったぬん: ", "gone.gpx"},
        {"broken XML", d.src.write("bad.gpx", "<gpx><trkpt lat=\"1\" lon=\"2\">"), "読めなかったぬん: ", "line 1"},
        {"one point", d.src.write("one.gpx", gpx("<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"x\" lon=\"2\"/>")), NO_POINTS, ""},
        {"no positions", d.src.write("none.csv", "a,b\nx,y\n"), NO_POINTS, ""},
        {"not a text file", d.src.write("bin.csv", "\x80\xFF\x80\xFF"), NO_POINTS, ""},
    };
    // Each case has a new store but they share one folder, so the checks after the loop cover all
    // the refusals together: one stray copy or one rewrite of the list by any of them would show.
    for (const auto& c : cases) {
        TrackStore ts(d.paths);
        const tracks::AddResult r = ts.add(c.path);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.error.rfind(c.starts, 0), 0u) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.holds), std::string::npos) << c.what << ": " << r.error;
        EXPECT_TRUE(ts.tracks.empty()) << c.what;
    }
    EXPECT_TRUE(d.copies().empty());
    EXPECT_EQ(core::read_file(d.paths.TRACKS_JSON), before);
}

TEST(TrackStore, TracksFolderThatCannotBeMadeIsReported) {
    Data d;
    // A plain file under the folder's name makes the folder impossible to create whatever rights
    // the user has, so the test also works when run as root.
    core::write_file_atomic(d.paths.TRACKS_DIR, "a file where the folder belongs");
    TrackStore ts(d.paths);
    const tracks::AddResult r = ts.add(d.src.write("walk.gpx", walk_gpx()));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error.rfind("取り込みに失敗したぬん: ", 0), 0u) << r.error;
    EXPECT_TRUE(ts.tracks.empty());
    EXPECT_FALSE(fs::exists(d.paths.TRACKS_JSON));
}

TEST(TrackStore, ListThatCannotBeWrittenLeavesNoHalfImport) {
    Data d;
    TrackStore ts(d.paths);
    ASSERT_TRUE(ts.add(d.src.write("first.gpx", walk_gpx())));
    // a folder where the list belongs: no file can be renamed over it, not even by root
    fs::remove(d.paths.TRACKS_JSON);
    // The list is written last, after the copy and its prepared form, so a failure here has to
    // undo both of those and the entry in memory. The checks below go through each in turn, and
    // see that the first log keeps everything it had.
    fs::create_directory(d.paths.TRACKS_JSON);
    const auto walk = d.src.write("walk.gpx", walk_gpx());
    const tracks::AddResult r = ts.add(walk);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error.rfind("ログの一覧を保存できなかったぬん: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("tracks.json"), std::string::npos) << r.error;
    EXPECT_EQ(names(ts), std::vector<std::string>{"first"});
    EXPECT_EQ(d.copies(), std::vector<std::string>{"first.gpx"});
    std::vector<std::string> data;
    for (const auto& e : fs::directory_iterator(d.dir.path())) data.push_back(core::path_to_utf8(e.path().filename()));
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"tracks", "tracks.json"}));  // no temporary file left
    EXPECT_FALSE(fs::exists(tracks::prepared_path(d.paths.TRACKS_DIR / "walk.gpx")));
    EXPECT_TRUE(fs::exists(tracks::prepared_path(d.paths.TRACKS_DIR / "first.gpx")));

    // once the list can be written the log goes in as if it were the first try
    fs::remove(d.paths.TRACKS_JSON);
    // The same store tries again, so this also shows that the failure left nothing reserved: the
    // plain name walk.gpx is free, and with one track on the list the colour is the second one.
    const tracks::AddResult again = ts.add(walk);
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(again.track->file, "walk.gpx");
    EXPECT_EQ(again.track->color, tracks::TRACK_COLORS[1]);
    EXPECT_EQ(d.meta()["tracks"].size(), 2u);
}

TEST(TrackStore, ColoursGoRoundByCount) {
    Data d;
    TrackStore ts(d.paths);
    const auto src = d.src.write("t.gpx", walk_gpx());
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(ts.add(src));
    // The colour is taken by the number of tracks on the list at the time, modulo the palette's 8:
    // the ninth import finds 8 tracks, and 8 % 8 = 0.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(ts.tracks[i].color, tracks::TRACK_COLORS[i % 8]) << i;
    EXPECT_EQ(ts.tracks[8].color, tracks::TRACK_COLORS[0]);  // the ninth starts again

    // after a removal the count decides: the new one repeats a colour still on the map
    ts.remove("t (2)");
    // Nine less one leaves 8 tracks, so the colour index is 0 again, though the first and the last
    // track already have that colour. The name and the file both fall back to number 2, the gap
    // left by the removal.
    const tracks::AddResult r = ts.add(src);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.track->color, tracks::TRACK_COLORS[0]);
    EXPECT_EQ(r.track->name, "t (2)");
    EXPECT_EQ(r.track->file, "t_2.gpx");
}

TEST(TrackStore, RemoveDropsEveryTrackOfTheNameAndItsCopy) {
    Data d;
    d.write_copy("a.gpx", walk_gpx());
    d.write_copy("b.gpx", walk_gpx());
    d.write_copy("b_2.gpx", walk_gpx());
    d.write_copy("c.gpx", walk_gpx());
    // Two entries called "b" can only come from a list written by hand, as imports number their
    // names. Removal goes by name, so it has to take both entries and both copies, and not stop at
    // the first match.
    d.write_meta({{"tracks",
                   {{{"name", "a"}, {"file", "a.gpx"}},
                    {{"name", "b"}, {"file", "b.gpx"}},
                    {{"name", "c"}, {"file", "c.gpx"}},
                    {{"name", "b"}, {"file", "b_2.gpx"}}}}});
    TrackStore ts(d.paths);
    ts.load_all();
    ts.wait_loaded();
    ASSERT_EQ(names(ts), (std::vector<std::string>{"a", "b", "c", "b"}));

    ts.remove("b");
    EXPECT_EQ(names(ts), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(d.copies(), (std::vector<std::string>{"a.gpx", "c.gpx"}));
    EXPECT_EQ(d.meta()["tracks"].size(), 2u);

    fs::remove(d.paths.TRACKS_DIR / "a.gpx");  // a copy already gone is no obstacle
    // The copy is deleted by hand first, so the entry must go even when there is no file to
    // delete. A name that is on no entry changes nothing. The list on disk is read afterwards to
    // see that it followed.
    ts.remove("a");
    ts.remove("nobody");
    EXPECT_EQ(names(ts), std::vector<std::string>{"c"});
    EXPECT_EQ(d.meta()["tracks"][0]["name"], "c");
}

TEST(TrackStore, RemoveNeverReachesOutsideTheFolder) {
    Data d;
    TrackStore ts(d.paths);
    // The tracks folder lies directly in the data folder, so "../precious.gpx" names this very
    // file. It has to exist, or the test would pass without proving that the path was refused.
    const auto outside = d.dir.write("precious.gpx", walk_gpx());
    tracks::Track t;
    t.name = "odd";
    t.file = "../precious.gpx";
    // Put straight into the list, past the checks of add and load_all, so that remove itself has
    // to refuse the path. The entry still goes; only the file stays.
    ts.tracks.push_back(t);
    ts.remove("odd");
    EXPECT_TRUE(ts.tracks.empty());
    EXPECT_TRUE(fs::exists(outside));
}

TEST(TrackStore, LoadAllRestoresWhatWasSaved) {
    Data d;
    {
        TrackStore ts(d.paths);
        ASSERT_TRUE(ts.add(d.src.write("walk.gpx", walk_gpx())));
        ASSERT_TRUE(ts.add(d.src.write("ride.csv", "lat,lon\n34,135\n34.5,135.5\n35,136\n")));
        // Visibility is a plain field and changing it writes nothing. The list on disk follows
        // only with save_meta, which is what the restart below reads.
        ts.tracks[0].visible = false;
        ts.save_meta();
    }
    TrackStore ts(d.paths);
    ts.load_all();
    ts.wait_loaded();
    ASSERT_EQ(ts.tracks.size(), 2u);
    const tracks::Track& a = ts.tracks[0];
    EXPECT_EQ(a.name, "walk");
    EXPECT_EQ(a.file, "walk.gpx");
    EXPECT_EQ(a.color, tracks::TRACK_COLORS[0]);
    EXPECT_FALSE(a.visible);
    EXPECT_EQ(a.date, "2024-05-06");
    EXPECT_EQ(a.count, 2u);
    const tracks::Track& b = ts.tracks[1];
    EXPECT_EQ(b.name, "ride");
    EXPECT_EQ(b.color, tracks::TRACK_COLORS[1]);
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.date, "");
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(b.pts.back(), core::lonlat_to_world(35, 136));

    // a reload replaces the list rather than adding to it
    ts.load_all();
    ts.wait_loaded();
    EXPECT_EQ(ts.tracks.size(), 2u);
}

TEST(TrackStore, LoadAllDefaultsAndVisibility) {
    Data d;
    for (const char* f : {"a.gpx", "b.gpx", "c.gpx", "d.gpx", "e.gpx", "f.gpx", "g.gpx", "h.gpx", "i.gpx"})
        d.write_copy(f, walk_gpx());
    // A missing "visible" means shown; a present one goes by whether the value is empty or zero.
    // So null, 0, "" and [] hide the track, while "no" shows it because it is a string with
    // something in it.
    d.write_meta(core::Json::parse(R"({"tracks": [
        {"file": "a.gpx"},
        {"file": "b.gpx", "name": "B", "color": [1, 2, 3], "visible": false, "date": "2020-01-01"},
        {"file": "c.gpx", "visible": null},
        {"file": "d.gpx", "visible": 0},
        {"file": "e.gpx", "visible": ""},
        {"file": "f.gpx", "visible": []},
        {"file": "g.gpx", "visible": "no"},
        {"file": "h.gpx", "visible": 1},
        {"file": "i.gpx", "visible": true}
    ]})"));
    TrackStore ts(d.paths);
    ts.load_all();
    ts.wait_loaded();
    ASSERT_EQ(ts.tracks.size(), 9u);
    const tracks::Track& a = ts.tracks[0];
    // With no name stored, the file's name is shown whole, extension included, unlike an import,
    // which drops the extension.
    EXPECT_EQ(a.name, "a.gpx");
    EXPECT_EQ(a.color, tracks::TRACK_COLORS[0]);
    EXPECT_TRUE(a.visible);
    EXPECT_EQ(a.date, "");  // the stored date, not the file's
    const tracks::Track& b = ts.tracks[1];
    EXPECT_EQ(b.name, "B");
    EXPECT_EQ(b.color, (tracks::TrackColor{1, 2, 3}));
    EXPECT_EQ(b.date, "2020-01-01");
    const bool visible[] = {true, false, false, false, false, false, true, true, true};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(ts.tracks[i].visible, visible[i]) << ts.tracks[i].file;
}

TEST(TrackStore, LoadAllBringsHostileValuesInRange) {
    // Numbers out of range are brought to the nearest end and fractions rounded: 1e308 becomes
    // 255, -1e308 becomes 0, 127.5 becomes 128. A colour with a wrong part, or with two parts
    // instead of three, is dropped whole for the default. Visibility asks only for non-zero, so
    // 1e-300 shows and -0.0 hides. A name that is blank, even with an ideographic space, or not a
    // string gives way to the file's name.
    const struct {
        const char* members;  // besides "file"
        const char* name;     // "": the file's name
        tracks::TrackColor color;
        bool visible;
    } cases[] = {
        {R"("name": "w", "color": [1e308, -1e308, 127.5])", "w", {255, 0, 128}, true},
        {R"("name": "w", "color": [18446744073709551615, 123456789012345678901234567890, 0])", "w", {255, 255, 0}, true},
        {R"("name": "w", "color": [1, 2, "3"], "visible": 18446744073709551615)", "w", tracks::TRACK_COLORS[0], true},
        {R"("name": "w", "color": [1, 2], "visible": 1e-300)", "w", tracks::TRACK_COLORS[0], true},
        {R"("name": "", "visible": -0.0)", "", tracks::TRACK_COLORS[0], false},
        {R"("name": " \u3000\t")", "", tracks::TRACK_COLORS[0], true},
        {R"("name": 1e308)", "", tracks::TRACK_COLORS[0], true},
    };
    for (const auto& c : cases) {
        Data d;
        d.write_copy("w.gpx", walk_gpx());
        // The list is put together as text, since integers beyond 64 bits and the escapes in the
        // names are to reach the parser exactly as a user's file would hold them.
        core::write_file_atomic(d.paths.TRACKS_JSON, std::string(R"({"tracks": [{"file": "w.gpx", )") + c.members + "}]}");
        TrackStore ts(d.paths);
        ts.load_all();
        ts.wait_loaded();
        ASSERT_EQ(ts.tracks.size(), 1u) << c.members;
        const tracks::Track& t = ts.tracks[0];
        EXPECT_EQ(t.name, *c.name ? c.name : "w.gpx") << c.members;
        EXPECT_EQ(t.color, c.color) << c.members;
        EXPECT_EQ(t.visible, c.visible) << c.members;
        EXPECT_EQ(t.count, 2u) << c.members;
        // whatever it read as, the track can be taken off the list by the name it shows
        ts.remove(t.name);
        EXPECT_TRUE(ts.tracks.empty()) << c.members;
        EXPECT_TRUE(d.copies().empty()) << c.members;
    }
}

TEST(TrackStore, LoadAllPassesOverWhatDoesNotRead) {
    Data d;
    d.write_copy("good.gpx", walk_gpx());
    d.write_copy("broken.gpx", "<gpx><trkpt");
    d.write_copy("single.csv", "lat,lon\n1,2\n");
    fs::create_directories(d.paths.TRACKS_DIR / "folder.gpx");
    // A readable log that really lies where "../outside.gpx" points, so only the rule that files
    // stay inside the folder can keep it off the list.
    d.dir.write("outside.gpx", walk_gpx());
    d.write_meta(core::Json::parse(R"({"tracks": [
        {"name": "deleted", "file": "deleted.gpx"},
        {"name": "broken", "file": "broken.gpx"},
        {"name": "single", "file": "single.csv"},
        {"name": "folder", "file": "folder.gpx"},
        {"name": "no file"},
        {"name": "numeric file", "file": 7},
        {"name": "outside", "file": "../outside.gpx"},
        "not an entry",
        {"name": "good", "file": "good.gpx"}
    ]})"));
    TrackStore ts(d.paths);
    ts.load_all();
    ts.wait_loaded();
    EXPECT_EQ(names(ts), std::vector<std::string>{"good"});
    // tracks.json keeps them until the next change writes the list
    EXPECT_EQ(d.meta()["tracks"].size(), 9u);
    // Any change writes the whole list from memory, so this import is what drops the eight entries
    // that did not load: nine on disk become "good" and "new".
    ASSERT_TRUE(ts.add(d.src.write("new.gpx", walk_gpx())));
    const core::Json meta = d.meta();
    ASSERT_EQ(meta["tracks"].size(), 2u);
    EXPECT_EQ(meta["tracks"][0]["name"], "good");
    EXPECT_EQ(meta["tracks"][1]["name"], "new");
}

// The files beside tracks.json: what load_all kept aside.
std::vector<std::string> kept_lists(const Data& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d.paths.DATA)) {
        const std::string name = core::path_to_utf8(e.path().filename());
        // The dot at the end of the prefix leaves out tracks.json itself.
        if (name.starts_with("tracks.json.")) out.push_back(name);
    }
    return out;
}

TEST(TrackStore, LoadAllOnMissingOrEmptyListIsEmpty) {
    // Not a damaged list: nothing is kept aside. A copy in the folder that no entry names is
    // listed then, and told.
    const char* docs[] = {nullptr, "{}", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{\"tracks\": []}"};
    // The null pointer stands for no file at all; the others are proper JSON without entries, some
    // after a byte-order mark. A copy taken in from the folder is named as an import would be, "a"
    // and not "a.gpx".
    for (const char* doc : docs) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(copy);
            Data d;
            if (copy) d.write_copy("a.gpx", walk_gpx());
            if (doc) core::write_file_atomic(d.paths.TRACKS_JSON, doc);
            TrackStore ts(d.paths);
            // An entry left in memory before the load. It must be gone afterwards even when there
            // is no list to read, so loading clears first and never adds to what was there.
            ts.tracks.push_back(tracks::Track{});
            ts.load_all();
            ts.wait_loaded();
            EXPECT_EQ(names(ts), copy ? std::vector<std::string>{"a"} : std::vector<std::string>{}) << (doc ? doc : "(no file)");
            EXPECT_EQ(ts.notices.size(), copy ? 1u : 0u) << (doc ? doc : "(no file)");
            EXPECT_TRUE(kept_lists(d).empty()) << (doc ? doc : "(no file)");
        }
    }
}

TEST(TrackStore, UnreadableListIsKeptAsideAndMadeAgainFromTheCopies) {
    // Not every case is broken text: a list at the top and an object under "tracks" both parse,
    // and are refused for their shape. All of them hold walk.gpx in some form where it could be
    // salvaged, but the entries are made from the copies instead.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not JSON", R"({"tracks": [{"name": "散歩", "file": "walk.gpx")"},
        {"a byte-order mark before garbage", "\xEF\xBB\xBFgarbage"},
        {"a list at the top", R"([{"name": "散歩", "file": "walk.gpx"}])"},
        {"tracks an object", R"({"tracks": {"name": "散歩", "file": "walk.gpx"}})"},
        {"not UTF-8", "{\"tracks\": [{\"name\": \"\x8EU\x95\xE0\", \"file\": \"walk.gpx\"}]}"},
        // Nested past the bound anywhere: 100,000 levels crashed the start, the list being
        // copied one call a level as it was read.
        {"nested 100,000 levels", pitamaru::test::nested_json(100000, pitamaru::test::Nesting::arrays)},
        {"an entry nested 100,000 levels",
         R"({"tracks": [{"name": "散歩", "file": "walk.gpx", "x": )" +
             pitamaru::test::nested_json(100000, pitamaru::test::Nesting::mixed) + "}]}"},
        // the list's object, the list, the entry and 62 levels in it: one past the bound
        {"an entry one level too deep",
         R"({"tracks": [{"name": "散歩", "file": "walk.gpx", "x": )" +
             pitamaru::test::nested_json(core::JSON_MAX_DEPTH - 2, pitamaru::test::Nesting::objects) + "}]}"},
    };
    for (const auto& c : cases) {
        Data d;
        // Copied in on two days, the ride after the walk; a prepared form that is damaged.
        d.write_copy("walk.gpx", walk_gpx());
        d.write_copy("ride.csv", "lat,lon\n34,135\n34.5,135.5\n35,136\n");
        // The list made again is ordered by the time of the copies, oldest first. The times are
        // set so that this differs from the alphabet: ride.csv comes before walk.gpx by name but
        // is a day younger.
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(d.paths.TRACKS_DIR / "walk.gpx", now - std::chrono::hours(48));
        fs::last_write_time(d.paths.TRACKS_DIR / "ride.csv", now - std::chrono::hours(24));
        // No store has run in this folder yet, so the folder for prepared forms has to be made by
        // hand. The damaged form must not keep the log off the list: its two points and its date
        // have to come from the copy.
        fs::create_directories(tracks::prepared_path(d.paths.TRACKS_DIR / "walk.gpx").parent_path());
        core::write_file_atomic(tracks::prepared_path(d.paths.TRACKS_DIR / "walk.gpx"), "damaged");
        core::write_file_atomic(d.paths.TRACKS_JSON, c.bytes);

        TrackStore ts(d.paths);
        ts.load_all();
        ts.wait_loaded();
        ASSERT_EQ(names(ts), (std::vector<std::string>{"walk", "ride"})) << c.what;
        const struct {
            std::string file, date;
            tracks::TrackColor color;
            std::size_t count;
        } expected[] = {{"walk.gpx", "2024-05-06", tracks::TRACK_COLORS[0], 2}, {"ride.csv", "", tracks::TRACK_COLORS[1], 3}};
        for (std::size_t i = 0; i < 2; ++i) {
            const tracks::Track& t = ts.tracks[i];
            EXPECT_EQ(t.file, expected[i].file) << c.what;
            EXPECT_EQ(t.date, expected[i].date) << c.what;
            EXPECT_EQ(t.color, expected[i].color) << c.what;
            EXPECT_TRUE(t.visible) << c.what;
            EXPECT_EQ(t.count, expected[i].count) << c.what;
        }

        // The damaged list is kept as it was, beside the new one, which names both logs.
        const std::vector<std::string> kept = kept_lists(d);
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_TRUE(kept[0].starts_with("tracks.json.broken-")) << kept[0];
        EXPECT_EQ(core::read_file(d.paths.DATA / kept[0]), c.bytes) << c.what;
        // Read after wait_loaded, because the date is found in the log itself. It has to be on
        // disk by now, or the next start would read a good list without it.
        const core::Json meta = d.meta();
        ASSERT_TRUE(meta.is_object() && meta["tracks"].is_array()) << c.what;
        ASSERT_EQ(meta["tracks"].size(), 2u) << c.what;
        EXPECT_EQ(meta["tracks"][0]["file"], "walk.gpx") << c.what;
        EXPECT_EQ(meta["tracks"][0]["date"], "2024-05-06") << c.what;
        EXPECT_EQ(meta["tracks"][1]["file"], "ride.csv") << c.what;

        ASSERT_EQ(ts.notices.size(), 1u) << c.what;
        const std::string& notice = ts.notices[0];
        EXPECT_NE(notice.find(core::path_to_utf8(d.paths.TRACKS_JSON)), std::string::npos) << notice;
        EXPECT_NE(notice.find(kept[0]), std::string::npos) << notice;
        EXPECT_NE(notice.find("GPSログは tracks フォルダのコピーから並べ直したぬん"), std::string::npos) << notice;

        // The next start reads the new list as it is, and has nothing to tell.
        TrackStore next(d.paths);
        // The new list is well formed, so this start neither puts another file aside nor adds a
        // notice. Were it to fail, every start would leave one more broken list behind.
        next.load_all();
        next.wait_loaded();
        EXPECT_EQ(names(next), names(ts)) << c.what;
        EXPECT_EQ(next.tracks[0].date, "2024-05-06") << c.what;
        EXPECT_TRUE(next.notices.empty()) << c.what;
        EXPECT_EQ(kept_lists(d).size(), 1u) << c.what;
    }
}

TEST(TrackStore, ListMadeAgainIsWrittenBeforeTheLogsAreRead) {
    // A start that ends while the logs are still being read leaves them listed all the same.
    Data d;
    d.write_copy("walk.gpx", walk_gpx());
    core::write_file_atomic(d.paths.TRACKS_JSON, "garbage");
    {
        TrackStore ts(d.paths);
        ts.load_all();
        // There is no wait_loaded before this on purpose: the list has to be on disk when load_all
        // returns, however far the worker has come.
        const core::Json meta = d.meta();
        ASSERT_TRUE(meta.is_object() && meta["tracks"].is_array());
        ASSERT_EQ(meta["tracks"].size(), 1u);
        EXPECT_EQ(meta["tracks"][0]["file"], "walk.gpx");
    }
    // An import goes on the list made again, never over the damaged one.
    TrackStore ts(d.paths);
    ts.load_all();
    ASSERT_TRUE(ts.add(d.src.write("ride.csv", "lat,lon\n34,135\n34.5,135.5\n")));
    EXPECT_EQ(names(ts), (std::vector<std::string>{"walk", "ride"}));
    EXPECT_EQ(d.meta()["tracks"].size(), 2u);
    // Two stores have loaded by now but only one file was put aside: the second found the list
    // made by the first. The import then wrote over that new list, and the damaged bytes are still
    // there in full.
    ASSERT_EQ(kept_lists(d).size(), 1u);
    EXPECT_EQ(core::read_file(d.paths.DATA / kept_lists(d)[0]), "garbage");
}

// ---- the import worker ----

// A timed GPX log of `points` track points, some tens of megabytes for hundreds of thousands.
std::string big_gpx(std::size_t points) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    // A point takes 84 bytes of text, so 100 leaves room for the frame around them and the string
    // is never moved while it grows. 300,000 points come to about 25 megabytes.
    out.reserve(points * 100);
    // Points are one second apart: number 3661 is stamped 01:01:01. After 86,400 points the clock
    // starts again on the same day, so the log's date is 2024-05-06 for any size.
    for (std::size_t i = 0; i < points; ++i)
        fmt::format_to(std::back_inserter(out),
                       "<trkpt lat=\"{:.7f}\" lon=\"{:.7f}\"><time>2024-05-06T{:02}:{:02}:{:02}Z</time></trkpt>\n",
                       35.0 + static_cast<double>(i) * 1e-6, 139.0 + static_cast<double>(i % 1000) * 1e-5,
                       i / 3600 % 24, i / 60 % 60, i % 60);
    out += "</trkseg></trk></gpx>\n";
    return out;
}

// Every file under the tracks folder with its bytes, prepared forms included: what an import
// that leaves nothing behind leaves as it was.
std::map<std::string, std::string> folder_files(const Data& d) {
    // Keys are paths relative to the tracks folder, so files in .prepared and .importing are
    // compared as well. Empty folders do not show, and a tracks folder never made equals one
    // without files.
    std::map<std::string, std::string> out;
    if (!fs::exists(d.paths.TRACKS_DIR)) return out;
    for (const auto& e : fs::recursive_directory_iterator(d.paths.TRACKS_DIR))
        if (e.is_regular_file())
            out[core::path_to_utf8(fs::relative(e.path(), d.paths.TRACKS_DIR))] = core::read_file(e.path());
    return out;
}

// What an import told the UI thread, in order.
struct Told {
    std::vector<tracks::ImportProgress> progress;
    std::vector<std::pair<std::string, std::string>> imported;  // file name, error
    std::vector<bool> done;

    // The callbacks hold a pointer to this object, so it must not be moved or copied, and must be
    // alive whenever the store may report. Only the name and the error of a result are kept, since
    // its track pointer would not outlast later changes to the list.
    explicit Told(TrackStore& ts) {
        ts.on_import_progress = [this](const tracks::ImportProgress& p) { progress.push_back(p); };
        ts.on_imported = [this](const fs::path& src, const tracks::AddResult& r) {
            imported.emplace_back(core::path_to_utf8(src.filename()), r.error);
        };
        ts.on_import_done = [this](bool stopped) { done.push_back(stopped); };
    }
    bool ended() const { return !done.empty(); }
};

TEST(TrackImport, ABigLogIsReadOnTheWorkerWithItsBytesCounted) {
    Data d;
    const std::string bytes = big_gpx(300000);
    const fs::path src = d.src.write("big.gpx", bytes);
    TrackStore ts(d.paths);
    ts.load_all();
    Told told(ts);
    // The UI thread goes on with its events while the log is read.
    int ticks_while_importing = 0;
    QTimer tick;
    // Counts the timer's ticks that fall while an import runs; importing() adds 1 or 0. If the UI
    // thread read the file itself, no tick would come in that time and the count would stay at 0.
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks_while_importing += ts.importing(); });
    tick.start(1);
    ASSERT_TRUE(ts.import_files({src}));
    EXPECT_TRUE(ts.importing());
    // A second call during an import is refused, not queued. The single entry in told.imported
    // further down shows that the refused one left no trace.
    EXPECT_FALSE(ts.import_files({src}));  // one at a time
    // The wait has to run the event loop: the end of the import is told on this thread, and a
    // plain blocking wait would never see it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.ended(); }, 120000));
    EXPECT_GT(ticks_while_importing, 0);
    EXPECT_FALSE(ts.importing());

    ASSERT_FALSE(told.progress.empty());
    for (std::size_t i = 1; i < told.progress.size(); ++i) EXPECT_GE(told.progress[i].done, told.progress[i - 1].done);
    const tracks::ImportProgress& last = told.progress.back();
    EXPECT_EQ(last.name, "big.gpx");
    EXPECT_EQ(last.files, 1u);
    EXPECT_EQ(last.done, bytes.size());
    EXPECT_EQ(last.size, bytes.size());
    EXPECT_FALSE(last.reading);
    // At least one report has to fall in the middle of the file, with some but not all bytes read.
    // This is why the log is made so large: a small one could be read between two reports.
    EXPECT_TRUE(std::any_of(told.progress.begin(), told.progress.end(),
                            [](const tracks::ImportProgress& p) { return p.reading && p.done > 0 && p.done < p.size; }));

    EXPECT_EQ(told.imported, (std::vector<std::pair<std::string, std::string>>{{"big.gpx", ""}}));
    EXPECT_EQ(told.done, std::vector<bool>{false});
    ASSERT_EQ(names(ts), std::vector<std::string>{"big"});
    EXPECT_EQ(ts.tracks[0].count, 300000u);
    EXPECT_EQ(ts.tracks[0].date, "2024-05-06");
    EXPECT_EQ(d.meta()["tracks"][0]["file"], "big.gpx");
    EXPECT_EQ(core::read_file(d.paths.TRACKS_DIR / "big.gpx"), bytes);
    const auto files = folder_files(d);
    EXPECT_EQ(files.size(), 2u);  // the copy and its prepared form, no temporary copy
    EXPECT_TRUE(files.count(core::path_to_utf8(fs::relative(tracks::prepared_path(d.paths.TRACKS_DIR / "big.gpx"), d.paths.TRACKS_DIR))));
}

TEST(TrackImport, StoppedAtAnyStepLeavesTheFolderAndTheListAsBefore) {
    // The import is held at each step while the stop is raised; "handed over" is a file read
    // whole and handed to the UI thread, but not yet taken in.
    for (const char* step : {"read", "copied", "placed", "prepared", "handed over"}) {
        SCOPED_TRACE(step);
        Data d;
        TrackStore ts(d.paths);
        ts.load_all();
        ASSERT_TRUE(ts.add(d.src.write("first.gpx", walk_gpx())));
        const auto files_before = folder_files(d);
        const std::string list_before = core::read_file(d.paths.TRACKS_JSON);

        // A handshake between the two threads: the step sets reached and then sleeps until go is
        // set. The test thread waits without running events, so each step has to be called on the
        // worker; called on this thread it would never come, and the test would hang.
        std::atomic<bool> reached = false, go = false;
        ts.import_step = [&](std::string_view name) {
            if (name != step) return;
            reached = true;
            reached.notify_one();
            go.wait(false);
        };
        Told told(ts);
        ASSERT_TRUE(ts.import_files({d.src.write("walk.gpx", walk_gpx(36.0)), d.src.write("ride.csv", "34,135\n35,136\n")}));
        reached.wait(false);
        // The stop is raised before the worker is let go, so it always finds the stop when it
        // wakes. The other way round the import could finish first, and the result would depend on
        // timing.
        ts.cancel_import();
        go = true;
        go.notify_one();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.ended(); }, 20000));

        EXPECT_EQ(told.done, std::vector<bool>{true});
        // A stopped file is not reported as a failed one: on_imported is not called at all, and
        // only the true given to on_import_done tells of the stop.
        EXPECT_TRUE(told.imported.empty());  // neither the stopped log nor the one after it
        EXPECT_EQ(names(ts), std::vector<std::string>{"first"});
        EXPECT_EQ(core::read_file(d.paths.TRACKS_JSON), list_before);
        EXPECT_EQ(folder_files(d), files_before);

        // The next import goes on as if the stopped one had never begun.
        ts.import_step = nullptr;
        // The hook is cleared first, or it would go on setting flags for a step that is over.
        // Getting walk.gpx and not walk_2.gpx shows that the stopped import left no file holding
        // the name.
        ASSERT_TRUE(ts.import_files({d.src / "walk.gpx"}));
        ts.wait_imported();
        EXPECT_EQ(names(ts), (std::vector<std::string>{"first", "walk"}));
        EXPECT_EQ(ts.tracks[1].file, "walk.gpx");
    }
}

TEST(TrackImport, TheStoreGoingAwayStopsItsImportAndLeavesNothing) {
    Data d;
    const fs::path src = d.src.write("big.gpx", big_gpx(200000));
    // With the empty name the store goes away at once, wherever the worker happens to be. The
    // other two wait for a step, so that the end surely comes with the file read, or with the
    // prepared form already written and so to be taken back.
    for (const char* step : {"", "read", "prepared"}) {
        SCOPED_TRACE(step);
        {
            TrackStore ts(d.paths);
            ts.load_all();
            std::atomic<bool> reached = false;
            ts.import_step = [&](std::string_view name) {
                if (name != step) return;
                reached = true;
                reached.notify_one();
            };
            ASSERT_TRUE(ts.import_files({src}));
            if (*step) reached.wait(false);
        }  // as when the window closes: the worker is stopped and joined
        EXPECT_TRUE(folder_files(d).empty());
        // The list is written only when a log is taken in on the UI thread. This thread runs no
        // events here, so no list may appear, and loading an empty folder does not write one
        // either.
        EXPECT_FALSE(fs::exists(d.paths.TRACKS_JSON));
    }
}

// A copy of `src` brought into the tracks folder by `add` in a child process that is killed at
// the named step of the import.
void import_killed_at(const core::Paths& paths, const fs::path& src, std::string_view step) {
    // A separate process, so that the import can die without any cleanup while the test lives on
    // to look at the folder. It calls add, which works in the calling thread; fork carries over no
    // other.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        TrackStore ts(paths);
        ts.import_step = [step](std::string_view name) {
            // SIGKILL cannot be caught, so no destructor runs and no temporary file is removed:
            // what the folder holds at this step is what stays.
            if (name == step) raise(SIGKILL);
        };
        ts.add(src);
        // Reached only if the named step never came. Returning instead would go on with the test
        // in two processes over the same folder; _exit also skips the exit handlers taken over
        // from the parent. The parent then sees no signal and fails with the status 768, which is
        // 3 in the high byte.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(TrackImport, WhatAKilledImportLeftIsCleanedOrListedAtTheNextStart) {
    // The turning point is the move into the tracks folder. Before it, what lies about is a
    // temporary part and is cleared away; after it, the copy is whole and is kept, though
    // tracks.json does not name it yet.
    const struct {
        const char* step;
        bool listed;  // the whole copy was in the folder: the next start lists it
    } cases[] = {{"read", false}, {"copied", false}, {"placed", true}, {"prepared", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Data d;
        {
            TrackStore ts(d.paths);
            ASSERT_TRUE(ts.add(d.src.write("first.gpx", walk_gpx())));
        }
        const fs::path big = d.src.write("big.gpx", big_gpx(20000));
        import_killed_at(d.paths, big, c.step);

        TrackStore ts(d.paths);
        ts.load_all();
        ts.wait_loaded();
        EXPECT_FALSE(fs::exists(d.paths.TRACKS_DIR / ".importing"));
        if (!c.listed) {
            EXPECT_EQ(names(ts), std::vector<std::string>{"first"});
            EXPECT_TRUE(ts.notices.empty());
            EXPECT_EQ(d.copies(), std::vector<std::string>{"first.gpx"});
            continue;
        }
        ASSERT_EQ(names(ts), (std::vector<std::string>{"first", "big"}));
        const tracks::Track& t = ts.tracks[1];
        EXPECT_EQ(t.file, "big.gpx");
        // The copy is listed as an import would have done it: it comes second, so it gets the
        // second colour, and its date is read from the log.
        EXPECT_EQ(t.color, tracks::TRACK_COLORS[1]);
        EXPECT_EQ(t.count, 20000u);
        EXPECT_EQ(t.date, "2024-05-06");
        ASSERT_EQ(ts.notices.size(), 1u);
        EXPECT_NE(ts.notices[0].find("   big.gpx"), std::string::npos) << ts.notices[0];
        const core::Json meta = d.meta();
        ASSERT_EQ(meta["tracks"].size(), 2u);
        EXPECT_EQ(meta["tracks"][1]["file"], "big.gpx");
        EXPECT_EQ(meta["tracks"][1]["date"], "2024-05-06");

        // Listed, the copy is no longer new: the next start has nothing to tell.
        TrackStore next(d.paths);
        next.load_all();
        next.wait_loaded();
        EXPECT_EQ(names(next), names(ts));
        EXPECT_TRUE(next.notices.empty());
    }
}

TEST(TrackImport, LeftoversOfEarlierWritesAreCleanedAndUnreadCopiesMovedAside) {
    Data d;
    {
        TrackStore ts(d.paths);
        ASSERT_TRUE(ts.add(d.src.write("walk.gpx", walk_gpx())));
        // The name ends as a temporary copy's does, but an entry in the list names it. Cleaning by
        // the look of the name alone would delete a user's log.
        ASSERT_TRUE(ts.add(d.src.write("odd.tmp1-2", walk_gpx(36.0))));  // a log of a strange name
    }
    const fs::path tracks = d.paths.TRACKS_DIR;
    const fs::path prepared = tracks::prepared_path(tracks / "walk.gpx");
    const std::string prepared_bytes = core::read_file(prepared);
    // As the writes of a program ended part way leave them: temporary copies of every kind, a
    // copy no entry names that does not read, and the files a file manager adds.
    d.write_copy("ride.gpx.tmp4242-0", walk_gpx().substr(0, 50));
    // Made here because write_copy makes only the tracks folder itself. Inside go a copy under its
    // final name and a temporary one: both are unfinished imports, so the whole folder has to go.
    fs::create_directories(tracks / ".importing");
    d.write_copy(".importing/big.gpx", "<gpx>");
    d.write_copy(".importing/big.gpx.tmp4242-1", "<gp");
    core::write_file_atomic(prepared.parent_path() / "ride.gpx.pts.tmp4242-2", "half");
    // Neither listed nor readable, so it can be neither shown nor thrown away: it moves to .unread
    // with its bytes unchanged, and the notice names it. Thumbs.db next to it is not taken for a
    // log, so it stays where it is and is not mentioned.
    d.write_copy("junk.gpx", "<gpx><trk>");
    d.write_copy("Thumbs.db", "thumbnails");

    TrackStore ts(d.paths);
    ts.load_all();
    ts.wait_loaded();
    EXPECT_EQ(names(ts), (std::vector<std::string>{"walk", "odd"}));
    // The sort is by bytes, so the capital T comes before the small letters.
    EXPECT_EQ(d.copies(), (std::vector<std::string>{"Thumbs.db", "odd.tmp1-2", "walk.gpx"}));
    EXPECT_FALSE(fs::exists(tracks / ".importing"));
    EXPECT_FALSE(fs::exists(prepared.parent_path() / "ride.gpx.pts.tmp4242-2"));
    // The good prepared form lies beside the temporary one that is cleared away, and has to come
    // through the cleaning as it was.
    EXPECT_EQ(core::read_file(prepared), prepared_bytes);
    EXPECT_EQ(core::read_file(tracks / ".unread" / "junk.gpx"), "<gpx><trk>");
    ASSERT_EQ(ts.notices.size(), 1u);
    EXPECT_NE(ts.notices[0].find("   junk.gpx"), std::string::npos) << ts.notices[0];
    EXPECT_NE(ts.notices[0].find(".unread"), std::string::npos) << ts.notices[0];
    EXPECT_EQ(d.meta()["tracks"].size(), 2u);

    TrackStore next(d.paths);
    next.load_all();
    next.wait_loaded();
    EXPECT_EQ(names(next), names(ts));
    EXPECT_TRUE(next.notices.empty());
}

TEST(TrackStore, Bounds) {
    tracks::Track t;
    // Each of the four bounds is taken over from a point without arithmetic, so comparing for
    // equality is exact. No single point holds both minima, so x and y have to be searched
    // separately.
    t.pts = {{0.5, 0.4}, {0.2, 0.6}, {0.7, 0.3}};
    const WorldBox b = tracks::TrackList::bounds(t);
    EXPECT_EQ(b.min_x, 0.2);
    EXPECT_EQ(b.min_y, 0.3);
    EXPECT_EQ(b.max_x, 0.7);
    EXPECT_EQ(b.max_y, 0.6);
}

// ---- drawing ----

// A 100 × 100 frame at zoom 0 centred on the world's middle: one world unit is 256 pixels, and
// screen points map to world points without rounding.
struct Canvas {
    // As in Data, dir comes before store, which is built from its path and must be gone before the
    // folder is.
    View view;
    QImage image{100, 100, QImage::Format_RGB32};
    test::TempDir dir;
    TrackStore store{core::Paths::in(dir.path())};

    Canvas() {
        view.zoom = 0;
        view.cx = 0.5;
        view.cy = 0.5;
        view.w = 100;
        view.h = 100;
    }
    static std::pair<double, double> world(double sx, double sy) {
        // The inverse of the view: the screen's middle, 50, is world 0.5, and 40 pixels to its
        // right, at 90, is 0.5 + 40 / 256 = 0.65625. Division by 256 is exact in binary, so whole
        // pixels come back whole.
        return {0.5 + (sx - 50) / 256.0, 0.5 + (sy - 50) / 256.0};
    }
    // No shape is set, so the store draws the points themselves and not a simplified level. The
    // reference points into the store's vector and may not outlast the next add.
    tracks::Track& add(std::vector<std::pair<double, double>> screen, tracks::TrackColor color = tracks::TRACK_COLORS[0], bool visible = true) {
        tracks::Track t;
        t.name = "t" + std::to_string(store.tracks.size());
        t.color = color;
        t.visible = visible;
        for (const auto& [x, y] : screen) t.pts.push_back(world(x, y));
        store.tracks.push_back(std::move(t));
        return store.tracks.back();
    }
    // Gives back the number of polylines, one for each unbroken run of two points or more, not one
    // for each track. The canvas is cleared first, so a canvas can be drawn again, and the painter
    // ends on return, before any pixel is read.
    int draw() {
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        return store._draw_tracks(p, view);
    }
    QRgb at(int x, int y) const { return image.pixel(x, y); }
    bool blank() const {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0xFF000000) return false;
        return true;
    }
};

QRgb rgb(const tracks::TrackColor& c) { return qRgb(c[0], c[1], c[2]); }

// Antialiased edges of curved joins may leave a trace of the background.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

TEST(DrawTracks, ThreePixelLinesWithRoundJoins) {
    Canvas c;
    c.add({{10, 50}, {50, 50}, {50, 90}}, tracks::TRACK_COLORS[2]);
    // The line turns back on itself at (90, 20). A round join reaches half the pen's width past
    // the turn, to x = 91.5, so column 92 stays black; a pointed join at so sharp an angle would
    // run on past it.
    c.add({{60, 20}, {90, 20}, {60, 24}}, tracks::TRACK_COLORS[2]);  // a hairpin
    EXPECT_EQ(c.draw(), 2);
    EXPECT_EQ(c.at(30, 50), rgb(tracks::TRACK_COLORS[2]));
    // The line covers y from 48.5 to 51.5. Rows 49 and 50 lie wholly inside and have the full
    // colour, rows 48 and 51 are half covered and so not asked about, and row 47 is untouched.
    EXPECT_EQ(c.at(30, 49), rgb(tracks::TRACK_COLORS[2]));  // 3 pixels wide
    EXPECT_EQ(c.at(30, 47), 0xFF000000u);
    EXPECT_EQ(c.at(50, 70), rgb(tracks::TRACK_COLORS[2]));
    // the outer corner is filled (no bevel, no gap) ...
    EXPECT_TRUE(near(c.at(50, 49), rgb(tracks::TRACK_COLORS[2])));
    // ... but only round it: no miter spike past the hairpin's turn
    EXPECT_EQ(c.at(92, 20), 0xFF000000u);
}

TEST(DrawTracks, OnlyVisibleTracksLaterOnTop) {
    Canvas c;
    c.add({{10, 50}, {90, 50}}, tracks::TRACK_COLORS[0]);
    c.add({{50, 10}, {50, 90}}, tracks::TRACK_COLORS[1], false);
    c.add({{10, 30}, {90, 70}}, tracks::TRACK_COLORS[3]);
    c.add({{10, 50}, {40, 50}}, tracks::TRACK_COLORS[4]);
    // The hidden track is not counted. The points below are chosen so that list order decides: the
    // diagonal covers the first line at the centre, and the last track covers its left part but
    // ends at x = 40.
    EXPECT_EQ(c.draw(), 3);
    EXPECT_EQ(c.at(50, 20), 0xFF000000u);  // hidden
    EXPECT_EQ(c.at(20, 50), rgb(tracks::TRACK_COLORS[4]));
    EXPECT_EQ(c.at(50, 50), rgb(tracks::TRACK_COLORS[3]));
    EXPECT_EQ(c.at(80, 50), rgb(tracks::TRACK_COLORS[0]));
}

TEST(DrawTracks, RunsBreakAtTheMarginAndShortRunsVanish) {
    const double far = -3000 - 50;  // just past the margin
    // The margin itself counts as outside: -3000 breaks the run, -2999 does not. A point is kept
    // if it lies at least 1.2 pixels from the last kept one in x or in y, so (51, 51) after (50,
    // 50) is dropped, while 1.5 along one axis is enough. A run left with one point draws nothing,
    // as with one point between two outside ones.
    const struct {
        const char* what;
        std::vector<std::pair<double, double>> screen;
        int polylines;
    } cases[] = {
        {"all far outside", {{-3500, 50}, {-3100, 60}, {4000, 50}}, 0},
        {"one point inside between two outside", {{far, 50}, {50, 50}, {150 + 3000, 50}}, 0},
        {"break and rejoin", {{10, 40}, {90, 40}, {far, 50}, {90, 60}, {10, 60}}, 2},
        {"exactly on the margin is outside", {{-3000, 50}, {10, 50}, {90, 50}}, 1},
        {"just inside the margin joins the run", {{-2999, 50}, {10, 50}}, 1},
        {"points within 1.2 pixels collapse", {{50, 50}, {51, 51}, {50.5, 50.5}}, 0},
        {"a step of 1.5 pixels across is kept", {{50, 50}, {51.5, 50}}, 1},
        {"a step of 1.5 pixels down is kept", {{50, 50}, {50.5, 51.5}}, 1},
        {"a single point", {{50, 50}}, 0},
    };
    for (const auto& k : cases) {
        Canvas c;
        c.add(k.screen);
        EXPECT_EQ(c.draw(), k.polylines) << k.what;
        if (k.polylines == 0) {
            EXPECT_TRUE(c.blank()) << k.what;
        }
    }

    // nothing is drawn towards the point that broke the run
    Canvas c;
    // A line towards the outside point would come in from the left edge and cross (10, 50). The
    // run starts at x = 20 instead, so that pixel has to stay black.
    c.add({{-3000, 50}, {20, 50}, {90, 50}});
    c.draw();
    EXPECT_EQ(c.at(10, 50), 0xFF000000u);
    EXPECT_EQ(c.at(50, 50), rgb(tracks::TRACK_COLORS[0]));
}

TEST(DrawTracks, ServesAsTheFrameLayer) {
    Canvas c;
    c.add({{10, 50}, {90, 50}}, tracks::TRACK_COLORS[5]);
    FrameLayers layers;
    layers.tracks = [&c](QPainter& p, const View& v) { c.store._draw_tracks(p, v); };
    // The larger frame keeps its centre at world (0.5, 0.5), which moves to pixel (200, 150). The
    // line from 10 to 90 lay 40 pixels to either side of the centre, so it now runs from 160 to
    // 240 and covers the pixel asked for.
    View view = c.view;  // larger, so that the legend stays clear of the line
    view.w = 400;
    view.h = 300;
    store::Store empty(core::Paths::in(c.dir.path()));
    Renderer renderer;
    QImage frame;
    renderer.render(frame, empty, view, DisplayOptions{}, layers);
    EXPECT_EQ(frame.pixel(200, 150), rgb(tracks::TRACK_COLORS[5]));
}

// A long line reaches the painter in pieces; it must look like the one polyline it stands for,
// with round joints where the pieces meet and flat ends.
TEST(DrawTracks, LongLineLooksLikeOnePolyline) {
    // inside the frame, and starting well off its left edge (pieces there are left out)
    for (const double start : {10.0, -70.0}) {
        Canvas c;
        std::vector<std::pair<double, double>> zigzag;
        // Neighbours are 0.8 pixels apart across, less than the 1.2 that keeps a point, but at
        // least 10 apart in height: odd ones lie between 40 and 46, even ones between 56 and 60.
        // So none is dropped, and the reference may draw all 100. Starting at -70, only the last
        // dozen points, from x = 0.4 on, fall inside the frame.
        for (int i = 0; i < 100; ++i) zigzag.emplace_back(start + i * 0.8, i % 2 ? 40.0 + i % 7 : 60.0 - i % 5);
        c.add(zigzag, tracks::TRACK_COLORS[0]);
        // Counted as one polyline however many pieces reach the painter, since the count goes by
        // runs.
        EXPECT_EQ(c.draw(), 1);

        QImage whole(100, 100, QImage::Format_RGB32);
        whole.fill(Qt::black);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            // The pen has to match the store's in width, join and cap, or the two pictures would
            // differ for reasons that have nothing to do with the pieces.
            QPen pen(QColor(rgb(tracks::TRACK_COLORS[0])));
            pen.setWidthF(3);
            pen.setJoinStyle(Qt::RoundJoin);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            std::vector<QPointF> line;
            for (const auto& [x, y] : zigzag) line.emplace_back(x, y);
            p.drawPolyline(line.data(), static_cast<int>(line.size()));
        }
        // Only the smoothing of a few edge pixels may differ where pieces overlap.
        int uncovered = 0, far_off = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const QRgb a = c.at(x, y), b = whole.pixel(x, y);
                // Counts pixels that are pure black in one picture and not in the other. That
                // finds both a gap between pieces and paint beyond the line's outline, such as an
                // end that is not flat. The strength of shared edge pixels is left to far_off,
                // which allows a difference of 96 in a channel.
                uncovered += (a == 0xFF000000u) != (b == 0xFF000000u);
                far_off += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                     std::abs(qBlue(a) - qBlue(b))}) > 96;
            }
        }
        EXPECT_EQ(uncovered, 0) << start;
        EXPECT_EQ(far_off, 0) << start;
    }
}

}  // namespace
}  // namespace pitamaru::map
