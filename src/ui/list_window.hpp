// The frame the station data and GPS log windows share: a note, a list with fixed columns and a
// row of buttons under it. Each window is a child of its opener, so it goes away with it, and
// deletes itself when closed.
#pragma once
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

#include "store/station.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pitamaru::ui {

struct ListColumn {
    const char* heading;
    int width;
    Qt::Alignment align = Qt::AlignLeft;
};

class ListWindow : public QWidget {
    Q_OBJECT

protected:
    // `several`: whether more than one row can be selected at once.
    ListWindow(QWidget* parent, const char* object_name, const char* title, QSize size, const char* note,
               const std::vector<ListColumn>& columns, bool several);

    // A row at the end of the list, aligned as its column's heading; `id` is the station it stands for.
    QTreeWidgetItem* add_row(const QStringList& cells, std::optional<store::StationId> id = std::nullopt);
    // The stations of the selected rows, in list order.
    std::vector<store::StationId> selected_ids() const;
    // A button at the end of the button row; a stretch pushes the buttons after it to the right.
    QPushButton* add_button(const char* text);
    void add_stretch();
    // Replaces the note above the list.
    void set_note(const QString& text);

    QTreeWidget* list_;

private:
    // Every column at least as wide as its heading and its widest text, never less than asked.
    void _fit_columns();

    QLabel* note_;
    QHBoxLayout* buttons_;
    std::vector<int> widths_;  // as asked
    bool fit_pending_ = false;
};

}  // namespace pitamaru::ui
