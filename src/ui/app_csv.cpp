// Taken stations in from a CSV or text file that names them, and out to a CSV file.
#include "ui/app.hpp"

namespace pitamaru::ui {

void App::import_csv() {}
void App::export_csv() {}

}  // namespace pitamaru::ui
