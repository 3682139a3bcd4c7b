// Readers of the GPS logs the user lays over the map: GPX files (track points, route points and
// waypoints) and CSV files with latitude and longitude columns.
#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pitamaru::map {

// A GPX file that is not well-formed XML; the message says what is wrong and where.
struct TrackFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TrackPoints {
    std::vector<std::pair<double, double>> points;  // (lat, lon) in degrees, in file order
    std::optional<std::string> date;                // the day of the first timed GPX point
    // Only when asked for: each point's time as the file writes it, or empty.
    std::vector<std::string> times;
};

// Every trkpt, rtept and wpt element in document order, whatever its namespace; an element without
// a numeric lat and lon is passed over. The date is the first 10 characters of the first point's
// time. Throws TrackFileError for bad XML and core::FileError when the file cannot be read.
TrackPoints parse_gpx(const std::filesystem::path& path);
TrackPoints parse_gpx_bytes(std::string_view bytes, bool with_times = false);

// Points of a CSV file in UTF-8 (with or without a byte-order mark) or code page 932. The columns
// come from a header naming latitude and longitude; without one, the first two columns from the
// first row on. Rows that do not read or lie off the globe are skipped; never a date. Times come
// from a header's time column (時刻, 日時, time, timestamp, datetime). Throws core::FileError
// when the file cannot be read.
TrackPoints parse_csv(const std::filesystem::path& path);
TrackPoints parse_csv_bytes(std::string_view bytes, bool with_times = false);

// parse_csv for a name ending in ".csv" in any case, parse_gpx for anything else.
TrackPoints read_points(const std::filesystem::path& path, bool with_times = false);
bool is_csv_name(const std::filesystem::path& path);

}  // namespace pitamaru::map
