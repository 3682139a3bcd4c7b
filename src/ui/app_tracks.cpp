// GPS logs: importing files, fitting the map to a track, the list window.
#include "ui/app.hpp"

namespace pitamaru::ui {

void App::import_track() {}
void App::show_tracks() {}

}  // namespace pitamaru::ui
