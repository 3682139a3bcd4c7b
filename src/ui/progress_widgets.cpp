// The progress windows' table and rows.
#include "ui/progress_widgets.hpp"

#include <QColor>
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

// Builds the parts of a progress window for its caller to put together. progress_window returns
// the column layout, into which the caller puts the table from progress_table and then lets
// progress_footer add the bottom rows. progress_row makes items that are not yet in a table, and
// export_csv runs the whole saving dialogue. Headings and cells both take their alignment from
// this helper, so they line up.
Qt::Alignment _alignment(const PrefColumn& c) { return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter; }

}  // namespace

QVBoxLayout* progress_window(QWidget& window, const char* name, const std::string& title, QSize size) {
    window.setObjectName(QLatin1String(name));
    // The window must therefore be made with new and not be used after it closes.
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.setWindowTitle(look::qs(title));
    look::set_window_background(window);
    look::fit_on_screen(window, size);
    // Passing the window installs the layout on it; widgets added later become the window's
    // children and are freed with it.
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 10);
    // With no automatic spacing, gaps exist only where addSpacing puts them.
    column->setSpacing(0);
    return column;
}

QLabel* progress_footer(QWidget& window, QVBoxLayout* column, const char* totals_name, std::string_view hint,
                        const std::function<void()>& export_table) {
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    auto* totals = new QLabel;
    totals->setObjectName(QLatin1String(totals_name));
    bottom->addWidget(totals);
    bottom->addStretch(1);
    // The connection keeps its own copy of export_table, so the caller may pass a temporary;
    // whatever the function refers to must live as long as the window.
    QObject::connect(look::add_button(bottom, "CSVに書き出す"), &QPushButton::clicked, &window, export_table);
    bottom->addSpacing(6);
    QObject::connect(look::add_button(bottom, "閉じる"), &QPushButton::clicked, &window, &QWidget::close);
    column->addLayout(bottom);
    column->addSpacing(12);

    auto* line = look::secondary_label(look::qs(hint));
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(line);
    return totals;
}

QTreeWidget* progress_table(std::span<const PrefColumn> columns) {
    auto* table = new QTreeWidget;
    table->setColumnCount(static_cast<int>(columns.size()));
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setAllColumnsShowFocus(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // A bar that is always there keeps the room for the stretching column the same however many
    // rows there are.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList headings;
    for (const PrefColumn& c : columns) headings << look::qs(c.heading);
    table->setHeaderLabels(headings);
    QHeaderView* header = table->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const PrefColumn& column = columns[static_cast<size_t>(c)];
        table->setColumnWidth(c, column.width);
        // Fixed columns cannot be dragged. The bar column takes the width left over, so its own
        // figure does not decide its final size.
        header->setSectionResizeMode(c, column.key == "bar" ? QHeaderView::Stretch : QHeaderView::Fixed);
        table->headerItem()->setTextAlignment(c, _alignment(column));
    }
    header->setMinimumSectionSize(0);
    return table;
}

// Each cell takes its alignment from the column at the same index, so `columns` must be at least
// as long as `cells`.
QTreeWidgetItem* progress_row(std::span<const PrefColumn> columns, std::span<const std::string> cells,
                              std::string_view tag, const QVariant& id) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        item->setText(c, look::qs(cells[static_cast<size_t>(c)]));
        item->setTextAlignment(c, _alignment(columns[static_cast<size_t>(c)]));
        // An empty tag leaves the default colour; a tag other than "done" gets the near colour.
        if (!tag.empty()) item->setForeground(c, QColor(look::qs(tag == "done" ? DONE_COLOUR : NEAR_COLOUR)));
    }
    // Kept in column 0, where PrefStatsWindow reads it back.
    item->setData(0, Qt::UserRole, id);
    return item;
}

void export_csv(Dialogs& dialogs, QWidget* window, std::string_view title, std::string_view name,
                const std::string& csv) {
    // Named so that it lasts to the end of the function and covers the boxes shown after the file
    // dialog too.
    OwnedBy owned(dialogs, window);
    const auto path = dialogs.save_file(std::string(title), std::string(name), ".csv", "CSV (*.csv)");
    // No path means nothing was chosen, so the function ends without a message.
    if (!path) return;
    if (!write_file_or_tell(dialogs, core::path_from_utf8(*path), csv)) return;
    dialogs.info("書き出し", "書き出したぬん。\n" + *path);
}

}  // namespace pitamaru::ui
