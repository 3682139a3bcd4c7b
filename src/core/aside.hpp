// Files the program could not use, kept beside themselves under a name of their own
// (NAME.KIND-YYYYMMDD-HHMMSS, then "-2", "-3", ... when that second's name is taken): never over
// one kept before and never deleted, so that the player can still look at what was there.
#pragma once
#include <filesystem>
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

}  // namespace pitamaru::core
