// The GPS log formats the program reads, as one table: per format its name, its file name
// extensions, its size limit and its reader. A new format is one entry here and one reader.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "tracks/track_files.hpp"

namespace pitamaru::tracks {

struct LogFormat {
    std::string_view name;                     // as the file dialog and the menus name it
    std::span<const std::string_view> extensions;  // with the dot, in lower case
    std::uintmax_t max_bytes;                  // a larger file is refused before it is read
    TrackPoints (*parse)(std::string_view bytes, bool with_times);
};

// Every format, the one a name of no known extension is read as first.
std::span<const LogFormat> log_formats();

// The format whose extension ends the file name, in any case; the first of the table for any
// other name (a log saved as .xml or without an extension is most often a GPX).
const LogFormat& log_format_for(const std::filesystem::path& path);

// The file dialog's filter: every log at once, then each format, then every file.
std::string log_dialog_filter();

// The formats' names, `between` each two: "GPX / CSV" for a title, "GPXかCSV" in a sentence.
std::string log_format_names(std::string_view between = " / ");

}  // namespace pitamaru::tracks
