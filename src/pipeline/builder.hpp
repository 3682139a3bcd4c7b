// The station master builder: turns the three dataset files in the data folder into the station
// master (stations.json) and the station areas (voronoi.json) that the program reads.
#pragma once
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/log.hpp"
#include "core/prefectures.hpp"

namespace pitamaru::net {
class CancelToken;
}

namespace pitamaru::pipeline {

// The source tag written into stations.json; the record store recognises the master by it.
inline constexpr std::string_view SOURCE = "kotorail station_database";

// Prefecture names by the dataset's prefecture number n (JIS X 0401 code) at index n - 1.
inline constexpr const auto& PREFS = core::PREF_ORDER;

// A dataset file that is missing, unreadable or not in the expected shape; the message is the
// one the user reads.
struct BuildError : std::runtime_error {
    explicit BuildError(const std::string& message, std::string file_name = {})
        : std::runtime_error(message), file(std::move(file_name)) {}
    // The dataset file at fault, by its name in the data folder; empty when none is.
    std::string file;
};

// Rebuilds stations.json and voronoi.json in `data` (the tools' folder, core::tool_data_dir(), when empty) from the dataset
// files there and returns the number of stations written. Progress goes to `log`, and so does
// what was left out: a station whose code came before (the first one stays), an area of more
// than MAX_AREA_POINTS points even thinned (pipeline/area_thinning). Throws BuildError for a bad input, and net::Cancelled
// once `cancel` is raised (looked at between stations and between areas), both before anything
// is written: the two files are written together at the end. A failed write throws
// core::FileError (voronoi.json is written first, so it may then stand beside the old
// stations.json).
std::size_t build(const std::filesystem::path& data = {}, const core::Log& log = core::print_line,
                  const net::CancelToken* cancel = nullptr);

}  // namespace pitamaru::pipeline
