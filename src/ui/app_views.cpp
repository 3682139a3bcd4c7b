// Saved views ("記憶した範囲") and window sizes in the main window: the presets, the size the
// program opens with, and named pictures of the map that come back exactly, window size included.
#include <QApplication>
#include <QMenu>

#include <utility>

#include <fmt/format.h>

#include <tuple>
#include <utility>

#include "core/app.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "look/text.hpp"
#include "map/view/map_view.hpp"
#include "ui/app.hpp"
#include "ui/saved_views.hpp"
#include "ui/status_texts.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {

namespace {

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
    return look::qs(s).replace('&', "&&");
}

}  // namespace

std::string App::_window_size() const { return size_text(width(), height()); }

void App::_save_settings() {
    std::string detail;
    try {
        if (settings_.save()) return;
        detail = "設定のファイルが読めないので、上書きしなかったぬん";
    } catch (const std::exception& e) {
        detail = e.what();
    }
    // Told once: every later change fails for the same cause, and the settings stay in force
    // until the window closes.
    if (std::exchange(settings_unsaved_told_, true)) return;
    dialogs_.error(std::string(core::APP_NAME), settings_unsaved(core::path_to_utf8(settings_.file()), detail));
}

bool App::_save_views() {
    std::string detail = "記憶した範囲のファイルが読めないので、上書きしなかったぬん";
    try {
        if (write_views(store_.paths, views_)) return true;
    } catch (const std::exception& e) {
        detail = e.what();
    }
    dialogs_.error("記憶した範囲", views_unsaved(core::path_to_utf8(store_.paths.VIEWS_JSON), detail));
    return false;
}

void App::_set_window_size(const std::string& size) {
    // Sizes from the menu are taken as they are, even when larger than the screen.
    if (const auto wh = parse_size(core::Json(size))) resize(wh->first, wh->second);
    _let_layout_settle();
    settings_.window = size;
    _save_settings();
    map_->schedule();
    _set_hint(fmt::format("ウィンドウを {} にしたぬん（次回もこのサイズぬん）", size));
}

void App::_remember_window_size() {
    const std::string size = _window_size();
    settings_.window = size;
    _save_settings();
    _set_hint(fmt::format("次回からこのサイズ({})で開くぬん", size));
}

core::Json App::_current_view() const {
    const auto [lat, lon] = core::world_to_lonlat(map_->cx, map_->cy);
    const auto [cw, ch] = map_->size();
    core::Json view = core::Json::object();
    view["lat"] = lat;
    view["lon"] = lon;
    view["zoom"] = map_->zoom;
    view["win"] = _window_size();
    view["canvas"] = size_text(cw, ch);
    return view;
}

void App::_rebuild_view_menu() {
    views_menu_->clear();
    for (const auto& view : views_)
        views_menu_->addAction(_menu_text(view_label(view)), this, [this, view] { _apply_view(view); });
    if (!views_.empty()) views_menu_->addSeparator();
    views_menu_->addAction("いまの範囲を記憶...", this, [this] { _save_current_view(); });
    if (!views_.empty()) views_menu_->addAction("記憶した範囲を消す...", this, [this] { _delete_view(); });
}

void App::_save_current_view() {
    const auto answer =
        dialogs_.ask_text("範囲を記憶", "名前を付けてほしいぬん\n(中心・拡大率・ウィンドウサイズをまとめて覚えるぬん)");
    if (!answer || answer->empty()) return;
    const std::string name(core::strip_ws(*answer));
    if (name.empty()) {
        // a view without a name could be neither told apart in the menu nor deleted by name
        dialogs_.info("範囲を記憶", "空白だけの名前は付けられないぬん。");
        return;
    }
    core::Json view = _current_view();
    view["name"] = name;
    views_ = with_view(views_, view);
    const bool kept = _save_views();
    _rebuild_view_menu();
    if (kept) _set_hint(fmt::format("「{}」として記憶したぬん（{}）", name, view_window(view)));
}

void App::_apply_view(const core::Json& view) {
    const std::string win = view_window(view);
    if (!win.empty() && win != _window_size()) {
        if (const auto wh = parse_size(core::Json(win))) {
            resize(wh->first, wh->second);
            _let_layout_settle();
        }
    }
    const double lat = view["lat"].get<double>(), lon = view["lon"].get<double>();
    const double zoom = view["zoom"].get<double>();
    std::tie(map_->cx, map_->cy) = core::lonlat_to_world(lat, lon);
    map_->zoom = zoom;
    map_->schedule();
    _set_hint(fmt::format("「{}」の範囲にしたぬん（中心 {:.3f},{:.3f}  拡大率 {:.2f}）", view_name(view), lat, lon,
                          zoom));
}

void App::_delete_view() {
    if (views_.empty()) return;
    std::string prompt = "消したい名前を入れてほしいぬん\n\n";
    for (size_t i = 0; i < views_.size(); ++i) prompt += (i ? "\n・" : "・") + view_name(views_[i]);
    const auto answer = dialogs_.ask_text("記憶した範囲を消す", prompt);
    if (!answer || answer->empty()) return;
    auto kept = without_view(views_, std::string(core::strip_ws(*answer)));
    if (!kept) {
        dialogs_.info("記憶した範囲", "その名前は無いぬん。");
        return;
    }
    views_ = std::move(*kept);
    _save_views();
    _rebuild_view_menu();
}

}  // namespace pitamaru::ui
