// Search and filtering in the main window: the filter panel's choices into the filtered stations,
// the station list and the map's highlighting, and the prefecture and line progress windows whose
// rows narrow the list.
#include <algorithm>

#include "map/view/map_view.hpp"
#include "ui/app.hpp"
#include "ui/filter_panel.hpp"
#include "ui/line_stats_window.hpp"
#include "ui/pref_stats_window.hpp"
#include "ui/station_list.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

void App::_refresh_filter(bool fit) {
    filtered_ = filter_stations(store_, filters_->state(), filters_->line_choices());
    stations_->show_stations(filtered_);
    map_->highlight_ids = highlight_ids(filtered_);
    _apply_dim();
    if (fit && !filtered_.empty()) map_->fit_bounds(filtered_);
}

void App::_on_filter_changed(const FilterState& filter, bool fit) {
    _refresh_filter(fit);
    if (filter.pref != stats_pref_) _update_stats();  // the status line counts the chosen prefecture
}

void App::_jump_to_first() {
    if (filtered_.empty()) {
        _set_hint(std::string(HINT_NOT_FOUND));
        return;
    }
    const store::Station& s = *filtered_.front();
    map_->focus_station(s, std::max(map_->zoom, 11.0));
    _show_info(s);
    stations_->select_station(s.id);
    filters_->focus_search();
}

// As a choice of the prefecture in its list does.
void App::_narrow_to_pref(const QString& pref) {
    if (!filters_->narrow_to_pref(pref)) return;
    raise();
    activateWindow();
}

void App::_narrow_to_line(const QString& pref, const QString& op, const QString& line) {
    filters_->narrow_to_line(pref, op, line);
    raise();
    activateWindow();
}

void App::_show_line_stats() {
    auto* window = new LineStatsWindow(store_, dialogs_, this);
    // Connected before the window is shown; a chosen line arrives as prefecture, operator and
    // line, and the main window narrows itself to it.
    connect(window, &LineStatsWindow::line_chosen, this, &App::_narrow_to_line);
    window->show();
}

void App::_show_pref_stats() {
    auto* window = new PrefStatsWindow(store_, dialogs_, this);
    connect(window, &PrefStatsWindow::pref_chosen, this, &App::_narrow_to_pref);
    window->show();
}

}  // namespace pitamaru::ui
