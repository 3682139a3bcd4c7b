// The main window: the menus, the map, the bottom bar with the status and hint lines, and the
// wiring between them and the panel's parts (the edition, FilterPanel, LookPanel, StationList),
// which are widgets of their own and say what happened through signals. It keeps the store for
// the life of the window and closes it when the window closes. Its actions are spread over one
// source file per area (app_<area>.cpp); the secondary windows are classes of their own too.
#pragma once
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_file.hpp"
#include "core/settings.hpp"
#include "look/widgets.hpp"
#include "map/frame/display.hpp"
#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/look_panel.hpp"
#include "ui/record_history.hpp"
#include "ui/station_filter.hpp"
#include "ui/update_check.hpp"

class QButtonGroup;
class QAction;
class QLabel;
class QMenu;

namespace pitamaru::net {
class HttpClient;
}

namespace pitamaru::map {
class MapView;
class TrackStore;
}  // namespace pitamaru::map

namespace pitamaru::tracks {
struct Track;
}

namespace pitamaru::ui {

class FilterPanel;
class NearbyWindow;
class StationList;
class TripWindow;
struct VisitedList;

// The window's widgets carry object names ("search", "station_list", "pref", "status_line",
// ..., set where each is made, in App and in its parts), by which the window tests reach them;
// the style goes by the `role` property, so the names stay free for that.
class App : public QMainWindow {
    Q_OBJECT

public:
    // `http` fetches the background tiles and must outlive the window; without one the map has
    // no background tiles.
    App(store::Store& store, Dialogs& dialogs, net::HttpClient* http);
    ~App() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Building and wiring (app.cpp).
    void _build_menus();
    void _build_file_menu();
    void _build_view_menu();
    // The panel's parts in a column that scrolls.
    QWidget* _panel_column();
    QWidget* _build_edition_box();
    QWidget* _build_bottom_bar();
    void _wire_filters();
    void _wire_station_list();
    void _bind_keys();
    void _schedule_start();
    void _set_status(const std::string& text);
    void _set_hint(const std::string& text);
    // A failure in a box titled APP_NAME: what did not happen (`lead`), then a store's failure in
    // the player's terms with the next step (store_error_text), any other by its message.
    void _show_error(const std::exception& e, std::string_view lead = {});
    void _close_store();

    // Search and filtering (app_filter.cpp).
    void _refresh_filter(bool fit = false);
    void _on_filter_changed(const FilterState& filter, bool fit);
    void _jump_to_first();
    void _narrow_to_pref(const QString& pref);
    void _show_pref_stats();
    // Asks the dataset's server whether the station data changed and says so in the hint line;
    // `only_news` (the check at start) says nothing unless it did.
    void _check_updates(bool only_news);
    void _take_update_answer(bool only_news);
    // Fetches and builds the station data anew beside the current one, shows what would change
    // and, when the player agrees, puts it in place (app_maintenance.cpp).
    void _update_stations();
    void _apply_update(const std::filesystem::path& folder, const pipeline::DatasetStamps& stamps);
    void _show_line_stats();
    // As choices of the prefecture, the operator and the line in their lists do.
    void _narrow_to_line(const QString& pref, const QString& op, const QString& line);

    // Recording visits, the edition, the status lines and the map look (app_marking.cpp).
    void _toggle_selection();
    void _mark_selection(bool flag);
    void _mark_filtered(bool flag);
    void _after_change(const std::vector<store::StationId>& ids);
    void _records_changed();
    void _tell_backup_failure();
    void _on_map_pick(const store::Station& station, bool toggle);
    void _clear_selection();
    void _on_station_selected(store::StationId id);
    // Centres the map on the station (zooming in from a far view), marks it and shows its info.
    void _focus_on(const store::Station& station);
    // The station of the one selected list row, else the one selected on the map.
    const store::Station* _selected_station() const;
    void _show_info(const store::Station& station);
    // After a change of records: the station details in the hint line follow it.
    void _refresh_info();
    // Marks (or unmarks) the stations as one step that undo reverts; `what` names the step in
    // the menu and the hint line (made from the stations when empty). The count of records
    // changed, or nullopt when the store failed (the player told, nothing changed).
    std::optional<int> _try_mark(const std::vector<store::StationId>& ids, bool flag, std::string what = {});
    // Undoes (back) or redoes the last step, and says so in the hint line.
    void _step_records(bool back);
    // The 編集 menu's entries name the step they would take.
    void _update_undo_entries();
    // The station table changed (re-import, exclusion, restore): the undo steps are forgotten.
    void _table_changed();
    void _update_stats();
    // The open trip and nearby windows follow a change of records, edition or table.
    void _refresh_side_windows();
    void _apply_edition();
    void _apply_dim();
    // The map follows the look section's switches; what changed since the last look is redone.
    void _apply_look(const MapLook& look);
    // From the menu: the switch flips in the look section, and the map follows.
    void _set_colour_mode(map::ColourMode mode);
    void _toggle_areas();
    // A look from the menu: shown on the switches, followed by the map, kept in the settings.
    void _take_look(const MapLook& look);
    // The areas on or off; when they cannot be loaded, the switch goes back off.
    void _apply_areas(bool on);
    void _apply_areas_sea(bool over_sea);
    // The look switches as the settings keep them, at start (the areas just after the window
    // shows); the look the map was last asked for, kept in the settings after each change.
    void _apply_saved_look();
    void _keep_look();
    // Loads the station areas once, with the waiting message in the hint line; a failure is
    // shown in a box (and false returned).
    bool _load_areas();
    void _on_look_folded(bool open);

    // Taken stations in and out as CSV (app_csv.cpp).
    void _import_csv();
    void _export_csv();
    // The (name, prefecture) rows of the chosen file; nullopt once a failure has been shown.
    std::optional<VisitedList> _read_rows(const std::string& path);

    // A picture of the map to share (app_picture.cpp).
    void _save_picture();

    // Station data maintenance (app_maintenance.cpp).
    void _reimport();
    void _exclude_selection();
    void _show_excluded();
    void _show_extra();
    void _show_migration_report();
    // What the store found at start, then the migration report.
    void _show_start_notices();

    // GPS logs (app_tracks.cpp).
    void _import_tracks();
    void _fit_track(const tracks::Track& track);
    // The window that lists the GPS logs, or an offer to read one when there is none.
    void _open_track_list();
    // The stations the log passed, in their window; the map rings them while it is open and
    // fits itself to the log when `fit`.
    void _show_trip(const tracks::Track& track, bool fit = true);
    // The open trip again, through the areas as they are now drawn (after the sea setting changed).
    void _retrace_trip();
    void _take_trip_stations(const std::vector<store::StationId>& ids, const std::string& log_name);
    // The untaken stations nearest to the selected one, in their window.
    void _show_nearby();

    // Saved views and window sizes (app_views.cpp).
    void _set_window_size(const std::string& size);
    void _remember_window_size();
    core::Json _current_view() const;
    void _rebuild_view_menu();
    void _save_current_view();
    void _apply_view(const core::Json& view);
    void _delete_view();
    std::string _window_size() const;
    // The settings and the saved views into their files; a failure is told (the settings' once),
    // and what the window holds stays in force until it closes.
    void _save_settings();
    bool _save_views();

    // Help, about and the data folder (app_help.cpp).
    void _show_help();
    void _show_about();
    void _open_data_dir();

    store::Store& store_;
    Dialogs& dialogs_;
    std::unique_ptr<map::TrackStore> tracks_;
    net::HttpClient* http_ = nullptr;
    std::unique_ptr<UpdateCheck> update_check_;  // the question under way, if any
    core::Settings settings_;
    bool settings_unsaved_told_ = false;
    core::Json views_;
    std::vector<std::string> notices_;  // the window's own files kept aside at start, told once
    bool sample_data_ = false;           // the station data is the bundled sample's (title)
    std::vector<const store::Station*> filtered_;
    std::string stats_pref_;  // the prefecture the status line counts
    MapLook map_look_;        // what the map was last asked to look like: its own defaults at start
    bool closed_ = false;

    map::MapView* map_ = nullptr;
    QButtonGroup* edition_ = nullptr;
    QLabel* edition_info_ = nullptr;
    FilterPanel* filters_ = nullptr;
    LookPanel* look_panel_ = nullptr;
    StationList* stations_ = nullptr;
    QMenu* views_menu_ = nullptr;  // "記憶した範囲"
    look::ElidedLabel* status_ = nullptr;
    look::ElidedLabel* hint_ = nullptr;
    std::optional<store::StationId> info_for_;  // the station whose details the hint line shows
    RecordHistory history_;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QPointer<TripWindow> trip_window_;      // one at a time: a newer trip replaces it
    int trip_serial_ = 0;                   // counts trip windows: the newest one's number
    std::string trip_log_;                  // the name of the log it shows
    QPointer<NearbyWindow> nearby_window_;  // likewise
};

}  // namespace pitamaru::ui
