// Recording visits in the main window: marking from the list and the map, bulk marking, the
// edition switch, the status and info lines, and the map following the look section.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QTimer>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "core/app.hpp"
#include "look/text.hpp"
#include "map/view/map_view.hpp"
#include "ui/app.hpp"
#include "ui/filter_panel.hpp"
#include "ui/station_list.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {
using look::qs;
const std::string TITLE(core::APP_NAME);
}  // namespace

std::optional<int> App::_try_mark(const std::vector<store::StationId>& ids, bool flag, std::string what) {
    // Unless the caller names the step, it is named after its stations.
    if (what.empty() && ids.size() == 1) {
        const auto it = store_.by_id.find(ids.front());
        what = (it != store_.by_id.end() ? it->second->name : std::string("駅")) + "を" + std::string(mark_word(flag)) + "に";
    } else if (what.empty()) {
        what = fmt::format("{} 駅を{}に", ids.size(), mark_word(flag));
    }
    int changed = 0;
    try {
        history_.record(store_, what, ids, [&] { changed = store_.set_visited(ids, flag); });
    } catch (const store::StoreError& e) {
        // The change is one transaction and the taken set follows it only once committed: nothing
        // changed, in the file or in the window, and no step was kept.
        _show_error(e, change_failed(what));
        return std::nullopt;
    }
    return changed;
}

void App::_toggle_selection() {
    const auto ids = stations_->selected_ids();
    if (ids.empty()) return;
    const bool all_taken = std::all_of(ids.begin(), ids.end(), [&](auto id) { return store_.visited.contains(id); });
    if (_try_mark(ids, !all_taken)) _after_change(ids);
}

void App::_mark_selection(bool flag) {
    const auto ids = stations_->selected_ids();
    if (ids.empty()) {
        dialogs_.info(TITLE, std::string(SELECT_ROWS_FIRST));
        return;
    }
    if (_try_mark(ids, flag)) _after_change(ids);
}

void App::_mark_filtered(bool flag) {
    std::vector<store::StationId> ids;
    for (const auto* s : filtered_) ids.push_back(s->id);
    if (ids.empty()) return;
    if (ids.size() > BULK_ASK_ABOVE && !dialogs_.ask_yes_no("確認", bulk_question(ids.size(), flag))) return;
    const std::optional<int> changed = _try_mark(ids, flag);
    if (!changed) return;
    _after_change(ids);
    _set_hint(bulk_done(static_cast<size_t>(*changed), flag));
}

void App::_step_records(bool back) {
    std::optional<RecordStep> step;
    const RecordStep* next = back ? history_.next_undo() : history_.next_redo();
    if (!next) return;
    const std::string entry = std::string(back ? "元に戻す: " : "やり直す: ") + next->what;
    try {
        step = back ? history_.undo(store_) : history_.redo(store_);
    } catch (const store::StoreError& e) {
        // The step stays where it was, to be tried again.
        _show_error(e, change_failed(entry));
    }
    if (!step) return;
    _after_change(step->ids);
    _set_hint(fmt::format("「{}」を{}", step->what, back ? "元に戻したぬん" : "やり直したぬん"));
}

void App::_update_undo_entries() {
    const RecordStep* back = history_.next_undo();
    const RecordStep* again = history_.next_redo();
    undo_->setEnabled(back != nullptr);
    undo_->setText(back ? qs("元に戻す: " + back->what) : QString("元に戻す"));
    redo_->setEnabled(again != nullptr);
    redo_->setText(again ? qs("やり直す: " + again->what) : QString("やり直す"));
}

void App::_table_changed() {
    history_.clear();
    _records_changed();
}

void App::_after_change(const std::vector<store::StationId>& ids) {
    // A failed write leaves the database as it was; the records in memory follow it.
    stations_->refresh_marks(ids);
    if (filters_->state().status_filter != "all") _refresh_filter();
    _update_stats();
    _refresh_info();
    _update_undo_entries();
    _refresh_side_windows();
    map_->schedule();
    _tell_backup_failure();
}

// The station table or the records changed under the window: the list, the counts and the map follow.
void App::_records_changed() {
    _refresh_filter();
    _update_stats();
    _refresh_info();
    _update_undo_entries();
    _refresh_side_windows();
    map_->schedule();
    _tell_backup_failure();
}

void App::_tell_backup_failure() {
    // The day's copy is tried once, so this is said once; the change itself is saved.
    if (auto why = std::exchange(store_.backup_failure, std::nullopt))
        dialogs_.error(TITLE, *why + "\n記録そのものは保存してあるぬん。");
}

void App::_on_map_pick(const store::Station& station, bool toggle) {
    if (toggle && _try_mark({station.id}, !store_.visited.contains(station.id))) _after_change({station.id});
    _show_info(station);
    stations_->select_station(station.id);
}

void App::_clear_selection() {
    map_->selected.reset();
    stations_->clear_selection();
    _set_hint(std::string(HINT_DEFAULT));
    map_->schedule();
}

void App::_on_station_selected(store::StationId id) {
    if (const auto it = store_.by_id.find(id); it != store_.by_id.end()) _focus_on(*it->second);
}

void App::_focus_on(const store::Station& s) {
    map_->selected = s.id;
    if (map_->zoom < 8)
        map_->focus_station(s, 10.5);
    else
        map_->focus_station(s);
    _show_info(s);
}

const store::Station* App::_selected_station() const {
    const auto ids = stations_->selected_ids();
    std::optional<store::StationId> id = ids.size() == 1 ? std::optional(ids.front()) : map_->selected;
    if (!id) return nullptr;
    const auto it = store_.by_id.find(*id);
    return it == store_.by_id.end() ? nullptr : it->second;
}

void App::_show_info(const store::Station& station) {
    _set_hint(station_info(station, store_.visited.contains(station.id)));
    info_for_ = station.id;
}

void App::_refresh_info() {
    if (!info_for_) return;
    const auto it = store_.by_id.find(*info_for_);
    if (it != store_.by_id.end())
        _show_info(*it->second);
    else
        _set_hint(std::string(HINT_DEFAULT));  // the station has left the table
}

void App::_update_stats() {
    try {
        stats_pref_ = filters_->state().pref;
        _set_status(status_line(store_, stats_pref_));
        edition_info_->setText(qs(edition_info(store_)));
    } catch (const store::StoreError& e) {
        _show_error(e);
    }
    setWindowTitle(qs(window_title(store_, sample_data_)));
}

void App::_apply_edition() {
    const int id = edition_->checkedId();
    if (id < 0 || id >= static_cast<int>(store::EDITION_KEYS.size())) return;
    const std::string_view key = store::EDITION_KEYS[static_cast<size_t>(id)];
    try {
        store_.set_edition(key);
    } catch (const store::StoreError& e) {
        // The store stays on its edition; so does the choice.
        for (size_t i = 0; i < store::EDITION_KEYS.size(); ++i)
            if (store::EDITION_KEYS[i] == store_.edition) edition_->button(static_cast<int>(i))->setChecked(true);
        _show_error(e, edition_failed(key, store_.edition));
        return;
    }
    _records_changed();
}

void App::_apply_dim() {
    map_->dim_others = filters_->dims_others();
    map_->schedule();
}

void App::_apply_look(const MapLook& look) {
    const MapLook was = std::exchange(map_look_, look);
    map_->emphasis = look.emphasis;
    map_->mode = look.colour_mode;
    map_->show_map = look.tiles;
    map_->show_tracks = look.track_lines;
    // The sea first: areas switched on with it load once, already reaching as far as they should.
    if (look.areas_sea != was.areas_sea) _apply_areas_sea(look.areas_sea);
    if (look.areas != was.areas) _apply_areas(look.areas);
    map_->schedule();
}

void App::_apply_saved_look() {
    MapLook look;
    look.emphasis = map::emphasis_named(settings_.emphasis);
    look.colour_mode = map::colour_mode_named(settings_.colour_mode);
    look.areas_sea = settings_.areas_over_sea;
    look.tiles = settings_.show_tiles;
    look.track_lines = settings_.show_logs;
    look.areas = settings_.show_areas;
    look_panel_->set_look(look);
    // The areas after the window shows: loading them (or telling why they do not load) never
    // holds up the start.
    look.areas = false;
    _apply_look(look);
    if (settings_.show_areas)
        QTimer::singleShot(0, this, [this] {
            MapLook with_areas = map_look_;
            with_areas.areas = true;
            _apply_look(with_areas);
            _keep_look();  // off when they do not load
        });
}

void App::_keep_look() {
    settings_.emphasis = map::emphasis_name(map_look_.emphasis);
    settings_.colour_mode = map::colour_mode_name(map_look_.colour_mode);
    settings_.areas_over_sea = map_look_.areas_sea;
    settings_.show_tiles = map_look_.tiles;
    settings_.show_logs = map_look_.track_lines;
    // Areas that do not load stay off, at the next start too, until asked for again.
    settings_.show_areas = map_look_.areas;
    _save_settings();
}

void App::_set_colour_mode(map::ColourMode mode) {
    MapLook look = look_panel_->look();
    look.colour_mode = mode;
    _take_look(look);
}

void App::_toggle_areas() {
    MapLook look = look_panel_->look();
    look.areas = !look.areas;
    _take_look(look);
}

void App::_take_look(const MapLook& look) {
    look_panel_->set_look(look);
    _apply_look(look);
    _keep_look();
}

void App::_apply_areas(bool on) {
    if (on && !_load_areas()) {
        // Unticked without asking again; the map never showed them.
        map_look_.areas = false;
        look_panel_->set_look(map_look_);
        return;
    }
    map_->show_areas = on;
}

bool App::_load_areas() {
    if (map_->areas.loaded) return true;
    _set_hint(std::string(AREAS_LOADING));
    QApplication::processEvents();  // the message shows while the load blocks the window
    const bool ok = map_->areas.ensure_loaded(store_, [this](const std::string& m) {
        _set_hint(m);
        QApplication::processEvents();
    });
    if (!ok) {
        _set_hint(std::string(HINT_DEFAULT));
        dialogs_.error(TITLE, map_->areas.error);
        return false;
    }
    _set_hint(areas_loaded(map_->areas.polys.size()));
    return true;
}

void App::_apply_areas_sea(bool over_sea) {
    map_->areas.max_deg = over_sea ? 0.0 : map::VoronoiLayer::CLAMP_DEG;
    if (map_->areas.loaded) {
        map_->areas.reload(store_);
        map_->schedule();
        _retrace_trip();
    }
}

void App::_on_look_folded(bool open) {
    settings_.look_open = open;
    _save_settings();
}

}  // namespace pitamaru::ui
