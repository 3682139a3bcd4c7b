// Station masters and data folders for store tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::store::test {

struct Spec {
    std::int64_t id;
    std::string name;
    std::string pref = "東京都";
    std::string kana = "";
    int closed = 0;
    std::string attr = "";
    std::vector<Route> routes = {};
    std::vector<std::string> operators = {};
};

inline const std::string SOURCE = "kotorail station_database";

// Writes stations.json as the builder does and gives it a modification time of its own, so
// that every rewrite within one second still has a new stamp.
void write_master(const std::filesystem::path& file, const std::vector<Spec>& stations,
                  const std::string& source = SOURCE);

// A data folder in a temporary folder, and a store on it.
struct Folder {
    pitamaru::test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());

    void master(const std::vector<Spec>& stations, const std::string& source = SOURCE) {
        write_master(paths.STATIONS_JSON, stations, source);
    }
    std::unique_ptr<Store> open() {
        auto s = std::make_unique<Store>(paths);
        s->open();
        return s;
    }
};

// Rows of a query on the database file, each row's columns joined by "|".
std::vector<std::string> rows(Store& store, const std::string& sql);

// Overwrites bytes of a file in place: a file damaged on purpose.
void damage(const std::filesystem::path& file, std::size_t offset, std::string_view bytes);

// Every file below `dir` by its path relative to it, with its bytes: to see that nothing changed.
std::map<std::string, std::string> files_in(const std::filesystem::path& dir);

}  // namespace pitamaru::store::test
