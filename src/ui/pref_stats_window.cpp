// The prefecture progress window's table, sorting, jump and CSV export.
#include "ui/pref_stats_window.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/paths.hpp"
#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "ui/progress_widgets.hpp"

namespace pitamaru::ui {

using look::qs;

// Takes the counts from the store once, on construction, and works from that copy afterwards. A
// click on a heading goes through _sort_by to PrefSort, which returns an order of indexes, and
// _fill rebuilds the table in that order without moving rows_. A double-click goes to
// _choose_selected, which emits the prefecture kept in the row.
PrefStatsWindow::PrefStatsWindow(const store::Store& store, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), rows_(pref_rows(store.pref_stats(), store.pref_stats(true))) {
    QVBoxLayout* col = progress_window(*this, "pref_stats", pref_window_title(store.edition), {640, 780});

    table_ = progress_table(PREF_COLUMNS);
    table_->setObjectName("pref_table");
    QHeaderView* header = table_->header();
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int c) { _sort_by(PREF_COLUMNS.at(static_cast<size_t>(c)).key); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { _choose_selected(); });
    col->addWidget(table_, 1);
    col->addSpacing(6);

    QLabel* totals = progress_footer(*this, col, "pref_totals", PREF_WINDOW_HINT, [this] { _export_csv(); });
    totals->setText(qs(totals_text(pref_totals(rows_))));

    // The first showing uses the rows' own order and leaves sort_ untouched, so the first click on
    // a heading gets its starting direction.
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    _fill(order);
}

void PrefStatsWindow::_fill(const std::vector<size_t>& order) {
    table_->clear();
    QList<QTreeWidgetItem*> items;
    for (size_t i : order) {
        const PrefRow& row = rows_[i];
        const auto cells = pref_cells(row);
        items.push_back(progress_row(PREF_COLUMNS, cells, pref_tag(row), qs(row.pref)));
    }
    // Adding the items in one call spares the view an update for each row.
    table_->addTopLevelItems(items);
}

void PrefStatsWindow::_sort_by(std::string_view key) { _fill(sort_.sort_by(key, rows_)); }

void PrefStatsWindow::_choose_selected() {
    // The press that begins a double-click has already selected the row, so the selection names
    // it.
    const QList<QTreeWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty()) return;
    emit pref_chosen(selected.front()->data(0, Qt::UserRole).toString());
}

// Passes rows_ itself, so the file stays in prefecture order however the table is sorted.
void PrefStatsWindow::_export_csv() { export_csv(dialogs_, this, PREF_EXPORT_TITLE, PREF_EXPORT_NAME, pref_stats_csv(rows_)); }

}  // namespace pitamaru::ui
