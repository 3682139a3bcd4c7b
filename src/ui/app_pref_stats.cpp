// The prefecture progress window: taken and total stations per prefecture as of the moment it
// opens, sorted by clicking the headings, a double-click narrowing the main window to a
// prefecture, and the table written out as CSV.
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/app.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "ui/app.hpp"
#include "ui/pref_table.hpp"
#include "ui/style.hpp"

namespace pitamaru::ui {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr std::string_view WRITE_FAILED = "ファイルに書き出せなかったぬん。\n";

class PrefStatsWindow final : public QWidget {
public:
    explicit PrefStatsWindow(App& app) : QWidget(&app, Qt::Window), app_(app) {
        setObjectName("pref_stats");
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(qs(pref_window_title(app.store.edition)));
        set_window_background(*this);
        resize(640, 780);

        rows_ = pref_rows(app.store.pref_stats(), app.store.pref_stats(true));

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
                [this](int c) { sort_by(PREF_COLUMNS.at(static_cast<size_t>(c)).key); });
        connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { jump(); });
        col->addWidget(table_, 1);
        col->addSpacing(6);

        auto* bottom = new QHBoxLayout;
        bottom->setContentsMargins(0, 0, 0, 0);
        bottom->setSpacing(0);
        auto* totals = new QLabel(qs(totals_text(pref_totals(rows_))));
        totals->setObjectName("pref_totals");
        bottom->addWidget(totals);
        bottom->addStretch(1);
        auto* export_button = new QPushButton("CSVに書き出す");
        connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
        bottom->addWidget(export_button);
        bottom->addSpacing(6);
        auto* close_button = new QPushButton("閉じる");
        connect(close_button, &QPushButton::clicked, this, [this] { close(); });
        bottom->addWidget(close_button);
        col->addLayout(bottom);
        col->addSpacing(12);

        auto* hint = new QLabel(qs(PREF_WINDOW_HINT));
        hint->setObjectName(SECONDARY);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        col->addWidget(hint);

        std::vector<size_t> order(rows_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        fill(order);
    }

    // Shows the rows in the given order.
    void fill(const std::vector<size_t>& order) {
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

    void sort_by(std::string_view key) { fill(sort_.sort_by(key, rows_)); }

    // Narrows the main window to the selected row's prefecture, as a choice in its list does.
    void jump() {
        const QList<QTreeWidgetItem*> selected = table_->selectedItems();
        if (selected.isEmpty()) return;
        const int at = app_.pref->findText(selected.front()->data(0, Qt::UserRole).toString());
        if (at < 0) return;
        app_.pref->setCurrentIndex(at);
        app_.on_pref_change();
        app_.raise();
        app_.activateWindow();
    }

    void export_csv() {
        OwnedBy owned(app_.dialogs, this);
        const auto path = app_.dialogs.save_file(std::string(PREF_EXPORT_TITLE), std::string(PREF_EXPORT_NAME),
                                                 ".csv", "CSV (*.csv)");
        if (!path) return;
        try {
            core::write_file_atomic(core::path_from_utf8(*path), pref_stats_csv(rows_));
        } catch (const core::FileError& e) {
            app_.dialogs.error(std::string(core::APP_NAME), std::string(WRITE_FAILED) + e.what());
            return;
        }
        app_.dialogs.info("書き出し", "書き出したぬん。\n" + *path);
    }

private:
    static Qt::Alignment _alignment(const PrefColumn& c) {
        return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }

    App& app_;
    std::vector<PrefRow> rows_;  // always in prefecture order; sorting changes only what is shown
    PrefSort sort_;
    QTreeWidget* table_ = nullptr;
};

}  // namespace

void App::show_pref_stats() {
    auto* window = new PrefStatsWindow(*this);
    window->show();
}

}  // namespace pitamaru::ui
