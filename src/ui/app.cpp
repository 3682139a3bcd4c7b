// The main window's construction, layout, bindings and shutdown.
#include "ui/app.hpp"

#include <QApplication>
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
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app.hpp"
#include "core/prefectures.hpp"
#include "map/track_store.hpp"
#include "ui/style.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* _secondary(const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(SECONDARY);
    return l;
}

QComboBox* _choices(const std::vector<std::string>& entries) {
    auto* c = new QComboBox;
    c->setMaxVisibleItems(24);
    for (const auto& e : entries) c->addItem(QString::fromStdString(e));
    return c;
}

}  // namespace

App::App(store::Store& s, Dialogs& d, net::HttpClient* http) : store(s), dialogs(d) {
    setWindowTitle(qs(core::APP_NAME));
    trackstore = std::make_unique<map::TrackStore>(store.paths);
    trackstore->load_all();
    settings = read_settings(store.paths);
    views = read_views(store.paths);

    const auto size = parse_size(core::Json(_fit_to_screen(settings.value("window", core::Json()))));
    resize(size ? size->first : 1360, size ? size->second : 860);
    set_window_background(*this);

    _build_menus();
    auto* central = new QWidget;
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_build_panel());
    map = new map::MapView(
        central, store, [this](const store::Station& st, bool toggle) { on_map_pick(st, toggle); },
        [this] { clear_selection(); });
    map->layers.tracks = [this](QPainter& p, const map::View& view) { trackstore->_draw_tracks(p, view); };
    map->set_tiles(std::make_unique<map::TileLayer>(store.paths.TILES_DIR, map::tile_url(settings), http));
    map->areas.max_deg = 0.0;  // "海の上まで塗る" starts ticked
    row->addWidget(map, 1);
    outer->addLayout(row, 1);
    outer->addWidget(_build_bottom_bar());
    setCentralWidget(central);
    update_stats();
    rebuild_view_menu();

    // Esc and Ctrl+F act wherever the focus is, unless that control consumed the key.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::ApplicationShortcut);
    connect(esc, &QShortcut::activated, this, [this] { clear_selection(); });
    for (const char* keys : {"Ctrl+F", "Ctrl+Shift+F"}) {
        auto* find = new QShortcut(QKeySequence(keys), this);
        find->setContext(Qt::ApplicationShortcut);
        connect(find, &QShortcut::activated, this, [this] { focus_search(); });
    }

    refresh_filter();
    QTimer::singleShot(120, map, [this] { map->schedule(); });
    QTimer::singleShot(200, this, [this] { q->setFocus(); });
    if (store.migration_report) QTimer::singleShot(400, this, [this] { show_migration_report(); });
}

App::~App() = default;

void App::_build_menus() {
    file_menu = menuBar()->addMenu("ファイル");
    file_menu->addAction("CSVから取得済みを取り込む...", this, [this] { import_csv(); });
    file_menu->addAction("取得済みをCSVに書き出す...", this, [this] { export_csv(); });
    file_menu->addSeparator();
    file_menu->addAction("駅データを再読み込み(stations.json)", this, [this] { reimport(); });
    file_menu->addAction("駅データに無い駅を整理...", this, [this] { manage_extra(); });
    file_menu->addAction("除外した駅を見る/戻す...", this, [this] { show_excluded(); });
    file_menu->addSeparator();
    file_menu->addAction("GPSログを読み込む...(GPX / CSV)", this, [this] { import_track(); });
    file_menu->addAction("GPSログの一覧...", this, [this] { show_tracks(); });
    file_menu->addSeparator();
    file_menu->addAction("終了", this, [this] { close(); });

    view_menu = menuBar()->addMenu("表示");
    view_menu->addAction("全国表示に戻す", this, [this] { map->reset_view(); });
    view_menu->addSeparator();
    views_menu = view_menu->addMenu("記憶した範囲");
    size_menu = view_menu->addMenu("ウィンドウサイズ");
    for (const char* size : WINDOW_PRESETS)
        size_menu->addAction(size, this, [this, size] { set_window_size(size); });
    size_menu->addSeparator();
    size_menu->addAction("今のサイズを次回からの既定にする", this, [this] { remember_window_size(); });
    view_menu->addSeparator();
    view_menu->addAction("都道府県別の達成ぐあい...", this, [this] { show_pref_stats(); });
    view_menu->addSeparator();
    view_menu->addAction("地図の色: ぬりつぶし", this, [this] { set_map_mode(map::ColourMode::visit); });
    view_menu->addAction("地図の色: 属性(eco/heat/cool)", this, [this] { set_map_mode(map::ColourMode::attr); });
    view_menu->addSeparator();
    view_menu->addAction("駅の領域（勢力圏）で塗る 入/切", this, [this] { toggle_areas(); });

    help_menu = menuBar()->addMenu("ヘルプ");
    help_menu->addAction("使いかた", this, [this] { show_help(); });
    help_menu->addSeparator();
    help_menu->addAction("このアプリについて", this, [this] { show_about(); });
    help_menu->addAction("記録の置き場所をひらく", this, [this] { open_data_dir(); });
}

QWidget* App::_build_panel() {
    auto* panel = new QWidget;
    panel->setFixedWidth(380);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);

    // edition
    auto* ed_box = new QGroupBox(" 記録する版 ");
    auto* ed_col = new QVBoxLayout(ed_box);
    auto* ed_row = new QHBoxLayout;
    edition_var = new QButtonGroup(this);
    int i = 0;
    for (const auto& e : store::EDITIONS) {
        auto* b = new QRadioButton(qs(e.label));
        b->setChecked(e.key == store.edition);
        edition_var->addButton(b, i++);
        ed_row->addWidget(b);
    }
    ed_row->addStretch();
    ed_col->addLayout(ed_row);
    edition_info = _secondary(QString());
    ed_col->addWidget(edition_info);
    connect(edition_var, &QButtonGroup::idClicked, this, [this](int) { apply_edition(); });
    col->addWidget(ed_box);

    // search
    auto* search_label = new QLabel("駅をさがす");
    search_label->setContentsMargins(2, 4, 2, 0);
    col->addWidget(search_label);
    auto* search_row = new QHBoxLayout;
    q = new QLineEdit;
    q->setFont(ui_font(12));
    q->setTextMargins(6, 5, 6, 5);
    q->installEventFilter(this);
    search_row->addWidget(q, 1);
    auto* clear = new QPushButton("×");
    clear->setFixedWidth(clear->fontMetrics().horizontalAdvance("×××") + 10);
    connect(clear, &QPushButton::clicked, this, [this] { clear_search(); });
    search_row->addWidget(clear);
    col->addLayout(search_row);
    auto* tip = _secondary("漢字でもひらがなでもいいぬん / Enterでその駅へ / Ctrl+F でここへ");
    tip->setContentsMargins(2, 0, 2, 0);
    tip->setWordWrap(true);
    col->addWidget(tip);

    // filters
    auto* filter_box = new QGroupBox(" しぼりこむ ");
    auto* grid = new QGridLayout(filter_box);
    grid->setColumnStretch(1, 1);
    std::vector<std::string> prefs{std::string(ALL)};
    for (auto p : core::PREF_ORDER) prefs.emplace_back(p);
    pref = _choices(prefs);
    std::vector<std::string> ops{std::string(ALL)};
    for (auto& o : store.all_operators()) ops.push_back(o);
    op = _choices(ops);
    line = _choices({std::string(ALL)});
    grid->addWidget(new QLabel("都道府県"), 0, 0);
    grid->addWidget(pref, 0, 1);
    grid->addWidget(new QLabel("事業者"), 1, 0);
    grid->addWidget(op, 1, 1);
    grid->addWidget(new QLabel("路線"), 2, 0);
    grid->addWidget(line, 2, 1);
    rebuild_line_choices();
    connect(pref, &QComboBox::activated, this, [this](int) { on_pref_change(); });
    connect(op, &QComboBox::activated, this, [this](int) { on_operator_change(); });
    connect(line, &QComboBox::activated, this, [this](int) { refresh_filter(true); });

    auto* status_row = new QHBoxLayout;
    status_filter = new QButtonGroup(this);
    const char* status_labels[] = {"すべて", "未取得のみ", "取得済みのみ"};
    for (int k = 0; k < 3; ++k) {
        auto* b = new QRadioButton(status_labels[k]);
        b->setChecked(k == 0);
        status_filter->addButton(b, k);
        status_row->addWidget(b);
    }
    status_row->addStretch();
    connect(status_filter, &QButtonGroup::idClicked, this, [this](int) { refresh_filter(); });
    grid->addLayout(status_row, 3, 0, 1, 2);

    auto* kind_row = new QHBoxLayout;
    kind_row->addWidget(new QLabel("種類:"));
    show_active = new QCheckBox("現役の駅");
    show_active->setChecked(true);
    show_closed = new QCheckBox("廃駅");
    show_closed->setChecked(true);
    kind_row->addWidget(show_active);
    kind_row->addWidget(show_closed);
    kind_row->addWidget(new QLabel("属性:"));
    std::vector<std::string> attrs{std::string(ALL)};
    for (auto& a : store.all_attrs()) attrs.push_back(a);
    attr = _choices(attrs);
    attr->setMinimumContentsLength(8);
    kind_row->addWidget(attr);
    kind_row->addStretch();
    for (QCheckBox* box : {show_active, show_closed}) connect(box, &QCheckBox::toggled, this, [this] { refresh_filter(); });
    connect(attr, &QComboBox::activated, this, [this](int) { refresh_filter(); });
    grid->addLayout(kind_row, 4, 0, 1, 2);

    dim_var = new QCheckBox("絞り込んだ駅以外を地図で暗くする");
    dim_var->setChecked(true);
    connect(dim_var, &QCheckBox::toggled, this, [this] { apply_dim(); });
    grid->addWidget(dim_var, 5, 0, 1, 2);
    col->addWidget(filter_box);

    // map look
    const bool open = look_open_at_start(settings);
    look_button = new QPushButton(open ? "▼ 地図の見た目" : "▶ 地図の見た目");
    look_button->setStyleSheet("text-align: left;");
    connect(look_button, &QPushButton::clicked, this, [this] { toggle_look(); });
    col->addWidget(look_button);
    look_frame = new QFrame;
    auto* look = new QVBoxLayout(look_frame);
    look->setContentsMargins(8, 2, 8, 2);
    look->setSpacing(2);
    emph_unvisited = new QCheckBox("未取得の駅を目立たせる（水色で大きく）");
    emph_unvisited->setChecked(true);
    connect(emph_unvisited, &QCheckBox::toggled, this, [this] { apply_emphasis(); });
    look->addWidget(emph_unvisited);
    auto* mode_row = new QHBoxLayout;
    mode_row->addWidget(new QLabel("地図の色:"));
    map_mode = new QButtonGroup(this);
    const char* mode_labels[] = {"ぬりつぶし", "属性"};
    for (int k = 0; k < 2; ++k) {
        auto* b = new QRadioButton(mode_labels[k]);
        b->setChecked(k == 0);
        map_mode->addButton(b, k);
        mode_row->addWidget(b);
    }
    mode_row->addStretch();
    connect(map_mode, &QButtonGroup::idClicked, this, [this](int) { apply_map_mode(); });
    look->addLayout(mode_row);
    show_areas_var = new QCheckBox("駅の領域（勢力圏）で塗る");
    connect(show_areas_var, &QCheckBox::clicked, this, [this] { apply_show_areas(); });
    look->addWidget(show_areas_var);
    areas_sea_var = new QCheckBox("\u3000└ 海の上まで塗る（空白を作らない）");
    areas_sea_var->setChecked(true);
    connect(areas_sea_var, &QCheckBox::toggled, this, [this] { apply_areas_sea(); });
    look->addWidget(areas_sea_var);
    show_map_var = new QCheckBox("背景に地図を出す（地理院タイル）");
    show_map_var->setChecked(true);
    connect(show_map_var, &QCheckBox::toggled, this, [this] { apply_show_map(); });
    look->addWidget(show_map_var);
    show_tracks_var = new QCheckBox("GPSログの軌跡を出す");
    show_tracks_var->setChecked(true);
    connect(show_tracks_var, &QCheckBox::toggled, this, [this] { apply_show_tracks(); });
    look->addWidget(show_tracks_var);
    look_frame->setVisible(open);
    col->addWidget(look_frame);

    // station list
    tree = new QTreeWidget;
    tree->setColumnCount(5);
    tree->setHeaderLabels({"", "駅名", "都道府県", "属性", "路線"});
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    const int widths[] = {26, 124, 72, 44, 110};
    for (int c = 0; c < 5; ++c) tree->setColumnWidth(c, widths[c]);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    tree->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    for (int c : {1, 2, 4}) tree->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    tree->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    tree->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { toggle_selection(); });
    tree_menu = new QMenu(this);
    tree_menu->addAction("選んだ駅を取得済みにする", this, [this] { mark_selection(true); });
    tree_menu->addAction("選んだ駅を未取得にする", this, [this] { mark_selection(false); });
    tree_menu->addSeparator();
    tree_menu->addAction("選んだ駅を除外リストに送る...", this, [this] { exclude_selection(); });
    connect(tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { on_tree_right(at); });
    // after the handler that changed the selection has returned, as the toolkit's own events do
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { on_tree_select(); }, Qt::QueuedConnection);
    col->addWidget(tree, 1);

    count_var = new QLabel;
    count_var->setContentsMargins(2, 0, 2, 0);
    col->addWidget(count_var);
    auto* sel_row = new QHBoxLayout;
    auto* take = new QPushButton("選択を取得済みに");
    take->setObjectName(ACCENT);
    auto* untake = new QPushButton("選択を未取得に");
    connect(take, &QPushButton::clicked, this, [this] { mark_selection(true); });
    connect(untake, &QPushButton::clicked, this, [this] { mark_selection(false); });
    sel_row->addWidget(take, 1);
    sel_row->addWidget(untake, 1);
    col->addLayout(sel_row);
    auto* bulk_row = new QHBoxLayout;
    bulk_btn = new QPushButton("絞り込み中をすべて取得済みに");
    auto* unbulk = new QPushButton("解除");
    connect(bulk_btn, &QPushButton::clicked, this, [this] { mark_filtered(true); });
    connect(unbulk, &QPushButton::clicked, this, [this] { mark_filtered(false); });
    bulk_row->addWidget(bulk_btn, 3);
    bulk_row->addWidget(unbulk, 1);
    col->addLayout(bulk_row);
    return panel;
}

QWidget* App::_build_bottom_bar() {
    auto* bar = new QFrame;
    bar->setObjectName("bottombar");
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 5, 10, 5);
    stat_var_ = new QLabel;
    hint_var_ = _secondary(qs(HINT_DEFAULT));
    hint_var_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(stat_var_);
    row->addStretch();
    row->addWidget(hint_var_);
    return bar;
}

std::string App::status_text() const { return stat_var_->text().toStdString(); }
std::string App::hint_text() const { return hint_var_->text().toStdString(); }
void App::set_hint(const std::string& text) { hint_var_->setText(QString::fromStdString(text)); }

bool App::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress && watched->parent() == tree && watched == tree->viewport()) {
        // A right press below the rows would clear the selection before the context menu asks
        // for it; the menu itself still follows.
        auto* press = static_cast<QMouseEvent*>(event);
        return press->button() == Qt::RightButton && !tree->itemAt(press->position().toPoint());
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (watched == q) {
        const bool ours = enter || k == Qt::Key_Escape || k == Qt::Key_Down;
        if (type == QEvent::ShortcutOverride) {
            // claims Esc so that the application-wide Esc does not run
            if (k == Qt::Key_Escape) event->accept();
            return false;
        }
        if (type == QEvent::KeyPress && ours) {
            if (enter) jump_to_first();
            if (k == Qt::Key_Escape) clear_search();
            if (k == Qt::Key_Down) focus_list();
            return true;
        }
        if (type == QEvent::KeyRelease && !key->isAutoRepeat()) on_search_key(k);
        return false;
    }
    if (watched == tree && type == QEvent::KeyPress && (k == Qt::Key_Space || enter)) {
        toggle_selection();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void App::closeEvent(QCloseEvent* event) {
    on_close();
    event->accept();
}

void App::on_close() {
    if (closed_) return;
    closed_ = true;
    // Every change was committed when it was made; errors here lose nothing.
    try {
        store.close();
    } catch (...) {
    }
}

void App::_show_error(const std::exception& e) { dialogs.error(std::string(core::APP_NAME), e.what()); }

}  // namespace pitamaru::ui
