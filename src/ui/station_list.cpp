// The station list with its count line, marking buttons and right-click menu.
#include "ui/station_list.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_set>

#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "ui/station_filter.hpp"

namespace pitamaru::ui {

namespace {
using look::qs;
// Shows the filtered stations as rows of a tree widget and turns clicks, keys and menu choices
// into signals; the record is only read here, through a const reference. Each row carries its
// station's id in the user data of column 0, and marking, lookup and the selection's ids go by
// that id, not by the row's position. show_stations rebuilds the rows whenever the filter result
// changes, while refresh_marks repaints existing rows from store_.visited, so the store has to be
// changed before it is called.
constexpr int LIST_MIN_ROWS = 6;  // the station list's rows that stay in a short window
}  // namespace

// The store is kept by reference, so it must outlive this widget. The column layout comes first,
// because _add_marking_row later fetches it through layout().
StationList::StationList(const store::Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);  // the panel's own spacing: these parts sit in it as if laid out there
    _build_list();
    col->addWidget(list_, 1);
    _build_menu();
    count_ = new QLabel;
    count_->setObjectName("count_line");
    count_->setContentsMargins(2, 0, 2, 0);
    col->addWidget(count_);
    auto* take = new QPushButton("選択を取得済みに");
    look::set_role(*take, look::Role::accent);
    // The number is the first button's stretch against 1 for the second: 1 splits the row evenly,
    // 3 gives the bulk button about three quarters of it. The member pointer picks the signal that
    // both buttons emit.
    _add_marking_row(take, new QPushButton("選択を未取得に"), 1, &StationList::mark_selection_asked);
    bulk_button_ = new QPushButton;  // its text follows the count
    bulk_button_->setObjectName("bulk_button");
    _add_marking_row(bulk_button_, new QPushButton("解除"), 3, &StationList::mark_filtered_asked);
}

void StationList::_build_list() {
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
    // Only the widths of columns 0 and 3 last, as those sections are Fixed. Columns 1, 2 and 4 are
    // set to Stretch below and share whatever width is left, which also makes the missing
    // horizontal scroll bar harmless.
    const int widths[] = {26, 124, 72, 44, 110};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    list_->header()->setSectionResizeMode(3, QHeaderView::Fixed);
    for (int c : {1, 2, 4}) list_->header()->setSectionResizeMode(c, QHeaderView::Stretch);
    list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    list_->headerItem()->setTextAlignment(3, Qt::AlignCenter);
    // Key presses arrive at the tree itself and mouse presses at its viewport, so eventFilter has
    // to watch both objects.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { emit toggle_asked(); });
    connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { _on_right_click(at); });
    // after the handler that changed the selection has returned, as the toolkit's own events do
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { _after_selection_changed(); },
            Qt::QueuedConnection);
    // Room for a few rows however small the window: below that the panel scrolls instead.
    list_->setMinimumHeight(LIST_MIN_ROWS * 22 + list_->header()->sizeHint().height());
}

void StationList::_build_menu() {
    // Built once and opened again by _on_right_click. The entries capture no row: they only emit,
    // so they apply to the selection as it stands when one is triggered.
    menu_ = new QMenu(this);
    menu_->setObjectName("station_menu");
    menu_->addAction("選んだ駅を取得済みにする", this, [this] { emit mark_selection_asked(true); });
    menu_->addAction("選んだ駅を未取得にする", this, [this] { emit mark_selection_asked(false); });
    menu_->addSeparator();
    menu_->addAction("近くの未取得駅...", this, [this] { emit nearby_asked(); });
    menu_->addSeparator();
    menu_->addAction("選んだ駅を除外リストに送る...", this, [this] { emit exclude_asked(); });
}

// Two buttons side by side: the first asks for taken, the second for not taken.
void StationList::_add_marking_row(QPushButton* take, QPushButton* untake, int take_stretch,
                                   void (StationList::*asked)(bool)) {
    // emit expands to nothing, so this is a plain call of the signal through the member pointer.
    // The lambda takes no argument, which drops the checked state that clicked carries.
    connect(take, &QPushButton::clicked, this, [this, asked] { emit(this->*asked)(true); });
    connect(untake, &QPushButton::clicked, this, [this, asked] { emit(this->*asked)(false); });
    auto* row = new QHBoxLayout;
    row->addWidget(take, take_stretch);
    row->addWidget(untake, 1);
    // The cast holds because the constructor installs a QVBoxLayout on this widget before the
    // first call. Adding the row hands it to that layout and makes the buttons children of this
    // widget.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// Sets dot and colour together, in both directions. A default QBrush has no style, and setting it
// removes the item's own foreground, so an untaken row falls back to the list's normal text
// colour.
void StationList::_mark_row(QTreeWidgetItem* item, bool taken) {
    item->setText(0, taken ? "●" : "");
    const QBrush brush = taken ? QBrush(QColor(look::UI_TAKEN_ROW)) : QBrush();
    for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, brush);
}

void StationList::show_stations(const std::vector<const store::Station*>& filtered) {
    // Repainting is off while the rows are replaced, so the empty list in between is not drawn; it
    // has to be switched on again below.
    list_->setUpdatesEnabled(false);
    // Deletes the old items and their selection with them. Item pointers from before this call are
    // invalid, which is why stations are looked up by id each time.
    list_->clear();
    QList<QTreeWidgetItem*> items;
    // The loop pairs rows[i] with filtered[i], so tree_rows has to keep the order of `filtered`
    // and may leave stations out only at its end.
    const std::vector<TreeRow> rows = tree_rows(filtered, store_.visited);
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TreeRow& row = rows[i];
        auto* item = new QTreeWidgetItem({qs(row.v), qs(row.name), qs(row.pref), qs(row.attr), qs(row.line)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(filtered[i]->id));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        if (row.taken) _mark_row(item, true);  // a new row is in the list's own colour already
        items.push_back(item);
    }
    // One insertion for the whole batch; adding items singly would make the view handle an
    // insertion for each row.
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
    count_->setText(qs(count_line(filtered.size())));
    bulk_button_->setText(qs(bulk_text(filtered.size())));
}

void StationList::refresh_marks(const std::vector<store::StationId>& ids) {
    // A set lets one pass over the rows serve any number of ids. Ids without a row are passed
    // over, and duplicates cost nothing.
    const std::unordered_set<store::StationId> changed(ids.begin(), ids.end());
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const auto id = item->data(0, Qt::UserRole).toLongLong();
        if (changed.contains(id)) _mark_row(item, store_.visited.contains(id));
    }
}

// Scans from the top and gives nullptr for a station that the filter or the row limit keeps out of
// the list.
QTreeWidgetItem* StationList::_row(store::StationId id) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == id) return item;
    }
    return nullptr;
}

void StationList::_select_row(QTreeWidgetItem* item) {
    // Replaces the selection, however many rows it had, with this whole row and makes it current
    // too, so that arrow keys continue from here.
    list_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// When the station has no row, the selection stays as it was. When the call changes the selection,
// station_selected follows later through the queued connection, just as after a click.
bool StationList::select_station(store::StationId id) {
    QTreeWidgetItem* item = _row(id);
    if (!item) return false;
    _select_row(item);
    list_->scrollToItem(item);
    return true;
}

void StationList::clear_selection() { list_->clearSelection(); }

void StationList::focus_first_row() {
    // With no rows neither focus nor selection moves.
    if (list_->topLevelItemCount() == 0) return;
    list_->setFocus();
    _select_row(list_->topLevelItem(0));
}

// Walks the rows from top to bottom, so the ids come in list order, not in the order in which the
// rows were clicked.
std::vector<store::StationId> StationList::selected_ids() const {
    std::vector<store::StationId> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected()) ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    return ids;
}

void StationList::_after_selection_changed() {
    // Runs queued, so it reads the selection as it is by now, not as it was when the change was
    // signalled. An empty selection or one of several rows emits nothing.
    const auto ids = selected_ids();
    if (ids.size() == 1) emit station_selected(ids.front());
}

void StationList::_on_right_click(const QPoint& at) {
    // The row under the pointer joins the selection only when it is not part of it already.
    if (QTreeWidgetItem* item = list_->itemAt(at); item && !item->isSelected()) _select_row(item);
    // Nothing is selected and the click hit no row, so the menu would have nothing to act on. A
    // click below the rows with a selection still opens it for that selection.
    if (list_->selectedItems().isEmpty()) return;
    // The position is in the viewport's coordinates, below the header, so it is mapped from the
    // viewport and not from the list.
    menu_->popup(list_->viewport()->mapToGlobal(at));
}

bool StationList::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress && watched == list_->viewport()) {
        // A right press below the rows would clear the selection before the context menu asks
        // for it; the menu itself still follows.
        auto* press = static_cast<QMouseEvent*>(event);
        // True swallows the press before the tree sees it. Left presses, and right presses on a
        // row, go through to the tree as usual.
        return press->button() == Qt::RightButton && !list_->itemAt(press->position().toPoint());
    }
    if (watched == list_ && type == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the keypad's key and Key_Return the main one. Returning true keeps the tree
        // from also handling the key in its own way.
        if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
            emit toggle_asked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pitamaru::ui
