// The texts of the help box and the about window.
#pragma once
#include <string>
#include <string_view>

namespace pitamaru::ui {

// The about text, 40 lines each ending in a line break, with "{data}" for the data folder's path,
// "{source}" for the station data's name and "{dataset}" for the station dataset's web page. The land outline's credit shares the
// background map's heading line, so that the lines keep their places.
extern const std::string_view ABOUT_TEXT;

// The help text, 50 lines joined by line breaks.
extern const std::string_view HELP_TEXT;

// The station data's name line: the public dataset with its licence, or, while the bundled sample
// dataset is in use, that its stations are invented.
inline constexpr std::string_view DATASET_CREDIT = "公開の駅データセット （CC BY 4.0）";
inline constexpr std::string_view SAMPLE_CREDIT =
    "サンプルのデータ（架空の駅と路線ぬん。ここで付けた記録は本物の駅のものにはならないぬん）";

// ABOUT_TEXT filled in; an empty `dataset_page` (no address set yet) says where it is set, and
// `sample` names the sample dataset in place of the public one.
std::string about_text(std::string_view data, std::string_view dataset_page, bool sample = false);

}  // namespace pitamaru::ui
