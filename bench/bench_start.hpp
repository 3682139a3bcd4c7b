// The program's start as the benchmarks time it: the record store opened and the main window
// shown, up to its first frame on screen.
#pragma once
#include "core/paths.hpp"

namespace pitamaru::ui {
class Dialogs;
}

namespace pitamaru::bench {

// Seconds from opening the store in `paths` to the main window's first frame on screen.
double start_to_first_frame(const core::Paths& paths, ui::Dialogs& dialogs);

}  // namespace pitamaru::bench
