// settings.json through its one reader and writer: typed fields with their defaults, and saves
// that change only what this process changed, over the file as another writer left it.
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/atomic_file.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

using test::TempDir;

struct SettingsFile : ::testing::Test {
    TempDir dir;
    const Paths paths = Paths::in(dir.path());

    void write(const std::string& bytes) { write_file_atomic(paths.SETTINGS_JSON, bytes); }
    Json file() const { return load_json(paths.SETTINGS_JSON, nullptr); }
};

TEST_F(SettingsFile, ReadsEachKeyOrItsDefault) {
    const Settings none = Settings::load(paths);
    EXPECT_EQ(none.dataset_url, "");
    EXPECT_EQ(none.trip_gap_km, 5.0);
    EXPECT_FALSE(none.look_open);
    EXPECT_FALSE(none.show_areas);
    EXPECT_TRUE(none.areas_over_sea && none.show_tiles && none.show_logs);
    EXPECT_EQ(none.colour_mode, "visit");
    EXPECT_EQ(none.emphasis, "unvisited");

    write(R"({"dataset_url": " http://127.0.0.1:9/data ", "tile_url": "file:///t", "trip_gap_km": 12.5,
              "window": "1280x720", "look_open": false, "check_updates": true, "show_areas": true,
              "areas_over_sea": false, "show_tiles": false, "show_logs": false, "colour_mode": "attr",
              "emphasis": "visited",
              "dataset_stamps": {"kotorail_station.json": {"etag": "e1"}, "broken": 3, "empty": {}}})");
    const Settings s = Settings::load(paths);
    EXPECT_EQ(s.dataset_url, "http://127.0.0.1:9/data/");
    EXPECT_EQ(s.tile_url, "file:///t");
    EXPECT_EQ(s.trip_gap_km, 12.5);
    EXPECT_EQ(s.window, "1280x720");
    EXPECT_EQ(s.look_open, false);
    EXPECT_TRUE(s.check_updates && s.show_areas);
    EXPECT_FALSE(s.areas_over_sea || s.show_tiles || s.show_logs);
    EXPECT_EQ(s.colour_mode, "attr");
    EXPECT_EQ(s.emphasis, "visited");
    EXPECT_EQ(s.dataset_stamps, (DatasetStamps{{"kotorail_station.json", {"e1", ""}}}));

    // A hand edit of another type reads as the default, and stays in the file as it is.
    write(R"({"trip_gap_km": "far", "show_tiles": 0, "window": 1280, "look_open": "yes", "dataset_url": [1]})");
    Settings odd = Settings::load(paths);
    EXPECT_EQ(odd.trip_gap_km, 5.0);
    EXPECT_TRUE(odd.show_tiles);
    EXPECT_EQ(odd.window, "");
    EXPECT_FALSE(odd.look_open);
    EXPECT_EQ(odd.dataset_url, "");
    odd.show_logs = false;
    EXPECT_TRUE(odd.save());
    EXPECT_EQ(file(), Json::parse(R"({"trip_gap_km": "far", "show_tiles": 0, "window": 1280, "look_open": "yes",
                                      "dataset_url": [1], "show_logs": false})"));
}

// Each process, and each part of one, saves only what it changed, over the file as it is then:
// no writer puts back a key another changed since it read the file, nor drops one it does not know.
TEST_F(SettingsFile, ASaveChangesOnlyItsOwnKeys) {
    write(R"({"dataset_url": "http://127.0.0.1:9/data/",
              "dataset_stamps": {"kotorail_station.json": {"etag": "old", "last_modified": ""}},
              "zeta": {"kept": true}})");
    Settings window = Settings::load(paths);
    Settings update = Settings::load(paths);
    update.keep_stamps({{"kotorail_station.json", {"new", ""}}});
    EXPECT_TRUE(update.save());
    // written beside both, as a hand edit would be
    Json edited = file();
    edited["alpha"] = "x";
    save_json(paths.SETTINGS_JSON, edited);

    window.look_open = false;
    EXPECT_TRUE(window.save());
    window.window = "1600x900";
    EXPECT_TRUE(window.save());
    update.show_areas = true;
    EXPECT_TRUE(update.save());

    const Json now = file();
    EXPECT_EQ(now["dataset_stamps"]["kotorail_station.json"]["etag"], "new");
    EXPECT_EQ(now["zeta"], (Json{{"kept", true}}));
    EXPECT_EQ(now["alpha"], "x");
    EXPECT_EQ(now["look_open"], false);
    EXPECT_EQ(now["window"], "1600x900");
    EXPECT_EQ(now["show_areas"], true);
    EXPECT_EQ(Settings::load(paths).dataset_stamps.at("kotorail_station.json").etag, "new");
}

TEST_F(SettingsFile, NothingChangedWritesNothing) {
    const std::string bytes = "{ \"window\" :\"1280x720\", \"show_tiles\": true }";
    write(bytes);
    Settings s = Settings::load(paths);
    s.show_tiles = true;
    EXPECT_TRUE(s.save());
    EXPECT_EQ(read_file(paths.SETTINGS_JSON), bytes);
    EXPECT_FALSE(Settings::read(Json::object()).save());  // tied to no file
}

// A settings.json that does not read may be all that is left of the player's settings: no save
// writes over it; the change waits for a file that reads.
TEST_F(SettingsFile, NeverWritesOverAFileThatDoesNotRead) {
    const std::string bytes = R"({"window": )";
    write(bytes);
    Settings s = Settings::load(paths);
    s.window = "1280x720";
    EXPECT_FALSE(s.save());
    EXPECT_EQ(read_file(paths.SETTINGS_JSON), bytes);

    const auto kept = Settings::keep_unreadable_aside(paths);
    ASSERT_TRUE(kept && kept->kept);
    EXPECT_EQ(kept->why, Settings::Unread::not_json);
    EXPECT_EQ(read_file(*kept->kept), bytes);
    EXPECT_TRUE(s.save());
    EXPECT_EQ(file(), (Json{{"window", "1280x720"}}));
    EXPECT_FALSE(Settings::keep_unreadable_aside(paths));
}

}  // namespace
}  // namespace pitamaru::core
