// Readers of the GPS logs the user lays over the map: GPX files (track points, route points and
// waypoints) and CSV files with latitude and longitude columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pitamaru::tracks {

// A GPX file that is not well-formed XML, or a log past the limits below; the message says what
// is wrong and where.
struct TrackFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sizes no real log reaches, refused before reading: a GPX carries 130 to 220 bytes a point (a
// million points are about 214 MB), so 1 GiB holds five million points or more; a CSV log 40 to
// 100 bytes a row, so 512 MiB holds five million rows or more. Reading one at the limit costs
// about three times its size in memory (the bytes, the parser's copy and its nodes, the points).
inline constexpr std::uintmax_t GPX_MAX_BYTES = std::uintmax_t{1} << 30;
inline constexpr std::uintmax_t CSV_LOG_MAX_BYTES = std::uintmax_t{512} << 20;
// Points past this make the log refused, not cut short: ten times a million-point log (four
// months of a point every second), and 160 MB of points before they are prepared for drawing.
inline constexpr std::size_t LOG_MAX_POINTS = 10'000'000;

struct TrackPoints {
    std::vector<std::pair<double, double>> points;  // (lat, lon) in degrees, in file order
    std::optional<std::string> date;                // the day of the first timed GPX point
    // Only when asked for: each point's time as the file writes it, or empty.
    std::vector<std::string> times;
    // CSV: the lines (from 1) where a quote opened that did not close; each was read as if it
    // closed at its line's end, and the lines after it were read as usual.
    std::vector<std::size_t> unclosed;
};

// Every trkpt, rtept and wpt element in document order, whatever its namespace; an element without
// a numeric lat and lon is passed over. The date is the first 10 characters of the first point's
// time. Throws TrackFileError for bad XML and past the limits above, and core::FileError when the
// file cannot be read.
TrackPoints parse_gpx(const std::filesystem::path& path);
TrackPoints parse_gpx_bytes(std::string_view bytes, bool with_times = false);

// Points of a CSV file in UTF-8 (with or without a byte-order mark) or code page 932. The columns
// come from a header naming latitude and longitude; without one, the first two columns from the
// first row on. Rows that do not read or lie off the globe are skipped; never a date. Times come
// from a header's time column (時刻, 日時, time, timestamp, datetime). Throws core::FileError
// when the file cannot be read, and TrackFileError past the limits above or when a quote left
// open leaves fewer than two points (naming its line).
TrackPoints parse_csv(const std::filesystem::path& path);
TrackPoints parse_csv_bytes(std::string_view bytes, bool with_times = false);

// The points of a log, read by the reader its name's format has (tracks/log_formats).
TrackPoints read_points(const std::filesystem::path& path, bool with_times = false);

// Throws a TrackFileError when the log file is larger than its format's limit: checked before
// anything of it is read.
void check_log_size(const std::filesystem::path& path);

// The bytes of a log file, after its size is checked against its kind's limit (a TrackFileError
// before anything is read): what an import hands to its format's reader.
std::string read_log_file(const std::filesystem::path& path);

}  // namespace pitamaru::tracks
