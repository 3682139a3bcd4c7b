// The search box and the filter choices of the main window's panel, and the keys of the search box.
#include "ui/filter_panel.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/prefectures.hpp"
#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"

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

FilterPanel::FilterPanel(const store::Store& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);  // the panel's own spacing: these parts sit in it as if laid out there
    col->addWidget(_build_search());
    col->addWidget(_build_choices());
}

QWidget* FilterPanel::_build_search() {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* label = new QLabel("駅をさがす");
    label->setContentsMargins(2, 4, 2, 0);
    col->addWidget(label);
    auto* row = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setObjectName("search");
    search_->setFont(look::ui_font(12));
    search_->setTextMargins(6, 5, 6, 5);
    search_->installEventFilter(this);
    row->addWidget(search_, 1);
    auto* clear = new QPushButton("×");
    clear->setFixedWidth(clear->fontMetrics().horizontalAdvance("×××") + 10);
    connect(clear, &QPushButton::clicked, this, [this] { _clear_search(); });
    row->addWidget(clear);
    col->addLayout(row);
    auto* tip = look::secondary_label(look::phrases("漢字でもひらがなでもいいぬん / Enterでその駅へ / Ctrl+F でここへ"));
    tip->setContentsMargins(2, 0, 2, 0);
    tip->setWordWrap(true);
    col->addWidget(tip);
    return box;
}

QWidget* FilterPanel::_build_choices() {
    auto* box = new QGroupBox(" しぼりこむ ");
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    std::vector<std::string> prefs{std::string(ALL)};
    for (auto p : core::PREF_ORDER) prefs.emplace_back(p);
    pref_ = look::choice_box(prefs);
    pref_->setObjectName("pref");
    op_ = look::choice_box(_with_all(store_.all_operators()));
    op_->setObjectName("operator");
    line_ = look::choice_box({std::string(ALL)});
    line_->setObjectName("line");
    grid->addWidget(new QLabel("都道府県"), 0, 0);
    grid->addWidget(pref_, 0, 1);
    grid->addWidget(new QLabel("事業者"), 1, 0);
    grid->addWidget(op_, 1, 1);
    grid->addWidget(new QLabel("路線"), 2, 0);
    grid->addWidget(line_, 2, 1);
    _rebuild_line_choices();
    connect(pref_, &QComboBox::activated, this, [this](int) { _on_pref_change(); });
    connect(op_, &QComboBox::activated, this, [this](int) { _on_operator_change(); });
    connect(line_, &QComboBox::activated, this, [this](int) { _changed(true); });

    auto* status_row = new QHBoxLayout;
    status_filter_ = look::radio_row(this, status_row, {"すべて", "未取得のみ", "取得済みのみ"}, 0);
    connect(status_filter_, &QButtonGroup::idClicked, this, [this](int) { _changed(); });
    grid->addLayout(status_row, 3, 0, 1, 2);
    grid->addLayout(_build_kind_row(), 4, 0, 1, 2);

    dim_ = look::check_box("絞り込んだ駅以外を地図で暗くする", true);
    connect(dim_, &QCheckBox::toggled, this, &FilterPanel::dim_changed);
    grid->addWidget(dim_, 5, 0, 1, 2);
    return box;
}

QLayout* FilterPanel::_build_kind_row() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("種類:"));
    show_active_ = look::check_box("現役の駅", true);
    show_closed_ = look::check_box("廃駅", true);
    for (QCheckBox* box : {show_active_, show_closed_}) {
        connect(box, &QCheckBox::toggled, this, [this] { _changed(); });
        row->addWidget(box);
    }
    row->addWidget(new QLabel("属性:"));
    attr_ = look::choice_box(_with_all(store_.all_attrs()));
    attr_->setObjectName("attr");
    attr_->setMinimumContentsLength(8);
    row->addWidget(attr_);
    row->addStretch();
    connect(attr_, &QComboBox::activated, this, [this](int) { _changed(); });
    return row;
}

FilterState FilterPanel::state() const {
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

bool FilterPanel::dims_others() const { return dim_->isChecked(); }

void FilterPanel::_changed(bool fit) { emit filter_changed(state(), fit); }

bool FilterPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched != search_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (type == QEvent::ShortcutOverride) {
        // claims Esc so that the application-wide Esc does not run
        if (k == Qt::Key_Escape) event->accept();
        return false;
    }
    if (type == QEvent::KeyPress && (enter || k == Qt::Key_Escape || k == Qt::Key_Down)) {
        if (enter) emit jump_asked();
        if (k == Qt::Key_Escape) _clear_search();
        if (k == Qt::Key_Down) emit list_asked();
        return true;
    }
    if (type == QEvent::KeyRelease && !key->isAutoRepeat()) _on_search_key(k);
    return false;
}

void FilterPanel::_on_search_key(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Up ||
        key == Qt::Key_Down)
        return;
    _changed();
}

void FilterPanel::_clear_search() {
    search_->clear();
    _changed();
    search_->setFocus();
}

void FilterPanel::focus_search(bool select_text) {
    search_->setFocus();
    if (select_text) search_->selectAll();
}

void FilterPanel::_on_pref_change() {
    _offer_operators(utf8(pref_->currentText()));
    _on_operator_change();
}

// The operators of the chosen prefecture, or of every prefecture for ALL.
void FilterPanel::_offer_operators(std::string_view pref) {
    _set_entries(op_, _with_all(store_.all_operators(pref == ALL ? std::string_view() : pref)));
}

void FilterPanel::_on_operator_change() {
    _rebuild_line_choices();
    _changed(true);
}

void FilterPanel::_rebuild_line_choices() {
    line_choices_ = rebuild_line_choices(store_, utf8(pref_->currentText()), utf8(op_->currentText()));
    _set_entries(line_, _with_all(line_choices_.labels));
}

void FilterPanel::table_changed() {
    _offer_operators(ALL);
    _rebuild_line_choices();
}

bool FilterPanel::narrow_to_pref(const QString& pref) {
    const int at = pref_->findText(pref);
    if (at < 0) return false;
    pref_->setCurrentIndex(at);
    _on_pref_change();
    return true;
}

void FilterPanel::narrow_to_line(const QString& pref, const QString& op, const QString& line) {
    pref_->setCurrentIndex(std::max(pref_->findText(pref), 0));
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
    _changed(true);
}

}  // namespace pitamaru::ui
