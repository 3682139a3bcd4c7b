// The main window: the left panel (edition, search, filters, map look, station list, marking
// buttons), the map on the right, the bottom bar with the status and hint lines, the menus and the
// keyboard bindings. It keeps the store for the life of the window and commits and closes it
// when the window closes.
#pragma once
#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json_file.hpp"
#include "map/map_view.hpp"
#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/station_filter.hpp"
#include "ui/status_texts.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pitamaru::map {
class TrackStore;
struct Track;
}

namespace pitamaru::ui {

class App : public QMainWindow {
    Q_OBJECT

public:
    App(store::Store& store, Dialogs& dialogs, net::HttpClient* http);
    ~App() override;

    // Search and filtering.
    void refresh_filter(bool fit = false);
    void fill_tree();
    void on_search_key(int key);
    void clear_search();
    void focus_search();
    void focus_list();
    void jump_to_first();
    void on_pref_change();
    void on_operator_change();
    void rebuild_line_choices();
    std::vector<store::StationId> selected_ids() const;

    // Recording visits and editions.
    void toggle_selection();
    void mark_selection(bool flag);
    void mark_filtered(bool flag);
    void after_change(const std::vector<store::StationId>& ids);
    void on_map_pick(const store::Station& station, bool toggle);
    void clear_selection();
    void on_tree_select();
    void show_info(const store::Station& station);
    void update_stats();
    void apply_edition();
    void apply_dim();
    void apply_emphasis();
    void apply_map_mode();
    void set_map_mode(map::ColourMode mode);
    void apply_show_areas();
    void toggle_areas();
    void apply_areas_sea();
    void apply_show_map();
    void apply_show_tracks();
    void toggle_look();

    void on_close();

    // Visited stations in and out as CSV (app_csv.cpp).
    void import_csv();
    void export_csv();
    // The (name, prefecture) rows of the chosen file; nullopt once a failure has been shown.
    std::optional<std::vector<std::pair<std::string, std::string>>> _read_rows(const std::string& path);

    // The prefecture progress window (app_pref_stats.cpp).
    // Each call opens a new, independent window (object name "pref_stats", a child of this
    // window) with the figures of this moment.
    void show_pref_stats();

    // Station data maintenance (app_maintenance.cpp).
    void reimport();
    void on_tree_right(const QPoint& at);
    void exclude_selection();
    void show_excluded();
    void manage_extra();
    void show_migration_report();

    // GPS logs (app_tracks.cpp).
    void import_track();
    void fit_track(const map::Track& track);
    void show_tracks();

    // Saved views and window sizes (app_views.cpp).
    void set_window_size(const std::string& size);
    void remember_window_size();
    // The picture now: lat, lon, zoom, win, canvas (no name yet).
    core::Json current_view() const;
    void rebuild_view_menu();
    void save_current_view();
    void apply_view(const core::Json& view);
    void delete_view();
    // The window's size now, "WxH".
    std::string window_size() const;
    // settings.json as an object (empty when missing or broken) and the saved views of
    // views.json, leaving out entries the program cannot show.
    static core::Json read_settings(const core::Paths& paths);
    static core::Json read_views(const core::Paths& paths);

    // Help, about and the data folder (app_about.cpp).
    void show_help();
    void show_about();
    void open_data_dir();
    void copy_paths();
    // Opens a folder in the system's file manager, false when it could not; tests replace it so
    // that no file manager starts.
    using FolderOpener = std::function<bool(const std::filesystem::path&)>;
    static FolderOpener& folder_opener();

    // What the tests and the later parts of the window read.
    store::Store& store;
    Dialogs& dialogs;
    std::unique_ptr<map::TrackStore> trackstore;
    core::Json settings;
    core::Json views;
    std::vector<const store::Station*> filtered;
    map::MapView* map = nullptr;

    std::string status_text() const;
    std::string hint_text() const;
    void set_hint(const std::string& text);

    // Panel controls, named as the state they hold.
    QButtonGroup* edition_var = nullptr;
    QLabel* edition_info = nullptr;
    QLineEdit* q = nullptr;
    QComboBox* pref = nullptr;
    QComboBox* op = nullptr;  // "事業者"
    QComboBox* line = nullptr;
    QComboBox* attr = nullptr;
    QButtonGroup* status_filter = nullptr;  // ids: 0 "all", 1 "no", 2 "yes"
    QCheckBox* show_active = nullptr;
    QCheckBox* show_closed = nullptr;
    QCheckBox* dim_var = nullptr;
    QPushButton* look_button = nullptr;
    QFrame* look_frame = nullptr;
    QCheckBox* emph_unvisited = nullptr;
    QButtonGroup* map_mode = nullptr;  // ids: 0 ColourMode::visit, 1 ColourMode::attr
    QCheckBox* show_areas_var = nullptr;
    QCheckBox* areas_sea_var = nullptr;
    QCheckBox* show_map_var = nullptr;
    QCheckBox* show_tracks_var = nullptr;
    QTreeWidget* tree = nullptr;
    QLabel* count_var = nullptr;
    QPushButton* bulk_btn = nullptr;
    QMenu* file_menu = nullptr;
    QMenu* view_menu = nullptr;
    QMenu* views_menu = nullptr;  // "記憶した範囲"
    QMenu* size_menu = nullptr;   // "ウィンドウサイズ"
    QMenu* help_menu = nullptr;
    QMenu* tree_menu = nullptr;  // the station list's context menu

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_menus();
    QWidget* _build_panel();
    QWidget* _build_bottom_bar();
    FilterState _filter_state() const;
    QTreeWidgetItem* _row(store::StationId id) const;
    void _mark_row(QTreeWidgetItem* item, bool taken);
    void _show_error(const std::exception& e);

    LineChoices line_choices_;
    QLabel* stat_var_ = nullptr;
    QLabel* hint_var_ = nullptr;
    bool closed_ = false;

    // Station data maintenance and GPS logs: the frame their list windows share, and questions
    // owned by one of those windows (app_maintenance.cpp).
    struct ListColumn {
        const char* heading;
        int width;
        Qt::Alignment align = Qt::AlignLeft;
    };
    struct ListWindow {
        QWidget* window;
        QTreeWidget* list;
        QWidget* buttons;  // a row laid out by a QHBoxLayout, filled by the caller
    };
    ListWindow _list_window(const char* object_name, const char* title, int width, int height,
                            const char* note, const std::vector<ListColumn>& columns, bool several);
};

}  // namespace pitamaru::ui
