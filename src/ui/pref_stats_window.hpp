// The prefecture progress window: taken and total stations per prefecture as of the moment it
// opens, sorted by clicking the headings, a double-click narrowing the main window to a
// prefecture, and the table written out as CSV.
#pragma once
#include <QWidget>

#include <cstddef>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/pref_table.hpp"

class QTreeWidget;

namespace pitamaru::ui {

class PrefStatsWindow : public QWidget {
    Q_OBJECT

public:
    // Each window is new and independent, a child of `parent` (object name "pref_stats").
    PrefStatsWindow(const store::Store& store, Dialogs& dialogs, QWidget* parent);

signals:
    // A row was double-clicked: the opener narrows its list to that prefecture.
    void pref_chosen(const QString& pref);

private:
    // Shows the rows in the given order.
    void _fill(const std::vector<std::size_t>& order);
    void _sort_by(std::string_view key);
    void _choose_selected();
    void _export_csv();

    Dialogs& dialogs_;
    std::vector<PrefRow> rows_;  // always in prefecture order; sorting changes only what is shown
    PrefSort sort_;
    QTreeWidget* table_ = nullptr;
};

}  // namespace pitamaru::ui
