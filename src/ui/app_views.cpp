// Saved views ("記憶した範囲") and window sizes.
#include "ui/app.hpp"

namespace pitamaru::ui {

void App::set_window_size(const std::string&) {}
void App::remember_window_size() {}
void App::rebuild_view_menu() {}
void App::save_current_view() {}
void App::delete_view() {}

}  // namespace pitamaru::ui
