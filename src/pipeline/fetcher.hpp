// Downloads the three files of the station dataset into a data folder, skipping files that are
// already there, so that a second run does nothing.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"
#include "core/settings.hpp"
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

// The local names of the files that `data` lacks (absent, or too small to count as present).
std::vector<std::string_view> missing_here(const std::filesystem::path& data);

// The remote paths of the files that the dataset address `url` (ending in "/") does not hold
// (answered with a status that blames the address, such as 404), asking for each file's status
// alone. A file:// folder holds a file under its remote path or under its local name (a copy of
// a data folder); so does every other call here that asks the address for a file. Throws net::HttpError when no answer came, or the status error of a server in trouble
// (5xx, 408, 429): the files may well be there.
std::vector<std::string_view> missing_at(net::HttpClient& http, const std::string& url,
                                         const net::CancelToken* cancel = nullptr);

// What the server said about a file it sent, by local file name (kept in core::Settings).
using FileStamp = core::FileStamp;
using DatasetStamps = core::DatasetStamps;

// Whether the dataset at `url` changed since the files with these stamps were downloaded.
enum class Freshness { same, changed, unknown };
// Asks for each file's status alone, with the conditions of its stamp: changed when any file
// answers with other stamps, same when every file answers "not modified" or the stamps it was
// downloaded with; unknown when a file has no stamp or the server gives none. Throws
// net::HttpError when no answer came, and the status error when a file is answered with one (not
// there, or the server in trouble): the player is told which rather than that the data changed.
Freshness dataset_freshness(net::HttpClient& http, const std::string& url, const DatasetStamps& stamps,
                            const net::CancelToken* cancel = nullptr);

// Bytes of file `number` (1 to 3) received so far, of `total` (0 while unknown).
using FileBytes = std::function<void(std::size_t number, std::uint64_t received, std::uint64_t total)>;

// The waits of a dataset download. A server that sends nothing for the idle wait is given up
// on: a stalled file is told within half a minute, while a slow but steady line (the largest
// file is some 4 MB) never comes near it; an address that cannot even be reached is told as
// soon.
inline constexpr net::HttpTimeouts DOWNLOAD_WAITS{std::chrono::seconds(30), std::chrono::seconds(30)};

struct FetchOptions {
    bool force = false;  // download even the files that are present
    const net::CancelToken* cancel = nullptr;
    FileBytes on_bytes{};
    // Given the stamps of the files downloaded (the caller keeps them, core::Settings::keep_stamps).
    DatasetStamps* stamps = nullptr;
    // The dataset address (ending in "/"); empty: the one in the folder's settings.
    std::string url{};
    net::HttpTimeouts timeouts = DOWNLOAD_WAITS;
};

// Fetches the missing files through `http` into `data` (empty: core::tool_data_dir(), "data"
// beside the tool), reporting each step to `log`.
// Every failure is thrown: net::HttpError (network, error status, a file past its max_bytes,
// net::Cancelled once the token is raised), FetchError (no address set), core::FileError (folder
// or file cannot be written). A file is replaced only by a complete download; a failed one leaves
// any older copy as it was.
bool fetch(net::HttpClient& http, const std::filesystem::path& data = {},
           const core::Log& log = core::print_line, const FetchOptions& options = {});

}  // namespace pitamaru::pipeline
