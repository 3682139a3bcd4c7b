// The Help menu: the help box, the about window and opening the data folder.
#include "ui/about_window.hpp"
#include "ui/about_text.hpp"
#include "ui/app.hpp"
#include "ui/data_folder.hpp"

namespace pitamaru::ui {

void App::_show_help() { dialogs_.info("使いかた", std::string(HELP_TEXT)); }

void App::_show_about() {
    auto* about = new AboutWindow(store_.paths, dialogs_, this);
    connect(about, &AboutWindow::path_copied, this, [this] { _set_hint("記録の置き場所をコピーしたぬん"); });
    about->show();
}

void App::_open_data_dir() { open_data_folder(store_.paths, dialogs_); }

}  // namespace pitamaru::ui
