// The main window's construction, layout, bindings and shutdown.
#include "ui/app.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app.hpp"
#include "core/prefectures.hpp"
#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "map/view/map_view.hpp"
#include "map/logs/track_store.hpp"
#include "pipeline/fetcher.hpp"
#include "ui/nearby_window.hpp"
#include "ui/saved_views.hpp"
#include "ui/trip_window.hpp"
#include "ui/status_texts.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {

using look::qs;

namespace {
constexpr int PANEL_WIDTH = 380;
constexpr int LIST_MIN_ROWS = 6;  // the station list's rows that stay in a short window
}  // namespace

App::App(store::Store& s, Dialogs& d, net::HttpClient* http) : store_(s), dialogs_(d), http_(http) {
    setWindowTitle(qs(core::APP_NAME));
    tracks_ = std::make_unique<map::TrackStore>(store_.paths);
    tracks_->load_all();
    notices_ = keep_unreadable_aside(store_.paths);
    settings_ = read_settings(store_.paths);
    // The address is set before the window opens (the first start) and kept by an update.
    sample_data_ = is_sample_dataset(pipeline::dataset_url(store_.paths.DATA));
    views_ = read_views(store_.paths, map::MIN_ZOOM, map::MAX_ZOOM);

    const auto size = parse_size(core::Json(_fit_to_screen(settings_.value("window", core::Json()))));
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
    // The panel scrolls rather than hold the window taller than a small screen: every size preset
    // applies exactly, the look section open or not.
    auto* panel_scroll = new QScrollArea;
    panel_scroll->setObjectName("panel_scroll");
    panel_scroll->setWidget(_build_panel());
    panel_scroll->setWidgetResizable(true);
    panel_scroll->setFrameShape(QFrame::NoFrame);
    panel_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    panel_scroll->setFixedWidth(PANEL_WIDTH + panel_scroll->verticalScrollBar()->sizeHint().width());
    row->addWidget(panel_scroll);
    map_ = new map::MapView(
        central, store_, [this](const store::Station& st, bool toggle) { _on_map_pick(st, toggle); },
        [this] { _clear_selection(); });
    map_->layers.tracks = [this](QPainter& p, const map::View& view) { tracks_->_draw_tracks(p, view); };
    map_->tracks_shown = [this] { return tracks_->any_shown(); };
    tracks_->on_loaded = [this] { map_->schedule(); };
    map_->set_tiles(std::make_unique<map::TileLayer>(store_.paths.TILES_DIR, map::tile_url(settings_), http));
    map_->areas.max_deg = 0.0;  // "海の上まで塗る" starts ticked
    row->addWidget(map_, 1);
    outer->addLayout(row, 1);
    outer->addWidget(_build_bottom_bar());
    _update_stats();
    _rebuild_view_menu();

    // Esc and Ctrl+F act wherever the focus is, unless that control consumed the key.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    connect(esc, &QShortcut::activated, this, [this] { _clear_selection(); });
    for (const char* keys : {"Ctrl+F", "Ctrl+Shift+F"}) {
        auto* find = new QShortcut(QKeySequence(keys), this);
        find->setContext(Qt::ApplicationShortcut);
        connect(find, &QShortcut::activated, this, [this] { _focus_search(); });
    }

    _refresh_filter();
    QTimer::singleShot(120, map_, [this] { map_->schedule(); });
    QTimer::singleShot(200, this, [this] { search_->setFocus(); });
    if (!store_.notices.empty() || !tracks_->notices.empty() || !notices_.empty() || store_.migration_report)
        QTimer::singleShot(400, this, [this] { _show_start_notices(); });
    // Only when the user asked for it: no traffic without consent.
    if (settings_.value("check_updates", false) == true) QTimer::singleShot(1000, this, [this] { _check_updates(true); });
}

App::~App() {
    // Before the map they ring goes: their closing clears its rings.
    delete trip_window_.data();
    delete nearby_window_.data();
}

void App::_build_menus() {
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
    file->addAction("GPSログの一覧...", this, [this] { _show_tracks(); });
    file->addSeparator();
    file->addAction("終了", this, [this] { close(); });

    // Every change of records in this session can be undone and redone.
    QMenu* edit = menuBar()->addMenu("編集(&E)");
    undo_ = edit->addAction("元に戻す", this, [this] { _step_records(true); });
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = edit->addAction("やり直す", this, [this] { _step_records(false); });
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    undo_->setEnabled(false);
    redo_->setEnabled(false);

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
    view->addAction("地図の色: ぬりつぶし", this, [this] { _set_map_mode(map::ColourMode::visit); });
    view->addAction("地図の色: 属性(eco/heat/cool)", this, [this] { _set_map_mode(map::ColourMode::attr); });
    view->addSeparator();
    view->addAction("駅の領域（勢力圏）で塗る 入/切", this, [this] { _toggle_areas(); });

    QMenu* help = menuBar()->addMenu("ヘルプ(&H)");
    help->addAction("使いかた", this, [this] { _show_help(); });
    help->addSeparator();
    help->addAction("このアプリについて", this, [this] { _show_about(); });
    help->addAction("記録の置き場所をひらく", this, [this] { _open_data_dir(); });

    // Access keys in the Japanese desktop form open the menus with Alt; F10 opens the first one.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] { menuBar()->setActiveAction(menuBar()->actions().front()); });
}

QWidget* App::_build_panel() {
    auto* panel = new QWidget;
    panel->setFixedWidth(PANEL_WIDTH);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);

    // edition
    auto* ed_box = new QGroupBox(" 記録する版 ");
    auto* ed_col = new QVBoxLayout(ed_box);
    auto* ed_row = new QHBoxLayout;
    QStringList editions;
    int current = 0;
    for (const auto& e : store::EDITIONS) {
        if (e.key == store_.edition) current = static_cast<int>(editions.size());
        editions << qs(e.label);
    }
    edition_ = look::radio_row(this, ed_row, editions, current);
    ed_col->addLayout(ed_row);
    edition_info_ = look::secondary_label(QString());
    edition_info_->setObjectName("edition_info");
    ed_col->addWidget(edition_info_);
    connect(edition_, &QButtonGroup::idClicked, this, [this](int) { _apply_edition(); });
    col->addWidget(ed_box);

    // search
    auto* search_label = new QLabel("駅をさがす");
    search_label->setContentsMargins(2, 4, 2, 0);
    col->addWidget(search_label);
    auto* search_row = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName("search");
    search_->setFont(look::ui_font(12));
    search_->setTextMargins(6, 5, 6, 5);
    search_->installEventFilter(this);
    search_row->addWidget(search_, 1);
    auto* clear = new QPushButton("×");
    clear->setFixedWidth(clear->fontMetrics().horizontalAdvance("×××") + 10);
    connect(clear, &QPushButton::clicked, this, [this] { _clear_search(); });
    search_row->addWidget(clear);
    col->addLayout(search_row);
    auto* tip = look::secondary_label(look::phrases("漢字でもひらがなでもいいぬん / Enterでその駅へ / Ctrl+F でここへ"));
    tip->setContentsMargins(2, 0, 2, 0);
    tip->setWordWrap(true);
    col->addWidget(tip);

    // filters
    auto* filter_box = new QGroupBox(" しぼりこむ ");
    auto* grid = new QGridLayout(filter_box);
    grid->setColumnStretch(1, 1);
    std::vector<std::string> prefs{std::string(ALL)};
    for (auto p : core::PREF_ORDER) prefs.emplace_back(p);
    pref_ = look::choice_box(prefs);
    pref_->setObjectName("pref");
    std::vector<std::string> ops{std::string(ALL)};
    for (auto& o : store_.all_operators()) ops.push_back(o);
    op_ = look::choice_box(ops);
    op_->setObjectName("operator");
    line_ = look::choice_box({std::string(ALL)});
    line_->setObjectName("line");
    grid->addWidget(new QLabel("都道府県"), 0, 0);
    grid->addWidget(pref_, 0, 1);
    grid->addWidget(new QLabel("事業者"), 1, 0);
    grid->addWidget(op_, 1, 1);
    grid->addWidget(new QLabel("路線"), 2, 0);
    grid->addWidget(line_, 2, 1);
    _rebuild_line_choices();
    connect(pref_, &QComboBox::activated, this, [this](int) { _on_pref_change(); });
    connect(op_, &QComboBox::activated, this, [this](int) { _on_operator_change(); });
    connect(line_, &QComboBox::activated, this, [this](int) { _refresh_filter(true); });

    auto* status_row = new QHBoxLayout;
    status_filter_ = look::radio_row(this, status_row, {"すべて", "未取得のみ", "取得済みのみ"}, 0);
    connect(status_filter_, &QButtonGroup::idClicked, this, [this](int) { _refresh_filter(); });
    grid->addLayout(status_row, 3, 0, 1, 2);

    auto* kind_row = new QHBoxLayout;
    kind_row->addWidget(new QLabel("種類:"));
    show_active_ = _switch("現役の駅", true, [this] { _refresh_filter(); });
    show_closed_ = _switch("廃駅", true, [this] { _refresh_filter(); });
    kind_row->addWidget(show_active_);
    kind_row->addWidget(show_closed_);
    kind_row->addWidget(new QLabel("属性:"));
    std::vector<std::string> attrs{std::string(ALL)};
    for (auto& a : store_.all_attrs()) attrs.push_back(a);
    attr_ = look::choice_box(attrs);
    attr_->setObjectName("attr");
    attr_->setMinimumContentsLength(8);
    kind_row->addWidget(attr_);
    kind_row->addStretch();
    connect(attr_, &QComboBox::activated, this, [this](int) { _refresh_filter(); });
    grid->addLayout(kind_row, 4, 0, 1, 2);

    dim_ = _switch("絞り込んだ駅以外を地図で暗くする", true, [this] { _apply_dim(); });
    grid->addWidget(dim_, 5, 0, 1, 2);
    col->addWidget(filter_box);

    // map look
    const bool open = look_open_at_start(settings_);
    look_button_ = new QPushButton(open ? "▼ 地図の見た目" : "▶ 地図の見た目");
    look_button_->setObjectName("look_button");
    look_button_->setStyleSheet("text-align: left;");
    connect(look_button_, &QPushButton::clicked, this, [this] { _toggle_look(); });
    col->addWidget(look_button_);
    look_frame_ = new QFrame;
    look_frame_->setObjectName("look_frame");
    auto* look = new QVBoxLayout(look_frame_);
    look->setContentsMargins(8, 2, 8, 2);
    look->setSpacing(2);
    emph_unvisited_ = _switch("未取得の駅を目立たせる（水色で大きく）", true, [this] { _apply_emphasis(); });
    look->addWidget(emph_unvisited_);
    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(new QLabel("地図の色:"));
    map_mode_ = look::radio_row(this, mode_row, {"ぬりつぶし", "属性"}, 0);
    connect(map_mode_, &QButtonGroup::idClicked, this, [this](int) { _apply_map_mode(); });
    look->addLayout(mode_row);
    // on clicks only: a failed load unticks it without asking again
    show_areas_ = look::check_box("駅の領域（勢力圏）で塗る", false);
    connect(show_areas_, &QCheckBox::clicked, this, [this] { _apply_show_areas(); });
    areas_sea_ = _switch("\u3000└ 海の上まで塗る（空白を作らない）", true, [this] { _apply_areas_sea(); });
    show_map_ = _switch("背景に地図を出す（地理院タイル）", true, [this] { _apply_show_map(); });
    show_tracks_ = _switch("GPSログの軌跡を出す", true, [this] { _apply_show_tracks(); });
    for (QCheckBox* box : {show_areas_, areas_sea_, show_map_, show_tracks_}) look->addWidget(box);
    look_frame_->setVisible(open);
    col->addWidget(look_frame_);

    // station list
    list_ = new QTreeWidget;
    list_->setObjectName("station_list");
    list_->setColumnCount(5);
    list_->setHeaderLabels({"", "駅名", "都道府県", "属性", "路線"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    const int widths[] = {26, 124, 72, 44, 110};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list_->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    for (int c : {1, 2, 4}) list_->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    list_->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { _toggle_selection(); });
    list_menu_ = new QMenu(this);
    list_menu_->setObjectName("station_menu");
    list_menu_->addAction("選んだ駅を取得済みにする", this, [this] { _mark_selection(true); });
    list_menu_->addAction("選んだ駅を未取得にする", this, [this] { _mark_selection(false); });
    list_menu_->addSeparator();
    list_menu_->addAction("近くの未取得駅...", this, [this] { _show_nearby(); });
    list_menu_->addSeparator();
    list_menu_->addAction("選んだ駅を除外リストに送る...", this, [this] { _exclude_selection(); });
    connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { _on_list_right(at); });
    // after the handler that changed the selection has returned, as the toolkit's own events do
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { _on_list_select(); }, Qt::QueuedConnection);
    // Room for a few rows however small the window: below that the panel scrolls instead.
    list_->setMinimumHeight(LIST_MIN_ROWS * 22 + list_->header()->sizeHint().height());
    col->addWidget(list_, 1);

    count_ = new QLabel;
    count_->setObjectName("count_line");
    count_->setContentsMargins(2, 0, 2, 0);
    col->addWidget(count_);
    // Two buttons side by side: the first marks as taken, the second as not taken.
    const auto marking_row = [this, col](QPushButton* take, QPushButton* untake, int take_stretch,
                                         void (App::*mark)(bool)) {
        connect(take, &QPushButton::clicked, this, [this, mark] { (this->*mark)(true); });
        connect(untake, &QPushButton::clicked, this, [this, mark] { (this->*mark)(false); });
        auto* row = new QHBoxLayout;
        row->addWidget(take, take_stretch);
        row->addWidget(untake, 1);
        col->addLayout(row);
    };
    auto* take = new QPushButton("選択を取得済みに");
    look::set_role(*take, look::Role::accent);
    marking_row(take, new QPushButton("選択を未取得に"), 1, &App::_mark_selection);
    bulk_button_ = new QPushButton;  // its text follows the count
    bulk_button_->setObjectName("bulk_button");
    marking_row(bulk_button_, new QPushButton("解除"), 3, &App::_mark_filtered);
    return panel;
}

QCheckBox* App::_switch(const QString& text, bool checked, const std::function<void()>& apply) {
    QCheckBox* box = look::check_box(text, checked);
    connect(box, &QCheckBox::toggled, this, apply);
    return box;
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

bool App::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress && watched->parent() == list_ && watched == list_->viewport()) {
        // A right press below the rows would clear the selection before the context menu asks
        // for it; the menu itself still follows.
        auto* press = static_cast<QMouseEvent*>(event);
        return press->button() == Qt::RightButton && !list_->itemAt(press->position().toPoint());
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (watched == search_) {
        const bool ours = enter || k == Qt::Key_Escape || k == Qt::Key_Down;
        if (type == QEvent::ShortcutOverride) {
            // claims Esc so that the application-wide Esc does not run
            if (k == Qt::Key_Escape) event->accept();
            return false;
        }
        if (type == QEvent::KeyPress && ours) {
            if (enter) _jump_to_first();
            if (k == Qt::Key_Escape) _clear_search();
            if (k == Qt::Key_Down) _focus_list();
            return true;
        }
        if (type == QEvent::KeyRelease && !key->isAutoRepeat()) _on_search_key(k);
        return false;
    }
    if (watched == list_ && type == QEvent::KeyPress && (k == Qt::Key_Space || enter)) {
        _toggle_selection();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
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
