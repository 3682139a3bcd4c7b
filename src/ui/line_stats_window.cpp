// The per-line progress window's prefecture choice, table, sorting, jump and CSV export.
#include "ui/line_stats_window.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <numeric>
#include <string>

#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "ui/progress_widgets.hpp"
#include "ui/station_filter.hpp"

namespace pitamaru::ui {

using look::qs;
using look::utf8;

namespace {

// ALL, then the prefectures that have stations, in their usual order.
std::vector<std::string> _prefs(const store::Store& store) {
    // ALL is not a prefecture; _narrow_to_pref recognises it and turns it into the empty filter of
    // line_rows.
    std::vector<std::string> out{std::string(ALL)};
    for (const PrefRow& row : pref_rows(store.pref_stats(), {})) out.push_back(row.pref);
    return out;
}

}  // namespace

// The choice box, the table and the footer label must all exist before the closing
// _narrow_to_pref, which reads the first and fills the other two.
LineStatsWindow::LineStatsWindow(const store::Store& store, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(store), dialogs_(dialogs) {
    QVBoxLayout* col = progress_window(*this, "line_stats", line_window_title(store.edition), {720, 780});

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addWidget(new QLabel(qs("都道府県")));
    pref_ = look::choice_box(_prefs(store));
    pref_->setObjectName("line_pref");
    top->addWidget(pref_);
    top->addStretch(1);
    top->addWidget(look::secondary_label(qs(LINE_CLOSED_NOTE)));
    col->addLayout(top);
    col->addSpacing(8);
    // `activated` fires only for the user's choices, also when the same entry is chosen again,
    // which counts the lines anew and drops the sorting.
    connect(pref_, &QComboBox::activated, this, [this](int) { _narrow_to_pref(); });

    table_ = progress_table(LINE_COLUMNS);
    table_->setObjectName("line_table");
    // The section number is used as an index into LINE_COLUMNS, so the table's columns must keep
    // that array's order.
    connect(table_->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { _sort_by(LINE_COLUMNS.at(static_cast<size_t>(c)).key); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { _choose_selected(); });
    col->addWidget(table_, 1);
    col->addSpacing(6);

    // The lambda reads rows_ when the export is asked for: it writes the prefecture chosen at that
    // time, in the rows' own order and not in the sorted one.
    done_ = progress_footer(*this, col, "line_totals", LINE_WINDOW_HINT,
                            [this] { export_csv(dialogs_, this, LINE_EXPORT_TITLE, LINE_EXPORT_NAME, line_stats_csv(rows_)); });

    _narrow_to_pref();
}

void LineStatsWindow::_narrow_to_pref() {
    const std::string pref = utf8(pref_->currentText());
    // Counts from the store as it is at this moment. Items hold indices into rows_, so the table
    // must be refilled whenever rows_ is replaced, as happens below.
    rows_ = line_rows(store_, pref == ALL ? std::string_view() : std::string_view(pref));
    sort_ = {};
    done_->setText(qs(lines_done_text(rows_)));
    // Starts in the rows' own order: three rows give 0, 1, 2.
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    _fill(order);
}

// `order` lists indices into rows_ in display order. Each item takes its index along, so rows_
// itself never has to be rearranged.
void LineStatsWindow::_fill(const std::vector<size_t>& order) {
    table_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(order.size()));
    for (size_t i : order) items.push_back(progress_row(LINE_COLUMNS, line_cells(rows_[i]), line_tag(rows_[i]), qulonglong(i)));
    table_->addTopLevelItems(items);
}

void LineStatsWindow::_sort_by(std::string_view key) { _fill(sort_.sort_by(key, rows_)); }

void LineStatsWindow::_choose_selected() {
    const QList<QTreeWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty()) return;
    // The stored index finds the row however the table is sorted: if the top item holds 7,
    // rows_[7] is meant, not rows_[0].
    const LineRow& row = rows_.at(static_cast<size_t>(selected.front()->data(0, Qt::UserRole).toULongLong()));
    emit line_chosen(pref_->currentText(), qs(row.op), qs(row.line));
}

}  // namespace pitamaru::ui
