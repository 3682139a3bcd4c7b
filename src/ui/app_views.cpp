// Saved views ("記憶した範囲") and window sizes: the presets, the size the program opens with,
// and named pictures of the map that come back exactly, window size included.
#include "ui/app.hpp"

#include <QApplication>
#include <QMenu>

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "core/text.hpp"
#include "core/world.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {

namespace {

// A view as the program wrote it; anything else in views.json is left out so that one
// hand-edited entry cannot keep the window from opening.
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

std::string _name(const core::Json& view) { return view["name"].get<std::string>(); }

std::string _win(const core::Json& view) {
    auto it = view.find("win");
    return it != view.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The layout of a resized window runs from the event loop; the canvas has its new size only
// after that.
void _let_layout_settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

QString _menu_text(const std::string& s) {
    // "&" would mark a shortcut letter in a menu entry
    return QString::fromStdString(s).replace('&', "&&");
}

}  // namespace

core::Json App::read_settings(const core::Paths& paths) {
    core::Json s = core::load_json(paths.SETTINGS_JSON, core::Json::object());
    return s.is_object() ? s : core::Json::object();
}

core::Json App::read_views(const core::Paths& paths) {
    const core::Json doc = core::load_json(paths.VIEWS_JSON, core::Json::object());
    core::Json out = core::Json::array();
    if (!doc.is_object()) return out;
    auto list = doc.find("views");
    if (list == doc.end() || !list->is_array()) return out;
    for (const auto& v : *list)
        if (_readable_view(v)) out.push_back(v);
    return out;
}

std::string App::window_size() const { return size_text(width(), height()); }

void App::set_window_size(const std::string& size) {
    // Sizes from the menu are taken as they are, even when larger than the screen.
    if (const auto wh = parse_size(core::Json(size))) resize(wh->first, wh->second);
    _let_layout_settle();
    settings["window"] = size;
    core::save_json(store.paths.SETTINGS_JSON, settings);
    map->schedule();
    set_hint(fmt::format("ウィンドウを {} にしたぬん（次回もこのサイズぬん）", size));
}

void App::remember_window_size() {
    const std::string size = window_size();
    settings["window"] = size;
    core::save_json(store.paths.SETTINGS_JSON, settings);
    set_hint(fmt::format("次回からこのサイズ({})で開くぬん", size));
}

core::Json App::current_view() const {
    const auto [lat, lon] = core::world_to_lonlat(map->cx, map->cy);
    const auto [cw, ch] = map->size();
    core::Json view = core::Json::object();
    view["lat"] = lat;
    view["lon"] = lon;
    view["zoom"] = map->zoom;
    view["win"] = window_size();
    view["canvas"] = size_text(cw, ch);
    return view;
}

void App::rebuild_view_menu() {
    views_menu->clear();
    for (const auto& view : views) {
        const std::string label = fmt::format("{}   ({:.2f}, {:.2f}  z{:.1f}  {})", _name(view),
                                              view["lat"].get<double>(), view["lon"].get<double>(),
                                              view["zoom"].get<double>(), _win(view));
        views_menu->addAction(_menu_text(label), this, [this, view] { apply_view(view); });
    }
    if (!views.empty()) views_menu->addSeparator();
    views_menu->addAction("いまの範囲を記憶...", this, [this] { save_current_view(); });
    if (!views.empty()) views_menu->addAction("記憶した範囲を消す...", this, [this] { delete_view(); });
}

void App::save_current_view() {
    const auto answer =
        dialogs.ask_text("範囲を記憶", "名前を付けてほしいぬん\n(中心・拡大率・ウィンドウサイズをまとめて覚えるぬん)");
    if (!answer || answer->empty()) return;
    const std::string name(core::strip_ws(*answer));
    if (name.empty()) {
        // a view without a name could be neither told apart in the menu nor deleted by name
        dialogs.info("範囲を記憶", "空白だけの名前は付けられないぬん。");
        return;
    }
    core::Json view = current_view();
    view["name"] = name;

    core::Json kept = core::Json::array();
    for (auto& v : views)
        if (_name(v) != name) kept.push_back(std::move(v));
    kept.push_back(view);
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order
    std::stable_sort(kept.begin(), kept.end(),
                     [](const core::Json& a, const core::Json& b) { return _name(a) < _name(b); });
    views = std::move(kept);

    core::Json doc = core::Json::object();
    doc["views"] = views;
    core::save_json(store.paths.VIEWS_JSON, doc);
    rebuild_view_menu();
    set_hint(fmt::format("「{}」として記憶したぬん（{}）", name, _win(view)));
}

void App::apply_view(const core::Json& view) {
    const std::string win = _win(view);
    if (!win.empty() && win != window_size()) {
        if (const auto wh = parse_size(core::Json(win))) {
            resize(wh->first, wh->second);
            _let_layout_settle();
        }
    }
    const double lat = view["lat"].get<double>(), lon = view["lon"].get<double>();
    const double zoom = view["zoom"].get<double>();
    std::tie(map->cx, map->cy) = core::lonlat_to_world(lat, lon);
    map->zoom = zoom;
    map->schedule();
    set_hint(
        fmt::format("「{}」の範囲にしたぬん（中心 {:.3f},{:.3f}  拡大率 {:.2f}）", _name(view), lat, lon, zoom));
}

void App::delete_view() {
    if (views.empty()) return;
    std::string prompt = "消したい名前を入れてほしいぬん\n\n";
    for (size_t i = 0; i < views.size(); ++i) prompt += (i ? "\n・" : "・") + _name(views[i]);
    const auto answer = dialogs.ask_text("記憶した範囲を消す", prompt);
    if (!answer || answer->empty()) return;
    const std::string name(core::strip_ws(*answer));

    core::Json kept = core::Json::array();
    for (const auto& v : views)
        if (_name(v) != name) kept.push_back(v);
    if (kept.size() == views.size()) {
        dialogs.info("記憶した範囲", "その名前は無いぬん。");
        return;
    }
    views = std::move(kept);
    core::Json doc = core::Json::object();
    doc["views"] = views;
    core::save_json(store.paths.VIEWS_JSON, doc);
    rebuild_view_menu();
}

}  // namespace pitamaru::ui
