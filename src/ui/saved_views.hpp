// The named pictures of the map ("記憶した範囲") in views.json, which the main window reads at
// start and keeps up to date, and the start's check of its files.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json_file.hpp"
#include "core/paths.hpp"

namespace pitamaru::ui {

// At start, before the window reads them: a settings.json or views.json that is there but does
// not read whole (it cannot be opened, is not JSON, nests past core::JSON_MAX_DEPTH, has another
// shape, or holds views the program cannot show) is kept aside byte for byte as
// NAME.broken-STAMP, and what did read is written in its place. One notice for the player per
// such file; one that cannot be kept aside is left as it is and never written over.
std::vector<std::string> keep_unreadable_aside(const core::Paths& paths);

// The saved views of views.json, leaving out entries the program cannot show, so that one
// hand-edited entry cannot keep the window from opening. A centre off the globe (a pan can take
// the map there) is brought to its edge and a zoom outside [min_zoom, max_zoom], the map's range,
// to the nearer end, so that the view still opens as near to the saved one as the map goes.
core::Json read_views(const core::Paths& paths, double min_zoom, double max_zoom);
// Never over a views.json that does not read whole, as for the settings: false then, and nothing
// written. Throws core::FileError when the write fails.
bool write_views(const core::Paths& paths, const core::Json& views);

// A readable view's name, and its window size ("WxH", empty when it has none).
std::string view_name(const core::Json& view);
std::string view_window(const core::Json& view);

// Its menu entry: "name   (lat, lon  zoom  WxH)".
std::string view_label(const core::Json& view);

// The views with `view` in place of any of the same name, sorted by name.
core::Json with_view(const core::Json& views, const core::Json& view);
// The views without the one of that name; nullopt when there is none.
std::optional<core::Json> without_view(const core::Json& views, const std::string& name);

}  // namespace pitamaru::ui
