// Before the window program makes its toolkit: a desktop session to show the window in, or the
// words that say there is none, in place of the toolkit's abort.
#pragma once
#include <optional>
#include <string>

#include "core/command_line.hpp"

namespace pitamaru::core {

// The message (Japanese, then English, naming DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM) when
// the toolkit would find no screen: on Linux and the other Unix systems, neither DISPLAY nor
// WAYLAND_DISPLAY set, no QT_QPA_PLATFORM and no -platform or -display on the command line.
// nullopt when there is a screen to try (always on Windows and macOS).
std::optional<std::string> no_display_text(const CommandLine& line);

}  // namespace pitamaru::core
