// Files the program could not use, kept beside themselves under a name of their own
// (NAME.KIND-YYYYMMDD-HHMMSS, then "-2", "-3", ... when that second's name is taken): never over
// one kept before and never deleted, so that the player can still look at what was there.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pitamaru::core {

// "YYYYMMDD-HHMMSS" of now, local time.
std::string local_stamp();

// The first free name of `file` + "." + kind + "-" + stamp (kind: "broken", "damaged", ...).
std::filesystem::path aside_name(const std::filesystem::path& file, std::string_view kind, std::string_view stamp);

// Renames `file` to aside_name(file, kind, local_stamp()) and returns that name. Throws
// FileError; the file is then where it was.
std::filesystem::path set_aside(const std::filesystem::path& file, std::string_view kind = "broken");

// Sets `file` aside as "broken" byte for byte (renamed, or copied when it cannot move: another
// program may hold it open), then writes `replacement` in its place, so that the next start
// finds a sound file. The name it was kept under; nullopt, with the reason in `failure`, when it
// could not be kept (and the file is left as it was).
std::optional<std::filesystem::path> keep_aside_replaced(const std::filesystem::path& file, std::string_view replacement,
                                                         std::string& failure);

}  // namespace pitamaru::core
