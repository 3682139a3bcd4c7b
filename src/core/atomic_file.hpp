// Whole-file writes that never leave a half-written file: the bytes go to a temporary file in the
// same folder, are flushed to disk, and the temporary file is renamed over the target.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pitamaru::core {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Replaces `target` with `bytes`. The folder must exist. Throws FileError (naming the file and
// the system's reason) and leaves any old file untouched when any step fails.
void write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file as bytes. Throws FileError when it cannot be opened or read.
std::string read_file(const std::filesystem::path& path);

}  // namespace pitamaru::core
