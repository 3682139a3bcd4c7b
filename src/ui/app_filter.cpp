// Search and filtering in the main window: the filter state of the panel into the filtered
// stations, the station list, the count line, the map's highlighting, the search box's keys, and
// the prefecture progress window whose rows narrow the list.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "look/style.hpp"
#include "look/text.hpp"
#include "map/view/map_view.hpp"
#include "ui/app.hpp"
#include "ui/line_stats_window.hpp"
#include "ui/pref_stats_window.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

using look::qs;
using look::utf8;

// Replaces a drop-down list's entries, keeping its choice while it is still offered.
void _set_entries(QComboBox* box, const std::vector<std::string>& entries) {
    const std::string kept = kept_choice(utf8(box->currentText()), entries);
    box->clear();
    for (const auto& e : entries) box->addItem(qs(e));
    box->setCurrentIndex(std::max(0, box->findText(qs(kept))));
}

std::vector<std::string> _with_all(const std::vector<std::string>& entries) {
    std::vector<std::string> out{std::string(ALL)};
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

}  // namespace

void App::_mark_row(QTreeWidgetItem* item, bool taken) {
    item->setText(0, taken ? "●" : "");
    const QBrush brush = taken ? QBrush(QColor(look::UI_TAKEN_ROW)) : QBrush();
    for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, brush);
}

FilterState App::_filter_state() const {
    FilterState f;
    f.q = utf8(search_->text());
    f.pref = utf8(pref_->currentText());
    f.op = utf8(op_->currentText());
    f.line = utf8(line_->currentText());
    f.attr = utf8(attr_->currentText());
    const int status = status_filter_->checkedId();
    f.status_filter = status == 1 ? "no" : status == 2 ? "yes" : "all";
    f.show_active = show_active_->isChecked();
    f.show_closed = show_closed_->isChecked();
    return f;
}

void App::_refresh_filter(bool fit) {
    filtered_ = filter_stations(store_, _filter_state(), line_choices_);
    _fill_list();
    map_->highlight_ids = highlight_ids(filtered_);
    _apply_dim();
    if (fit && !filtered_.empty()) map_->fit_bounds(filtered_);
}

void App::_fill_list() {
    list_->setUpdatesEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    const std::vector<TreeRow> rows = tree_rows(filtered_, store_.visited);
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const TreeRow& row = rows[i];
        auto* item = new QTreeWidgetItem({qs(row.v), qs(row.name), qs(row.pref), qs(row.attr), qs(row.line)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(filtered_[i]->id));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        if (row.taken) _mark_row(item, true);  // a new row is in the list's own colour already
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
    count_->setText(qs(count_line(filtered_.size())));
    bulk_button_->setText(qs(bulk_text(filtered_.size())));
}

QTreeWidgetItem* App::_row(store::StationId id) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == id) return item;
    }
    return nullptr;
}

void App::_select_row(QTreeWidgetItem* item) {
    list_->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<store::StationId> App::_selected_ids() const {
    std::vector<store::StationId> ids;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected()) ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    return ids;
}

void App::_on_search_key(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
        key == Qt::Key_Down)
        return;
    _refresh_filter();
}

void App::_clear_search() {
    search_->clear();
    _refresh_filter();
    search_->setFocus();
}

void App::_focus_search() {
    search_->setFocus();
    search_->selectAll();
}

void App::_focus_list() {
    if (list_->topLevelItemCount() == 0) return;
    list_->setFocus();
    _select_row(list_->topLevelItem(0));
}

void App::_jump_to_first() {
    if (filtered_.empty()) {
        _set_hint(std::string(HINT_NOT_FOUND));
        return;
    }
    const store::Station& s = *filtered_.front();
    map_->focus_station(s, std::max(map_->zoom, 11.0));
    _show_info(s);
    if (QTreeWidgetItem* item = _row(s.id)) {
        _select_row(item);
        list_->scrollToItem(item);
    }
    search_->setFocus();
}

void App::_on_pref_change() {
    _offer_operators(utf8(pref_->currentText()));
    _on_operator_change();
    _update_stats();  // the status line counts the chosen prefecture
}

// The operators of the chosen prefecture, or of every prefecture for ALL.
void App::_offer_operators(std::string_view pref) {
    _set_entries(op_, _with_all(store_.all_operators(pref == ALL ? std::string_view() : pref)));
}

void App::_on_operator_change() {
    _rebuild_line_choices();
    _refresh_filter(true);
}

void App::_rebuild_line_choices() {
    line_choices_ = rebuild_line_choices(store_, utf8(pref_->currentText()), utf8(op_->currentText()));
    _set_entries(line_, _with_all(line_choices_.labels));
}

// As a choice of the prefecture in its list does.
void App::_narrow_to_pref(const QString& pref) {
    const int at = pref_->findText(pref);
    if (at < 0) return;
    pref_->setCurrentIndex(at);
    _on_pref_change();
    raise();
    activateWindow();
}

void App::_narrow_to_line(const QString& pref, const QString& op, const QString& line) {
    const int pref_at = pref_->findText(pref);
    pref_->setCurrentIndex(std::max(pref_at, 0));
    _offer_operators(utf8(pref_->currentText()));
    // A line without an operator is every line of its name, as its label in the list is.
    const int op_at = op.isEmpty() ? -1 : op_->findText(op);
    op_->setCurrentIndex(std::max(op_at, 0));
    _rebuild_line_choices();
    const std::optional<std::string> op_key = op.isEmpty() ? std::nullopt : std::optional(utf8(op));
    int line_at = 0;
    for (const auto& [label, pair] : line_choices_.pairs)
        if (pair.line == utf8(line) && (!pair.op || pair.op == op_key)) {
            line_at = std::max(line_->findText(qs(label)), 0);
            if (pair.op == op_key) break;  // the label of exactly this pair wins
        }
    line_->setCurrentIndex(line_at);
    _refresh_filter(true);
    _update_stats();
    raise();
    activateWindow();
}

void App::_show_line_stats() {
    auto* window = new LineStatsWindow(store_, dialogs_, this);
    connect(window, &LineStatsWindow::line_chosen, this, &App::_narrow_to_line);
    window->show();
}

void App::_show_pref_stats() {
    auto* window = new PrefStatsWindow(store_, dialogs_, this);
    connect(window, &PrefStatsWindow::pref_chosen, this, &App::_narrow_to_pref);
    window->show();
}

}  // namespace pitamaru::ui
