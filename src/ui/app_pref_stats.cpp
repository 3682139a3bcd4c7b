// The prefecture progress window.
#include "ui/app.hpp"

namespace pitamaru::ui {

void App::show_pref_stats() {}

}  // namespace pitamaru::ui
