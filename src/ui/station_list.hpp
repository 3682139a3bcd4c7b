// The station list of the main window's panel: the rows that pass the filter, the count line
// under them, the marking buttons and the list's right-click menu.
#pragma once
#include <QWidget>

#include <vector>

#include "store/store.hpp"

class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pitamaru::ui {

class StationList : public QWidget {
    Q_OBJECT

public:
    explicit StationList(const store::Store& store, QWidget* parent = nullptr);

    // The first TREE_LIMIT of `filtered` as rows; the count line and the bulk button count them all.
    void show_stations(const std::vector<const store::Station*>& filtered);
    // The rows of these stations follow their taken state.
    void refresh_marks(const std::vector<store::StationId>& ids);
    std::vector<store::StationId> selected_ids() const;
    // Selects the station's row alone and scrolls to it; false when it is not listed.
    bool select_station(store::StationId id);
    void clear_selection();
    // The focus into the list, on its first row.
    void focus_first_row();

signals:
    void mark_selection_asked(bool taken);  // the selected rows
    void mark_filtered_asked(bool taken);   // every station that passes the filter
    void toggle_asked();                    // a double click, Space or Enter on the selection
    void station_selected(store::StationId id);  // the selection became this one row
    void nearby_asked();
    void exclude_asked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_list();
    void _build_menu();
    void _add_marking_row(QPushButton* take, QPushButton* untake, int take_stretch, void (StationList::*asked)(bool));
    void _on_right_click(const QPoint& at);
    void _after_selection_changed();
    QTreeWidgetItem* _row(store::StationId id) const;
    void _select_row(QTreeWidgetItem* item);
    static void _mark_row(QTreeWidgetItem* item, bool taken);

    const store::Store& store_;
    QTreeWidget* list_ = nullptr;
    QMenu* menu_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* bulk_button_ = nullptr;
};

}  // namespace pitamaru::ui
