// The prepared form of an imported GPS log: its world points and simplified levels in a small
// binary file in the tracks folder, so that a start reads them instead of parsing the log again.
// It is a cache and nothing more: it names the size and time of the copy it was made from, and
// one that is missing, older, of another version or damaged is made again from the copy.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/track_levels.hpp"

namespace pitamaru::tracks {

struct PreparedLog {
    std::vector<WorldPoint> pts;  // the log's points in world coordinates, in file order
    std::vector<TrackLevel> levels;
};

// Where the prepared form of `copy` lives: a folder of its own inside the tracks folder, so that
// no name of it can be taken by a copy or take one's name.
// The body's checksum as the file carries it: enough to tell a damaged file from a whole one,
// not meant against anyone forging one.
std::uint64_t prepared_checksum(std::string_view bytes);

std::filesystem::path prepared_path(const std::filesystem::path& copy);

// The points and levels of a log read from a file (throws what read_points throws).
PreparedLog prepare_log(const std::vector<std::pair<double, double>>& latlon);

// Writes the prepared form of `copy` as the copy is now, atomically; throws core::FileError.
void write_prepared(const std::filesystem::path& copy, const PreparedLog& log);

// The prepared form of `copy` when it is there, whole, of this version and made from the copy as
// it is now; nullopt otherwise.
std::optional<PreparedLog> read_prepared(const std::filesystem::path& copy);

// What a reader of the prepared form needs: the form itself, made again from the copy when
// there is none that fits (and written for the next start, when the folder takes it). nullopt
// when the copy does not read or holds fewer than two points. With `date`, the copy is read
// whatever the prepared form, for the day of its first timed point as an import takes it.
std::optional<PreparedLog> load_prepared(const std::filesystem::path& copy, std::optional<std::string>* date = nullptr);

}  // namespace pitamaru::tracks
