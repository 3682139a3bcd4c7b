// A damaged file kept under a name of its own (NAME.broken-YYYYMMDD-HHMMSS beside it), so that
// the next start makes the file anew while the player can still look at the old one.
#pragma once
#include <filesystem>

namespace pitamaru::bootstrap {

// Renames `file` to its set-aside name (with "-2", "-3", ... when one of that second is there)
// and returns that name. Never deletes anything. Throws core::FileError when the rename fails;
// the file is then where it was.
std::filesystem::path set_aside(const std::filesystem::path& file);

}  // namespace pitamaru::bootstrap
