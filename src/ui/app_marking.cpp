// Recording visits in the main window: marking from the list and the map, bulk marking, the
// edition switch, the status and info lines, and the map look switches.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "core/app.hpp"
#include "ui/app.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
const std::string TITLE(core::APP_NAME);
}  // namespace

void App::toggle_selection() {
    const auto ids = selected_ids();
    if (ids.empty()) return;
    const bool all_taken = std::all_of(ids.begin(), ids.end(), [&](auto id) { return store.visited.contains(id); });
    try {
        store.set_visited(ids, !all_taken);
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    after_change(ids);
}

void App::mark_selection(bool flag) {
    const auto ids = selected_ids();
    if (ids.empty()) {
        dialogs.info(TITLE, "一覧で駅を選んでほしいぬん。");
        return;
    }
    try {
        store.set_visited(ids, flag);
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    after_change(ids);
}

void App::mark_filtered(bool flag) {
    std::vector<store::StationId> ids;
    for (const auto* s : filtered) ids.push_back(s->id);
    if (ids.empty()) return;
    if (ids.size() > 30 && !dialogs.ask_yes_no("確認", bulk_question(ids.size(), flag))) return;
    int changed = 0;
    try {
        changed = store.set_visited(ids, flag);
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    after_change(ids);
    set_hint(bulk_done(static_cast<size_t>(changed), flag));
}

void App::after_change(const std::vector<store::StationId>& ids) {
    // A failed write leaves the database as it was; the records in memory follow it.
    const std::unordered_set<store::StationId> changed(ids.begin(), ids.end());
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        const auto id = item->data(0, Qt::UserRole).toLongLong();
        if (changed.contains(id)) _mark_row(item, store.visited.contains(id));
    }
    if (status_filter->checkedId() != 0) refresh_filter();
    update_stats();
    map->schedule();
}

void App::on_map_pick(const store::Station& station, bool toggle) {
    if (toggle) {
        try {
            store.toggle(station.id);
        } catch (const store::StoreError& e) {
            _show_error(e);
        }
        after_change({station.id});
    }
    show_info(station);
    if (QTreeWidgetItem* item = _row(station.id)) {
        tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tree->scrollToItem(item);
    }
}

void App::clear_selection() {
    map->selected.reset();
    tree->clearSelection();
    set_hint(std::string(HINT_DEFAULT));
    map->schedule();
}

void App::on_tree_select() {
    const auto ids = selected_ids();
    if (ids.size() != 1) return;
    auto it = store.by_id.find(ids.front());
    if (it == store.by_id.end()) return;
    const store::Station& s = *it->second;
    map->selected = s.id;
    if (map->zoom < 8)
        map->focus_station(s, 10.5);
    else
        map->focus_station(s);
    show_info(s);
}

void App::show_info(const store::Station& station) { set_hint(station_info(station, store.visited.contains(station.id))); }

void App::update_stats() {
    try {
        stat_var_->setText(qs(status_line(store, pref->currentText().toStdString())));
        edition_info->setText(qs(ui::edition_info(store)));
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    setWindowTitle(qs(window_title(store)));
}

void App::apply_edition() {
    const int id = edition_var->checkedId();
    if (id < 0 || id >= static_cast<int>(store::EDITION_KEYS.size())) return;
    try {
        store.set_edition(store::EDITION_KEYS[static_cast<size_t>(id)]);
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    refresh_filter();
    update_stats();
    map->schedule();
}

void App::apply_dim() {
    map->dim_others = dim_var->isChecked();
    map->schedule();
}

void App::apply_emphasis() {
    map->emphasis = emph_unvisited->isChecked() ? map::Emphasis::unvisited : map::Emphasis::visited;
    map->schedule();
}

void App::apply_map_mode() {
    map->mode = map_mode->checkedId() == 1 ? map::ColourMode::attr : map::ColourMode::visit;
    map->schedule();
}

void App::set_map_mode(map::ColourMode mode) {
    map_mode->button(mode == map::ColourMode::attr ? 1 : 0)->setChecked(true);
    apply_map_mode();
}

void App::apply_show_map() {
    map->show_map = show_map_var->isChecked();
    map->schedule();
}

void App::apply_show_tracks() {
    map->show_tracks = show_tracks_var->isChecked();
    map->schedule();
}

void App::toggle_areas() {
    show_areas_var->setChecked(!show_areas_var->isChecked());
    apply_show_areas();
}

void App::apply_show_areas() {
    const bool on = show_areas_var->isChecked();
    if (on && !map->areas.loaded) {
        set_hint("領域データを読み込んでいるぬん...");
        QApplication::processEvents();  // the message shows while the load blocks the window
        const bool ok = map->areas.ensure_loaded(store, [this](const std::string& m) {
            set_hint(m);
            QApplication::processEvents();
        });
        if (!ok) {
            show_areas_var->setChecked(false);
            dialogs.error(TITLE, map->areas.error);
            return;
        }
        set_hint(areas_loaded(map->areas.polys.size()));
    }
    map->show_areas = on;
    map->schedule();
}

void App::apply_areas_sea() {
    map->areas.max_deg = areas_sea_var->isChecked() ? 0.0 : map::VoronoiLayer::CLAMP_DEG;
    if (map->areas.loaded) {
        map->areas.reload(store);
        map->schedule();
    }
}

void App::toggle_look() {
    const bool open = !look_frame->isVisible();
    look_frame->setVisible(open);
    look_button->setText(open ? "▼ 地図の見た目" : "▶ 地図の見た目");
    settings["look_open"] = open;
    core::save_json(store.paths.SETTINGS_JSON, settings);
}

}  // namespace pitamaru::ui
