// Search and filtering in the main window: the filter state of the panel into `filtered`, the
// station list, the count line, the map's highlighting, and the search box's keys.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/text.hpp"
#include "ui/app.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string text_of(const QComboBox* c) { return c->currentText().toStdString(); }

void _set_entries(QComboBox* box, const std::vector<std::string>& entries) {
    const QString current = box->currentText();
    box->clear();
    for (const auto& e : entries) box->addItem(qs(e));
    const int at = box->findText(current);
    box->setCurrentIndex(at >= 0 ? at : 0);  // a choice no longer offered goes back to "(すべて)"
}

}  // namespace

FilterState App::_filter_state() const {
    FilterState f;
    f.q = q->text().toStdString();
    f.pref = text_of(pref);
    f.op = text_of(op);
    f.line = text_of(line);
    f.attr = text_of(attr);
    const int status = status_filter->checkedId();
    f.status_filter = status == 1 ? "no" : status == 2 ? "yes" : "all";
    f.show_active = show_active->isChecked();
    f.show_closed = show_closed->isChecked();
    return f;
}

void App::refresh_filter(bool fit) {
    filtered = filter_stations(store, _filter_state(), line_choices_);
    fill_tree();
    map->highlight_ids.clear();
    for (const auto* s : filtered) map->highlight_ids.insert(s->id);
    apply_dim();
    if (fit && !filtered.empty()) map->fit_bounds(filtered);
}

void App::fill_tree() {
    tree->setUpdatesEnabled(false);
    tree->clear();
    QList<QTreeWidgetItem*> items;
    const size_t n = std::min(filtered.size(), TREE_LIMIT);
    items.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        const store::Station& s = *filtered[i];
        const TreeRow row = tree_row(s, store.visited.contains(s.id));
        auto* item = new QTreeWidgetItem({qs(row.v), qs(row.name), qs(row.pref), qs(row.attr), qs(row.line)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(s.id));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        _mark_row(item, row.taken);
        items.push_back(item);
    }
    tree->addTopLevelItems(items);
    tree->setUpdatesEnabled(true);
    count_var->setText(qs(count_line(filtered.size())));
    bulk_btn->setText(qs(bulk_text(filtered.size())));
}

void App::_mark_row(QTreeWidgetItem* item, bool taken) {
    item->setText(0, taken ? "●" : "");
    const QBrush brush = taken ? QBrush(QColor("#ffb08a")) : QBrush();
    for (int c = 0; c < 5; ++c) item->setForeground(c, brush);
}

QTreeWidgetItem* App::_row(store::StationId id) const {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == id) return item;
    }
    return nullptr;
}

std::vector<store::StationId> App::selected_ids() const {
    std::vector<store::StationId> ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->isSelected()) ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    return ids;
}

void App::on_search_key(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
        key == Qt::Key_Down)
        return;
    refresh_filter();
}

void App::clear_search() {
    q->clear();
    refresh_filter();
    q->setFocus();
}

void App::focus_search() {
    q->setFocus();
    q->selectAll();
}

void App::focus_list() {
    if (tree->topLevelItemCount() == 0) return;
    tree->setFocus();
    QTreeWidgetItem* first = tree->topLevelItem(0);
    tree->setCurrentItem(first, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void App::jump_to_first() {
    if (filtered.empty()) {
        set_hint("その名前の駅は見つからないぬん");
        return;
    }
    const store::Station& s = *filtered.front();
    map->focus_station(s, std::max(map->zoom, 11.0));
    show_info(s);
    if (QTreeWidgetItem* item = _row(s.id)) {
        tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tree->scrollToItem(item);
    }
    q->setFocus();
}

void App::on_pref_change() {
    const std::string p = text_of(pref);
    std::vector<std::string> ops{std::string(ALL)};
    for (auto& o : store.all_operators(p == ALL ? std::string_view() : std::string_view(p))) ops.push_back(o);
    _set_entries(op, ops);
    on_operator_change();
}

void App::on_operator_change() {
    rebuild_line_choices();
    refresh_filter(true);
}

void App::rebuild_line_choices() {
    line_choices_ = ui::rebuild_line_choices(store, text_of(pref), text_of(op));
    std::vector<std::string> entries{std::string(ALL)};
    entries.insert(entries.end(), line_choices_.labels.begin(), line_choices_.labels.end());
    _set_entries(line, entries);
}

}  // namespace pitamaru::ui
