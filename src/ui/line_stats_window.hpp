// The per-line progress window: taken and total stations per (operator, line) as of the moment it
// opens, in every prefecture or one chosen at the top, sorted by clicking the headings, a
// double-click narrowing the main window to a line, and the table written out as CSV.
#pragma once
#include <QWidget>

#include <cstddef>
#include <string_view>
#include <vector>

#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/line_table.hpp"

class QComboBox;
class QLabel;
class QTreeWidget;

namespace pitamaru::ui {

class LineStatsWindow : public QWidget {
    Q_OBJECT

public:
    // Each window is new and independent, a child of `parent` (object name "line_stats").
    LineStatsWindow(const store::Store& store, Dialogs& dialogs, QWidget* parent);

signals:
    // A row was double-clicked: the opener narrows its list to that line, in the prefecture
    // chosen here (ALL for every one).
    void line_chosen(const QString& pref, const QString& op, const QString& line);

private:
    void _narrow_to_pref();
    void _fill(const std::vector<std::size_t>& order);
    void _sort_by(std::string_view key);
    void _choose_selected();

    const store::Store& store_;
    Dialogs& dialogs_;
    std::vector<LineRow> rows_;  // in their own order; sorting changes only what is shown
    LineSort sort_;
    QComboBox* pref_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QLabel* done_ = nullptr;
};

}  // namespace pitamaru::ui
