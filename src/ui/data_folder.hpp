// The data folder as the user sees it: its path as they would type it, copying it, and opening
// it in the system's file manager.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "core/paths.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru::ui {

// Absolute, also when PITAMARU_DATA is relative.
std::filesystem::path data_folder(const core::Paths& paths);
std::string data_path(const core::Paths& paths);

// Opens a folder in the system's file manager, false when it could not; tests replace it so
// that no file manager starts.
using FolderOpener = std::function<bool(const std::filesystem::path&)>;
FolderOpener& folder_opener();

// Opens the data folder, or shows its path when no file manager would.
void open_data_folder(const core::Paths& paths, Dialogs& dialogs);

// Puts the data folder's path, and nothing else, on the clipboard.
void copy_data_path(const core::Paths& paths);

}  // namespace pitamaru::ui
