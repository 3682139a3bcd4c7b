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

namespace pitamaru::ui {

namespace {

using look::qs;

Qt::Alignment _alignment(const PrefColumn& c) { return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter; }

}  // namespace

PrefStatsWindow::PrefStatsWindow(const store::Store& store, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), rows_(pref_rows(store.pref_stats(), store.pref_stats(true))) {
    setObjectName("pref_stats");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(pref_window_title(store.edition)));
    look::set_window_background(*this);
    look::fit_on_screen(*this, {640, 780});

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 10);
    col->setSpacing(0);

    table_ = new QTreeWidget;
    table_->setObjectName("pref_table");
    table_->setColumnCount(static_cast<int>(PREF_COLUMNS.size()));
    table_->setRootIsDecorated(false);
    table_->setUniformRowHeights(true);
    table_->setAllColumnsShowFocus(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList headings;
    for (const PrefColumn& c : PREF_COLUMNS) headings << qs(c.heading);
    table_->setHeaderLabels(headings);
    QHeaderView* header = table_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    for (int c = 0; c < static_cast<int>(PREF_COLUMNS.size()); ++c) {
        const PrefColumn& column = PREF_COLUMNS[static_cast<size_t>(c)];
        table_->setColumnWidth(c, column.width);
        header->setSectionResizeMode(c, column.key == "bar" ? QHeaderView::Stretch : QHeaderView::Fixed);
        table_->headerItem()->setTextAlignment(c, _alignment(column));
    }
    header->setMinimumSectionSize(0);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int c) { _sort_by(PREF_COLUMNS.at(static_cast<size_t>(c)).key); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { _choose_selected(); });
    col->addWidget(table_, 1);
    col->addSpacing(6);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* totals = new QLabel(qs(totals_text(pref_totals(rows_))));
    totals->setObjectName("pref_totals");
    bottom->addWidget(totals);
    bottom->addStretch(1);
    connect(look::add_button(bottom, "CSVに書き出す"), &QPushButton::clicked, this, [this] { _export_csv(); });
    bottom->addSpacing(6);
    connect(look::add_button(bottom, "閉じる"), &QPushButton::clicked, this, &QWidget::close);
    col->addLayout(bottom);
    col->addSpacing(12);

    auto* hint = look::secondary_label(qs(PREF_WINDOW_HINT));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    col->addWidget(hint);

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
        auto* item = new QTreeWidgetItem;
        const std::string_view tag = pref_tag(row);
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            item->setText(c, qs(cells[static_cast<size_t>(c)]));
            item->setTextAlignment(c, _alignment(PREF_COLUMNS[static_cast<size_t>(c)]));
            if (!tag.empty()) item->setForeground(c, QColor(qs(tag == "done" ? DONE_COLOUR : NEAR_COLOUR)));
        }
        item->setData(0, Qt::UserRole, qs(row.pref));
        items.push_back(item);
    }
    table_->addTopLevelItems(items);
}

void PrefStatsWindow::_sort_by(std::string_view key) { _fill(sort_.sort_by(key, rows_)); }

void PrefStatsWindow::_choose_selected() {
    const QList<QTreeWidgetItem*> selected = table_->selectedItems();
    if (selected.isEmpty()) return;
    emit pref_chosen(selected.front()->data(0, Qt::UserRole).toString());
}

void PrefStatsWindow::_export_csv() {
    OwnedBy owned(dialogs_, this);
    const auto path =
        dialogs_.save_file(std::string(PREF_EXPORT_TITLE), std::string(PREF_EXPORT_NAME), ".csv", "CSV (*.csv)");
    if (!path) return;
    if (!write_file_or_tell(dialogs_, core::path_from_utf8(*path), pref_stats_csv(rows_))) return;
    dialogs_.info("書き出し", "書き出したぬん。\n" + *path);
}

}  // namespace pitamaru::ui
