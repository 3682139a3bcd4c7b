// The widgets the progress windows share: their table with fixed columns and a stretching bar,
// and its rows coloured by their tag.
#pragma once
#include <QList>
#include <QVariant>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ui/dialogs.hpp"
#include "ui/pref_table.hpp"

class QLabel;
class QSize;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
class QTreeWidgetItem;

namespace pitamaru::ui {

// Makes `window` a progress window: its name, deleted on closing, its title and background, the
// size wanted (or what the screen has room for). Returns its column of parts.
QVBoxLayout* progress_window(QWidget& window, const char* name, const std::string& title, QSize size);

// Below the table: the totals label (named `totals_name`, returned) with the buttons
// "CSVに書き出す" (calls `export_table`) and "閉じる", then the hint line.
QLabel* progress_footer(QWidget& window, QVBoxLayout* column, const char* totals_name, std::string_view hint,
                        const std::function<void()>& export_table);

// A table of `columns`: headings only, one selectable row, sortable by a click on a heading (the
// caller connects the header's sectionClicked), only the "bar" column stretching.
QTreeWidget* progress_table(std::span<const PrefColumn> columns);

// A row of `cells` in column order, in the colour of its tag ("done", "near" or none), with `id`
// kept as its data.
QTreeWidgetItem* progress_row(std::span<const PrefColumn> columns, std::span<const std::string> cells,
                              std::string_view tag, const QVariant& id);

// Asks where to write `csv` (titled `title`, proposing `name`), writes it and says so; the boxes
// belong to `window`. A file that cannot be written is reported and nothing else happens.
void export_csv(Dialogs& dialogs, QWidget* window, std::string_view title, std::string_view name,
                const std::string& csv);

}  // namespace pitamaru::ui
