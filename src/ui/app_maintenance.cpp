// Tidying the station table: re-import, the exclusion list and its window, the extra stations kept
// for their records, and the report of a migration.
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <tuple>

#include "core/app.hpp"
#include "ui/app.hpp"
#include "ui/station_filter.hpp"
#include "ui/style.hpp"

namespace pitamaru::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string _joined(const std::vector<std::string>& items, std::size_t limit, const char* sep) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i) out += sep;
        out += items[i];
    }
    if (items.size() > limit) out += "...";
    return out;
}

// A member of an exclusion entry as text; empty when absent or not text (older or hand-edited files).
std::string _text(const core::Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "路線": the line of every route that names one, in route order, repeats included.
std::string _entry_lines(const core::Json& entry) {
    std::vector<std::string> lines;
    if (const auto it = entry.find("routes"); it != entry.end() && it->is_array())
        for (const auto& route : *it)
            if (route.is_array() && route.size() > 1 && route[1].is_string() && !route[1].get<std::string>().empty())
                lines.push_back(route[1].get<std::string>());
    return lines.empty() ? "-" : _joined(lines, lines.size(), "/");
}

// Taken in any edition when it was set aside (older files hold true).
bool _entry_taken(const core::Json& entry) {
    const auto it = entry.find("visited");
    if (it == entry.end()) return false;
    return it->is_array() ? !it->empty() : it->is_boolean() && it->get<bool>();
}

QTreeWidgetItem* _item(QTreeWidget* list, const QStringList& cells, std::optional<store::StationId> id) {
    auto* item = new QTreeWidgetItem(cells);
    if (id) item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(*id));
    for (int c = 0; c < list->columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(list->headerItem()->textAlignment(c)));
    list->addTopLevelItem(item);
    return item;
}

std::vector<store::StationId> _selected(const QTreeWidget* list) {
    std::vector<store::StationId> ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->isSelected() && item->data(0, Qt::UserRole).isValid())
            ids.push_back(item->data(0, Qt::UserRole).toLongLong());
    }
    return ids;
}

QPushButton* _button(QWidget* row, const char* text) {
    auto* b = new QPushButton(text);
    row->layout()->addWidget(b);
    return b;
}

void _stretch(QWidget* row) { static_cast<QHBoxLayout*>(row->layout())->addStretch(1); }

}  // namespace

App::ListWindow App::_list_window(const char* object_name, const char* title, int width, int height,
                                  const char* note, const std::vector<ListColumn>& columns, bool several) {
    auto* window = new QWidget(this, Qt::Window);
    window->setObjectName(object_name);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    set_window_background(*window);
    window->resize(width, height);
    auto* col = new QVBoxLayout(window);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(10);

    auto* label = new QLabel(note);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    col->addWidget(label);

    auto* list = new QTreeWidget;
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        list->headerItem()->setText(c, columns[c].heading);
        list->headerItem()->setTextAlignment(c, columns[c].align | Qt::AlignVCenter);
        list->setColumnWidth(c, columns[c].width);
    }
    col->addWidget(list, 1);

    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    col->addWidget(buttons);
    return {window, list, buttons};
}

void App::reimport() {
    if (!dialogs.ask_yes_no("確認", "stations.json から駅データを入れ直すぬん。\n取得済みの記録はそのまま残るぬん。いいぬん？"))
        return;
    try {
        store.reimport_stations();
    } catch (const std::exception& e) {
        // The file is read before anything is deleted, so a missing or broken one changes nothing.
        _show_error(e);
        return;
    }
    // Operators of every prefecture, whichever is chosen; a choice no longer offered falls back.
    const QString current = op->currentText();
    op->clear();
    op->addItem(qs(std::string(ALL)));
    for (const auto& o : store.all_operators()) op->addItem(qs(o));
    const int at = op->findText(current);
    op->setCurrentIndex(at >= 0 ? at : 0);
    rebuild_line_choices();
    refresh_filter();
    update_stats();
    map->schedule();
}

void App::on_tree_right(const QPoint& at) {
    // The row under the pointer joins the selection only when it is not part of it already.
    if (QTreeWidgetItem* item = tree->itemAt(at); item && !item->isSelected())
        tree->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (tree->selectedItems().isEmpty()) return;
    tree_menu->popup(tree->viewport()->mapToGlobal(at));
}

void App::exclude_selection() {
    const std::vector<store::StationId> ids = selected_ids();
    if (ids.empty()) return;
    std::vector<std::string> names;
    for (const auto id : ids)
        if (const auto it = store.by_id.find(id); it != store.by_id.end()) names.push_back(it->second->name);
    const std::string text = fmt::format(
        "{} 駅を除外リストに送るぬん。\n\n{}\n\n地図と一覧からは消えるけど、excluded_stations.json に退避されるぬん。\n"
        "「ファイル → 除外した駅を見る/戻す...」でいつでも戻せるぬん。",
        ids.size(), _joined(names, 12, "、"));
    if (!dialogs.ask_yes_no("確認", text)) return;
    int moved = 0;
    try {
        moved = store.exclude_stations(ids);
    } catch (const std::exception& e) {
        _show_error(e);
        return;
    }
    refresh_filter();
    update_stats();
    map->schedule();
    set_hint(fmt::format("{} 駅を除外リストに送ったぬん", moved));
}

void App::show_excluded() {
    if (store.excluded.entries.empty()) {
        dialogs.info("除外した駅",
                     "まだ除外した駅は無いぬん。\n\n一覧で駅を右クリック →「選んだ駅を除外リストに送る」で\n"
                     "コトレールに無い駅をよけられるぬん。");
        return;
    }
    const ListWindow w = _list_window(
        "excluded_window", "除外した駅", 620, 560,
        "除外した駅ぬん。data/excluded_stations.json に退避してあるぬん。\n"
        "駅マスタを作り直しても、ここに載っている駅は除外されたままぬん。",
        {{"駅名", 150}, {"都道府県", 80}, {"路線", 120}, {"取得済み", 62, Qt::AlignHCenter}, {"除外した日時", 130}},
        true);
    QTreeWidget* list = w.list;
    const auto fill = [this, list] {
        list->clear();
        std::vector<const core::Json*> entries;
        for (const auto& e : store.excluded.entries) entries.push_back(&e);
        // By the texts' code points (UTF-8 byte order), not by PREF_ORDER.
        std::stable_sort(entries.begin(), entries.end(), [](const core::Json* a, const core::Json* b) {
            return std::pair(_text(*a, "pref"), _text(*a, "name")) < std::pair(_text(*b, "pref"), _text(*b, "name"));
        });
        for (const core::Json* e : entries) {
            const auto id = e->find("id");
            _item(list,
                  {qs(_text(*e, "name")), qs(_text(*e, "pref")), qs(_entry_lines(*e)), _entry_taken(*e) ? "●" : "",
                   qs(_text(*e, "excluded_at"))},
                  id != e->end() && id->is_number_integer() ? std::optional(id->get<store::StationId>()) : std::nullopt);
        }
    };
    fill();

    connect(_button(w.buttons, "選んだ駅を戻す"), &QPushButton::clicked, list, [this, list, fill] {
        const auto ids = _selected(list);
        if (ids.empty()) return;
        int restored = 0;
        try {
            restored = store.restore_excluded(ids);
        } catch (const std::exception& e) {
            _show_error(e);
            return;
        }
        fill();
        refresh_filter();
        update_stats();
        map->schedule();
        set_hint(fmt::format("{} 駅を戻したぬん", restored));
    });
    _stretch(w.buttons);
    connect(_button(w.buttons, "閉じる"), &QPushButton::clicked, w.window, &QWidget::close);
    w.window->show();
}

void App::manage_extra() {
    std::vector<const store::Station*> extra;
    for (const auto& s : store.stations)
        if (s.extra) extra.push_back(&s);
    std::stable_sort(extra.begin(), extra.end(), [](const store::Station* a, const store::Station* b) {
        return std::tie(a->pref, a->name) < std::tie(b->pref, b->name);
    });
    if (extra.empty()) {
        dialogs.info("駅データに無い駅", "残っている駅は無いぬん。");
        return;
    }
    const ListWindow w = _list_window("extra_window", "駅データに無い駅", 560, 520,
                                      "国土数値情報の駅データには無いのに、取得済みの記録が付いていた駅ぬん。\n"
                                      "記録を消さないように残してあるぬん。\n"
                                      "\n"
                                      "BRTに変わった区間や廃駅はそのままでいいぬん。\n"
                                      "遊園地の乗り物などコトレールに無いものは、選んで除外リストに送ってほしいぬん\n"
                                      "(消えるわけではなく、あとで戻せるぬん)。",
                                      {{"駅名", 240}, {"都道府県", 90}, {"取得済み", 70, Qt::AlignHCenter}}, true);
    QTreeWidget* list = w.list;
    for (const store::Station* s : extra)
        _item(list, {qs(s->name), qs(s->pref), store.visited.contains(s->id) ? "●" : ""}, s->id);

    QWidget* window = w.window;
    connect(_button(w.buttons, "選んだ駅を除外リストに送る"), &QPushButton::clicked, list, [this, list, window] {
        const auto ids = _selected(list);
        if (ids.empty()) return;
        OwnedBy owned(dialogs, window);  // the question sits over the window it came from
        const std::string question = fmt::format(
            "{} 駅を除外リストに送るぬん。\nexcluded_stations.json に退避されるので、あとで戻せるぬん。", ids.size());
        if (!dialogs.ask_yes_no("確認", question)) return;
        try {
            store.exclude_stations(ids);
        } catch (const std::exception& e) {
            _show_error(e);
            return;
        }
        qDeleteAll(list->selectedItems());
        refresh_filter();
        update_stats();
        map->schedule();
    });
    _stretch(w.buttons);
    connect(_button(w.buttons, "閉じる"), &QPushButton::clicked, window, &QWidget::close);
    window->show();
}

void App::show_migration_report() {
    if (!store.migration_report) return;
    const store::MigrationReport& r = *store.migration_report;
    std::vector<std::string> lines = {
        "駅データを国土数値情報(国土交通省)のものに入れ替えたぬん。",
        "",
        fmt::format("取得済みの記録: {} 件 -> {} 件に引き継いだぬん。", r.before, r.after),
    };
    if (!r.kept_extra.empty()) {
        lines.push_back("");
        lines.push_back(fmt::format("新しい駅データに無かった {} 駅は、記録を消さないよう", r.kept_extra.size()));
        lines.push_back("そのまま残してあるぬん(BRTに変わった区間・廃駅など):");
        lines.push_back("  " + _joined(r.kept_extra, 20, "、"));
    }
    lines.push_back("");
    const std::string backup = core::path_to_utf8(store.paths.DB_PATH.filename()) + ".bak";
    lines.push_back(fmt::format("念のため {} にバックアップを取ってあるぬん。", backup));
    dialogs.info("駅データの更新", _joined(lines, lines.size(), "\n"));
}

}  // namespace pitamaru::ui
