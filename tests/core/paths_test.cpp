#include "core/paths.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

using test::ScopedEnv;

TEST(Paths, DataFolderFollowsOverrideThenAppdataThenHome) {
    ScopedEnv home("HOME", "/home/hanako");
    {
        ScopedEnv data("PITAMARU_DATA", "/tmp/ぴたまる試験");
        ScopedEnv appdata("APPDATA", "/appdata");
        EXPECT_EQ(data_dir(), path_from_utf8("/tmp/ぴたまる試験"));
    }
    ScopedEnv data("PITAMARU_DATA", "");  // empty counts as unset
#ifndef PITAMARU_PORTABLE
    {
        ScopedEnv appdata("APPDATA", "/appdata");
        EXPECT_EQ(data_dir(), fs::path("/appdata/pitamaru"));
    }
    for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv appdata("APPDATA", unset_or_empty);
        EXPECT_EQ(data_dir(), fs::path("/home/hanako/pitamaru"));
    }
#else
    EXPECT_EQ(data_dir(), exe_dir() / "data");
#endif
}

TEST(Paths, NamesEveryFileOfTheDataFolder) {
    const Paths p = Paths::in("/d");
    EXPECT_EQ(p.DATA, fs::path("/d"));
    EXPECT_EQ(p.DB_PATH, fs::path("/d/pitalog.db"));
    EXPECT_EQ(p.DB_BACKUP, fs::path("/d/pitalog.db.bak"));
    EXPECT_EQ(p.BACKUPS_DIR, fs::path("/d/backups"));
    EXPECT_EQ(p.STATIONS_JSON, fs::path("/d/stations.json"));
    EXPECT_EQ(p.VORONOI_JSON, fs::path("/d/voronoi.json"));
    EXPECT_EQ(p.EXCLUDED_JSON, fs::path("/d/excluded_stations.json"));
    EXPECT_EQ(p.SETTINGS_JSON, fs::path("/d/settings.json"));
    EXPECT_EQ(p.VIEWS_JSON, fs::path("/d/views.json"));
    EXPECT_EQ(p.TRACKS_JSON, fs::path("/d/tracks.json"));
    EXPECT_EQ(p.TRACKS_DIR, fs::path("/d/tracks"));
    EXPECT_EQ(p.TILES_DIR, fs::path("/d/tiles"));
}

TEST(Paths, ExecutableFolderHoldsThisTest) {
    EXPECT_TRUE(fs::is_directory(exe_dir()));
    EXPECT_TRUE(fs::exists(exe_dir() / "core_tests"));
}

}  // namespace
}  // namespace pitamaru::core
