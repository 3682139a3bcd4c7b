// The update window: two lists and the choice.
#include "ui/station_update_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "ui/update_texts.hpp"

namespace pitamaru::ui {

namespace {

using look::qs;

QTreeWidget* _list(const char* name, const QStringList& headings, const std::vector<int>& widths, bool tree) {
    auto* list = new QTreeWidget;
    list->setObjectName(name);
    list->setColumnCount(static_cast<int>(headings.size()));
    list->setHeaderLabels(headings);
    list->setRootIsDecorated(tree);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(true);
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) list->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    return list;
}

QLabel* _heading(const QString& text) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

StationUpdateWindow::StationUpdateWindow(const store::MasterChanges& changes, const store::MasterOutcome& outcome,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName("update_window");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(qs("駅データを更新"));
    look::set_window_background(*this);
    look::fit_on_screen(*this, QSize(860, 660));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(6);
    QString lead = qs("新しい駅データと今の駅データを比べたぬん。「更新する」を押すまで、何も変わらないぬん。");
    if (outcome.migration)
        lead += qs("\nデータの出どころが変わるので、記録は駅名と都道府県で引き継ぐぬん（取得した日時もそのままぬん）。");
    auto* lead_label = new QLabel(lead);
    lead_label->setWordWrap(true);
    col->addWidget(lead_label);
    auto* counts = look::secondary_label(qs(change_counts(changes)));
    counts->setObjectName("update_counts");
    counts->setWordWrap(true);
    col->addWidget(counts);

    const std::vector<AffectedRecord> affected = affected_records(outcome, changes);
    col->addSpacing(4);
    col->addWidget(_heading(affected.empty() ? qs("取得済みの駅の記録は、どれもそのままぬん")
                                             : qs(fmt::format("取得済みの駅への影響: {} 駅", affected.size()))));
    records_ = _list("update_records", {qs("駅名"), qs("都道府県"), qs("取得"), qs("どうなるか")}, {150, 80, 120}, false);
    col->addWidget(records_, 2);
    records_->setVisible(!affected.empty());
    _fill_records(affected);

    col->addSpacing(4);
    col->addWidget(_heading(changes.changes.empty() ? qs("駅データに変わり目は無かったぬん")
                                                    : qs("都道府県ごとの変わり目")));
    changes_ = _list("update_changes", {qs("変わり目"), qs("駅名"), qs("くわしく")}, {170, 180}, true);
    col->addWidget(changes_, 3);
    changes_->setVisible(!changes.changes.empty());
    _fill_changes(changes);
    if (affected.empty() || changes.changes.empty()) col->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    QPushButton* cancel_button = look::add_button(row, qs("やめる"));
    cancel_button->setObjectName("update_cancel");
    QPushButton* apply_button = look::add_button(row, qs("更新する"));
    apply_button->setObjectName("update_apply");
    look::set_role(*apply_button, look::Role::accent);
    apply_button->setDefault(true);
    col->addLayout(row);
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
}

void StationUpdateWindow::_fill_records(const std::vector<AffectedRecord>& affected) {
    for (const AffectedRecord& a : affected) {
        const store::RecordFate& f = *a.fate;
        auto* item = new QTreeWidgetItem(
            {qs(f.station.name), qs(f.station.pref), qs(editions_text(f.editions)), qs(a.what)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(f.station.id));
        item->setToolTip(3, qs(a.what));
        records_->addTopLevelItem(item);
    }
}

void StationUpdateWindow::_fill_changes(const store::MasterChanges& changes) {
    QTreeWidgetItem* pref_item = nullptr;
    std::string pref;
    int in_pref = 0;
    const auto close_pref = [&] {
        if (pref_item) pref_item->setText(0, qs(fmt::format("{}（{}）", pref.empty() ? "都道府県なし" : pref, in_pref)));
    };
    for (const store::StationChange& c : changes.changes) {
        if (!pref_item || c.pref != pref) {
            close_pref();
            pref = c.pref;
            in_pref = 0;
            pref_item = new QTreeWidgetItem;
            changes_->addTopLevelItem(pref_item);
        }
        ++in_pref;
        auto* item = new QTreeWidgetItem({qs(change_label(c.kind)), qs(c.name), qs(change_detail(c))});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(c.id));
        item->setToolTip(2, item->text(2));
        pref_item->addChild(item);
    }
    close_pref();
    // Open where there is little to read; a country-wide change opens prefecture by prefecture.
    if (changes.changes.size() <= 200) changes_->expandAll();
}

void StationUpdateWindow::apply() { _choose(true); }

void StationUpdateWindow::cancel() { _choose(false); }

void StationUpdateWindow::_choose(bool apply) {
    if (chosen_) return;
    chosen_ = true;
    // Gone from the screen first, so that what the update says next (a report box) is not
    // behind a window that waits for nothing any more; it is deleted only later.
    close();
    emit chosen(apply);
}

void StationUpdateWindow::closeEvent(QCloseEvent* event) {
    if (!chosen_) {
        chosen_ = true;
        emit chosen(false);
    }
    QWidget::closeEvent(event);
}

}  // namespace pitamaru::ui
