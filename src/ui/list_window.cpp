// The list windows' shared frame.
#include "ui/list_window.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "look/style.hpp"
#include "look/widgets.hpp"

namespace pitamaru::ui {

// Builds a plain top-level window around a tree widget used as a flat list, which subclasses fill
// through the protected methods. The constructor sets the asked column widths and keeps them in
// widths_; each add_row appends one row and makes sure a single fitting pass is booked for when
// control returns to the event loop. That pass, _fit_columns, widens columns whose text needs more
// room. Station ids travel inside the rows: add_row stores them under Qt::UserRole in column 0 and
// selected_ids reads them back from there.
ListWindow::ListWindow(QWidget* parent, const char* object_name, const char* title, QSize size, const char* note,
                       const std::vector<ListColumn>& columns, bool several)
    : QWidget(parent, Qt::Window) {
    setObjectName(object_name);
    // Closing frees the object, so a window has to be made with new, and a plain pointer to it
    // goes stale after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    look::set_window_background(*this);
    look::fit_on_screen(*this, size);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(10);

    note_ = new QLabel(note);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    col->addWidget(note_);

    list_ = new QTreeWidget;
    list_->setColumnCount(static_cast<int>(columns.size()));
    list_->setRootIsDecorated(false);
    // Lets the view measure one row and use its height for the others, so rows must not differ in
    // height.
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        list_->headerItem()->setText(c, columns[c].heading);
        // The header item also serves as the store of the alignment: add_row reads it back for its
        // cells.
        list_->headerItem()->setTextAlignment(c, columns[c].align | Qt::AlignVCenter);
        list_->setColumnWidth(c, columns[c].width);
        // One entry per column, in column order, because _fit_columns indexes widths_ by column
        // number.
        widths_.push_back(columns[c].width);
    }
    col->addWidget(list_, 1);

    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(6);
    col->addLayout(buttons_);
}

QTreeWidgetItem* ListWindow::add_row(const QStringList& cells, std::optional<store::StationId> id) {
    auto* item = new QTreeWidgetItem(cells);
    // A row without an id keeps invalid data here, and selected_ids skips it even when it is
    // selected.
    if (id) item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(*id));
    for (int c = 0; c < list_->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(list_->headerItem()->textAlignment(c)));
    list_->addTopLevelItem(item);
    // once the rows of this turn are in
    if (!fit_pending_) {
        // Rows added before the timer fires find the flag set and share its pass, so twenty rows
        // cause one measuring and not twenty.
        fit_pending_ = true;
        // With `this` as the context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            fit_pending_ = false;
            _fit_columns();
        });
    }
    return item;
}

void ListWindow::_fit_columns() {
    const QFontMetrics fm(list_->font());
    constexpr int PADDING = 16;  // the cell's margins and a little air
    for (int c = 0; c < list_->columnCount(); ++c) {
        // Asked for 80 with a heading that needs 60, a column starts from 80; a text 90 wide then
        // raises it to 90 + 16 = 106.
        int want = std::max(widths_[static_cast<size_t>(c)], list_->header()->sectionSizeHint(c));
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            want = std::max(want, fm.horizontalAdvance(list_->topLevelItem(i)->text(c)) + PADDING);
        // Only widens, so a column that is already wider keeps its width after the rows are
        // replaced.
        if (list_->columnWidth(c) < want) list_->setColumnWidth(c, want);
    }
}

std::vector<store::StationId> ListWindow::selected_ids() const {
    std::vector<store::StationId> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected() && item->data(0, Qt::UserRole).isValid())
            ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    return ids;
}

QPushButton* ListWindow::add_button(const char* text) { return look::add_button(buttons_, text); }

void ListWindow::add_stretch() { buttons_->addStretch(1); }

void ListWindow::set_note(const QString& text) { note_->setText(text); }

}  // namespace pitamaru::ui
