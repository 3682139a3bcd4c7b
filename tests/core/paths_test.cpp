#include "core/paths.hpp"

#include <gtest/gtest.h>

#include "core/platform.hpp"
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

TEST(Paths, ToolsKeepTheirDataBesideThemOnlyOutsideTheSystemsProgramFolders) {
    for (const char* system : {"/usr/bin", "/usr/bin/", "/usr/local/bin", "/bin", "/usr/games"})
        EXPECT_TRUE(platform::system_program_folder(system)) << system;
    for (const char* own : {"/usr", "/usr/bin/pitamaru", "/home/hanako/bin", "/opt/pitamaru", "/tmp"})
        EXPECT_FALSE(platform::system_program_folder(own)) << own;

    // This test lies in the build tree, which it may write: the tools' "data" beside it.
    const ToolFolder here = tool_data_folder();
    EXPECT_EQ(here.path, exe_dir() / "data");
    EXPECT_FALSE(here.instead);
    EXPECT_FALSE(fs::exists(here.path));  // only told, never made
}

TEST(Paths, TheUsersFolderIsTheInstalledProgramsInEveryLayout) {
    ScopedEnv home("HOME", "/home/hanako");
    ScopedEnv appdata("APPDATA", nullptr);
    {
        ScopedEnv data("PITAMARU_DATA", nullptr);
        EXPECT_EQ(user_data_dir(), fs::path("/home/hanako/pitamaru"));
    }
    ScopedEnv data("PITAMARU_DATA", "/tmp/mine");
    EXPECT_EQ(user_data_dir(), fs::path("/tmp/mine"));
}

TEST(Paths, ExecutableFolderHoldsThisTest) {
    EXPECT_TRUE(fs::is_directory(exe_dir()));
    EXPECT_TRUE(fs::exists(exe_dir() / "core_tests"));
}

}  // namespace
}  // namespace pitamaru::core
