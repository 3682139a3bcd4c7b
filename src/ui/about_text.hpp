// The texts of the help box and the about window.
#pragma once
#include <string>
#include <string_view>

namespace pitamaru::ui {

// The about text, 40 lines each ending in a line break, with "{data}" for the data folder's path
// and "{dataset}" for the station dataset's web page. The land outline's credit shares the
// background map's heading line, so that the lines keep their places.
extern const std::string_view ABOUT_TEXT;

// The help text, 50 lines joined by line breaks.
extern const std::string_view HELP_TEXT;

// ABOUT_TEXT filled in; an empty `dataset_page` (no address set yet) says where it is set.
std::string about_text(std::string_view data, std::string_view dataset_page);

}  // namespace pitamaru::ui
