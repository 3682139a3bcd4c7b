// Whether the data folder can be used at all, asked once at start before anything touches it: a
// folder that cannot be made, entered or written is told by name instead of failing on a later write.
#pragma once
#include <optional>
#include <string>

#include "core/paths.hpp"

namespace pitamaru::core {

// The player's message (what is wrong, what to do, the place, the system's words) when the data
// folder is a file, cannot be made, entered or written, or holds a read-only record file; nothing
// when all is well. Makes the folder when it is missing; the probe file it writes is removed.
std::optional<std::string> data_folder_problem(const Paths& paths);

}  // namespace pitamaru::core
