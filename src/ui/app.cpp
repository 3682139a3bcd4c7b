// The main window's construction, layout, wiring of its parts, bindings and shutdown.
#include "ui/app.hpp"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app.hpp"
#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "map/view/map_view.hpp"
#include "map/logs/track_store.hpp"
#include "pipeline/fetcher.hpp"
#include "ui/filter_panel.hpp"
#include "ui/nearby_window.hpp"
#include "ui/saved_views.hpp"
#include "ui/station_list.hpp"
#include "ui/trip_window.hpp"
#include "ui/status_texts.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {

using look::qs;

namespace {
constexpr int PANEL_WIDTH = 380;
}  // namespace

App::App(store::Store& s, Dialogs& d, net::HttpClient* http) : store_(s), dialogs_(d), http_(http) {
    setWindowTitle(qs(core::APP_NAME));
    tracks_ = std::make_unique<map::TrackStore>(store_.paths);
    tracks_->load_all();
    notices_ = keep_unreadable_aside(store_.paths);
    settings_ = core::Settings::load(store_.paths);
    // The address is set before the window opens (the first start) and kept by an update.
    sample_data_ = is_sample_dataset(settings_.dataset_url);
    views_ = read_views(store_.paths, map::MIN_ZOOM, map::MAX_ZOOM);

    const auto size = parse_size(core::Json(_fit_to_screen(core::Json(settings_.window))));
    resize(size ? size->first : 1360, size ? size->second : 860);
    look::set_window_background(*this);

    _build_menus();
    auto* central = new QWidget;
    // In the window before it is filled: moved in once filled, every widget in it was polished
    // again under the style sheet, a fifth of the window's making.
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_panel_column());
    map_ = new map::MapView(
        central, store_, [this](const store::Station& st, bool toggle) { _on_map_pick(st, toggle); },
        [this] { _clear_selection(); });
    map_->layers.tracks = [this](QPainter& p, const map::View& view) { tracks_->_draw_tracks(p, view); };
    map_->tracks_shown = [this] { return tracks_->any_shown(); };
    tracks_->on_loaded = [this] { map_->schedule(); };
    map_->set_tiles(std::make_unique<map::TileLayer>(store_.paths.TILES_DIR, map::tile_url(settings_.tile_url), http));
    map_->areas.max_deg = 0.0;  // as map_look_ starts: "海の上まで塗る" ticked
    row->addWidget(map_, 1);
    outer->addLayout(row, 1);
    outer->addWidget(_build_bottom_bar());
    _wire_filters();
    _wire_station_list();
    _bind_keys();
    _update_stats();
    _rebuild_view_menu();
    _apply_saved_look();
    _refresh_filter();
    _schedule_start();
}

App::~App() {
    // Before the map they ring goes: their closing clears its rings.
    delete trip_window_.data();
    delete nearby_window_.data();
}

void App::_build_menus() {
    _build_file_menu();
    // Every change of records in this session can be undone and redone.
    QMenu* edit = menuBar()->addMenu("編集(&E)");
    undo_ = edit->addAction("元に戻す", this, [this] { _step_records(true); });
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = edit->addAction("やり直す", this, [this] { _step_records(false); });
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    undo_->setEnabled(false);
    redo_->setEnabled(false);
    _build_view_menu();

    QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
    help->addAction("使いかた", this, [this] { _show_help(); });
    help->addSeparator();
    help->addAction("このアプリについて", this, [this] { _show_about(); });
    help->addAction("記録の置き場所をひらく", this, [this] { _open_data_dir(); });

    // Access keys in the Japanese desktop form open the menus with Alt; F10 opens the first one.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menuBar()->actions().front()); });
}

void App::_build_file_menu() {
    QMenu* file = menuBar()->addMenu("ファイル(&F)");
    file->addAction("CSVから取得済みを取り込む...", this, [this] { _import_csv(); });
    file->addAction("取得済みをCSVに書き出す...", this, [this] { _export_csv(); });
    file->addAction("地図を画像で保存...", this, [this] { _save_picture(); });
    file->addSeparator();
    file->addAction("駅データを再読み込み(stations.json)", this, [this] { _reimport(); });
    file->addAction("駅データを更新...", this, [this] { _update_stations(); });
    file->addAction("更新があるか確かめる", this, [this] { _check_updates(false); });
    file->addAction("駅データに無い駅を整理...", this, [this] { _show_extra(); });
    file->addAction("除外した駅を見る/戻す...", this, [this] { _show_excluded(); });
    file->addSeparator();
    file->addAction("GPSログを読み込む...(GPX / CSV)", this, [this] { _import_tracks(); });
    file->addAction("GPSログの一覧...", this, [this] { _open_track_list(); });
    file->addSeparator();
    file->addAction("終了", this, [this] { close(); });
}

void App::_build_view_menu() {
    QMenu* view = menuBar()->addMenu("表示(&V)");
    view->addAction("全国表示に戻す", this, [this] { map_->reset_view(); });
    view->addSeparator();
    views_menu_ = view->addMenu("記憶した範囲(&S)");
    QMenu* sizes = view->addMenu("ウィンドウサイズ(&W)");
    for (const char* size : WINDOW_PRESETS)
        sizes->addAction(size, this, [this, size] { _set_window_size(size); });
    sizes->addSeparator();
    sizes->addAction("今のサイズを次回からの既定にする", this, [this] { _remember_window_size(); });
    view->addSeparator();
    view->addAction("都道府県別の達成ぐあい...", this, [this] { _show_pref_stats(); });
    view->addAction("路線ごとの進み具合...", this, [this] { _show_line_stats(); });
    QAction* nearby = view->addAction("近くの未取得駅...", this, [this] { _show_nearby(); });
    nearby->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    view->addSeparator();
    view->addAction("地図の色: ぬりつぶし", this, [this] { _set_colour_mode(map::ColourMode::visit); });
    view->addAction("地図の色: 属性(eco/heat/cool)", this, [this] { _set_colour_mode(map::ColourMode::attr); });
    view->addSeparator();
    view->addAction("駅の領域（勢力圏）で塗る 入/切", this, [this] { _toggle_areas(); });
}

QWidget* App::_panel_column() {
    auto* panel = new QWidget;
    panel->setFixedWidth(PANEL_WIDTH);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);
    filters_ = new FilterPanel(store_);
    look_panel_ = new LookPanel(look_open_at_start(settings_));
    stations_ = new StationList(store_);
    col->addWidget(_build_edition_box());
    col->addWidget(filters_);
    col->addWidget(look_panel_);
    col->addWidget(stations_, 1);
    // The panel scrolls rather than hold the window taller than a small screen: every size preset
    // applies exactly, the look section open or not.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("panel_scroll");
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedWidth(PANEL_WIDTH + scroll->verticalScrollBar()->sizeHint().width());
    return scroll;
}

QWidget* App::_build_edition_box() {
    auto* box = new QGroupBox(" 記録する版 ");
    auto* col = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    QStringList editions;
    int current = 0;
    for (const auto& e : store::EDITIONS) {
        if (e.key == store_.edition) current = static_cast<int>(editions.size());
        editions << qs(e.label);
    }
    edition_ = look::radio_row(this, row, editions, current);
    col->addLayout(row);
    edition_info_ = look::secondary_label(QString());
    edition_info_->setObjectName("edition_info");
    col->addWidget(edition_info_);
    connect(edition_, &QButtonGroup::idClicked, this, [this](int) { _apply_edition(); });
    return box;
}

void App::_wire_filters() {
    connect(filters_, &FilterPanel::filter_changed, this, &App::_on_filter_changed);
    connect(filters_, &FilterPanel::jump_asked, this, &App::_jump_to_first);
    connect(filters_, &FilterPanel::list_asked, stations_, &StationList::focus_first_row);
    connect(filters_, &FilterPanel::dim_changed, this, [this] { _apply_dim(); });
    connect(look_panel_, &LookPanel::look_changed, this, [this](const MapLook& look) {
        _apply_look(look);
        _keep_look();
    });
    connect(look_panel_, &LookPanel::fold_changed, this, &App::_on_look_folded);
}

void App::_wire_station_list() {
    connect(stations_, &StationList::mark_selection_asked, this, &App::_mark_selection);
    connect(stations_, &StationList::mark_filtered_asked, this, &App::_mark_filtered);
    connect(stations_, &StationList::toggle_asked, this, &App::_toggle_selection);
    connect(stations_, &StationList::station_selected, this, &App::_on_station_selected);
    connect(stations_, &StationList::nearby_asked, this, &App::_show_nearby);
    connect(stations_, &StationList::exclude_asked, this, &App::_exclude_selection);
}

void App::_bind_keys() {
    // Esc and Ctrl+F act wherever the focus is, unless that control consumed the key.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    connect(esc, &QShortcut::activated, this, [this] { _clear_selection(); });
    for (const char* keys : {"Ctrl+F", "Ctrl+Shift+F"}) {
        auto* find = new QShortcut(QKeySequence(keys), this);
        find->setContext(Qt::ApplicationShortcut);
        connect(find, &QShortcut::activated, this, [this] { filters_->focus_search(true); });
    }
}

void App::_schedule_start() {
    QTimer::singleShot(120, map_, [this] { map_->schedule(); });
    QTimer::singleShot(200, this, [this] { filters_->focus_search(); });
    if (!store_.notices.empty() || !tracks_->notices.empty() || !notices_.empty() || store_.migration_report)
        QTimer::singleShot(400, this, [this] { _show_start_notices(); });
    // Only when the user asked for it: no traffic without consent.
    if (settings_.check_updates) QTimer::singleShot(1000, this, [this] { _check_updates(true); });
}

QWidget* App::_build_bottom_bar() {
    auto* bar = new QFrame;
    bar->setObjectName("bottombar");
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 5, 10, 5);
    // Neither line may widen the window: a long text ends in "…" and shows whole as a tooltip.
    status_ = new look::ElidedLabel;
    status_->setObjectName("status_line");
    hint_ = new look::ElidedLabel(qs(HINT_DEFAULT));
    look::set_role(*hint_, look::Role::secondary);
    hint_->setObjectName("hint_line");
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(status_);
    row->addStretch();
    row->addWidget(hint_);
    return bar;
}

void App::_set_status(const std::string& text) { status_->set_text(qs(text)); }
void App::_set_hint(const std::string& text) {
    hint_->set_text(qs(text));
    info_for_.reset();
}

void App::closeEvent(QCloseEvent* event) {
    _close_store();
    event->accept();
}

void App::_close_store() {
    if (closed_) return;
    closed_ = true;
    // Every change was committed when it was made; errors here lose nothing.
    try {
        store_.close();
    } catch (...) {
    }
}

void App::_show_error(const std::exception& e, std::string_view lead) {
    dialogs_.error(std::string(core::APP_NAME), store_error_text(e, lead));
}

}  // namespace pitamaru::ui
