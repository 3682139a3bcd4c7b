// Tidying the station table: re-import, the exclusion list and its window, the extra stations kept
// for their records, and the report of a migration.
#include <QMenu>
#include <QTreeWidget>

#include "ui/app.hpp"

namespace pitamaru::ui {

void App::reimport() {}

void App::on_tree_right(const QPoint& at) {
    // The row under the pointer joins the selection only when it is not part of it already.
    if (QTreeWidgetItem* item = tree->itemAt(at); item && !item->isSelected())
        tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (tree->selectedItems().isEmpty()) return;
    tree_menu->popup(tree->viewport()->mapToGlobal(at));
}


void App::exclude_selection() {}
void App::show_excluded() {}
void App::manage_extra() {}
void App::show_migration_report() {}

}  // namespace pitamaru::ui
