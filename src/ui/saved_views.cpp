// Reading and changing the saved views.
#include "ui/saved_views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/world.hpp"

namespace pitamaru::ui {

namespace {

// A view as the program wrote it.
bool _readable_view(const core::Json& v) {
    if (!v.is_object()) return false;
    auto has = [&](const char* key, auto is) {
        auto it = v.find(key);
        return it != v.end() && (it.value().*is)();
    };
    auto absent_or_text = [&](const char* key) {
        auto it = v.find(key);
        return it == v.end() || it->is_string();
    };
    return has("name", &core::Json::is_string) && has("lat", &core::Json::is_number) &&
           has("lon", &core::Json::is_number) && has("zoom", &core::Json::is_number) &&
           absent_or_text("win") && absent_or_text("canvas");
}

// A readable view with its place and zoom brought onto the map; nullopt when one of them is not
// a finite number.
std::optional<core::Json> _shown_view(const core::Json& v, double min_zoom, double max_zoom) {
    const auto lat = core::json_number(v["lat"]), lon = core::json_number(v["lon"]), zoom = core::json_number(v["zoom"]);
    if (!lat || !lon || !zoom) return std::nullopt;
    const auto [on_lat, on_lon] = core::onto_world(*lat, *lon);
    const double on_zoom = std::clamp(*zoom, min_zoom, max_zoom);
    // Only what moved is replaced: a whole number stays written as it was.
    core::Json out = v;
    if (on_lat != *lat) out["lat"] = on_lat;
    if (on_lon != *lon) out["lon"] = on_lon;
    if (on_zoom != *zoom) out["zoom"] = on_zoom;
    return out;
}

// Every view but the one of that name.
core::Json _others(const core::Json& views, const std::string& name) {
    core::Json kept = core::Json::array();
    for (const auto& v : views)
        if (v["name"].get<std::string>() != name) kept.push_back(v);
    return kept;
}

}  // namespace

core::Json read_settings(const core::Paths& paths) {
    core::Json s = core::load_json(paths.SETTINGS_JSON, core::Json::object());
    return s.is_object() ? s : core::Json::object();
}

core::Json read_views(const core::Paths& paths, double min_zoom, double max_zoom) {
    const core::Json doc = core::load_json(paths.VIEWS_JSON, core::Json::object());
    core::Json out = core::Json::array();
    if (!doc.is_object()) return out;
    auto list = doc.find("views");
    if (list == doc.end() || !list->is_array()) return out;
    for (const auto& v : *list)
        if (_readable_view(v))
            if (auto shown = _shown_view(v, min_zoom, max_zoom)) out.push_back(std::move(*shown));
    return out;
}

void write_views(const core::Paths& paths, const core::Json& views) {
    core::Json doc = core::Json::object();
    doc["views"] = views;
    core::save_json(paths.VIEWS_JSON, doc);
}

std::string view_name(const core::Json& view) { return view["name"].get<std::string>(); }

std::string view_window(const core::Json& view) {
    auto it = view.find("win");
    return it != view.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string view_label(const core::Json& view) {
    return fmt::format("{}   ({:.2f}, {:.2f}  z{:.1f}  {})", view_name(view), view["lat"].get<double>(),
                       view["lon"].get<double>(), view["zoom"].get<double>(), view_window(view));
}

core::Json with_view(const core::Json& views, const core::Json& view) {
    core::Json kept = _others(views, view_name(view));
    kept.push_back(view);
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order
    std::stable_sort(kept.begin(), kept.end(),
                     [](const core::Json& a, const core::Json& b) { return view_name(a) < view_name(b); });
    return kept;
}

std::optional<core::Json> without_view(const core::Json& views, const std::string& name) {
    core::Json kept = _others(views, name);
    if (kept.size() == views.size()) return std::nullopt;
    return kept;
}

}  // namespace pitamaru::ui
