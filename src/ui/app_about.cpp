// The help text, the about window and opening the data folder.
#include "ui/app.hpp"

namespace pitamaru::ui {

void App::show_help() {}
void App::show_about() {}
void App::open_data_dir() {}

}  // namespace pitamaru::ui
