// Downloads the three files of the station dataset into a data folder, skipping files that are
// already there, so that a second run does nothing.
#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/log.hpp"
#include "net/http_client.hpp"

namespace pitamaru::pipeline {

// Raised when the dataset address is not set; the message tells the user how to set it.
struct FetchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DatasetFile {
    std::string_view remote;  // appended to the dataset address
    std::string_view local;   // name in the data folder
    // A larger download is refused: some fifteen times the size of today's file and more, so
    // that only a wrong address or a broken server reaches it.
    std::size_t max_bytes;
};

inline constexpr std::size_t MIB = 1024 * 1024;

inline constexpr std::array<DatasetFile, 3> FILES = {{
    {"out/main/station.json", "kotorail_station.json", 64 * MIB},  // about 4 MB
    {"out/main/line.json", "kotorail_line.json", 8 * MIB},         // about 75 kB
    {"src/company.csv", "kotorail_company.csv", 4 * MIB},          // about 18 kB
}};

inline constexpr std::string_view UA = "pitamaru/1.0 (personal hobby tool)";

// A file this size or smaller counts as missing (an error page or an interrupted copy).
inline constexpr std::uintmax_t PRESENT_ABOVE = 1000;

// The setting in settings.json that holds the dataset's base address.
inline constexpr std::string_view DATASET_URL_KEY = "dataset_url";

// The dataset address from settings.json in `data`, with a trailing slash added when missing;
// empty when unset.
std::string dataset_url(const std::filesystem::path& data);

// Fetches the missing files through `http` into `data` (empty: core::tool_data_dir(), "data"
// beside the tool), reporting each step to `log`.
// Every failure is thrown: net::HttpError (network, error status, a file past its max_bytes,
// net::Cancelled once `cancel` is raised), FetchError (no address set), core::FileError (folder
// or file cannot be written). A file is replaced only by a complete download; a failed one leaves
// any older copy as it was.
bool fetch(net::HttpClient& http, const std::filesystem::path& data = {},
           const core::Log& log = core::print_line, bool force = false,
           const net::CancelToken* cancel = nullptr);

}  // namespace pitamaru::pipeline
