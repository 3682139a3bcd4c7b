// The extra stations' window: kept stations by prefecture and name, and excluding the chosen ones.
#include "ui/extra_stations_window.hpp"

#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <tuple>

#include "core/app.hpp"
#include "look/text.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

using look::qs;

bool has_extra_stations(const store::Store& store) {
    return std::any_of(store.stations.begin(), store.stations.end(), [](const store::Station& s) { return s.extra; });
}

ExtraStationsWindow::ExtraStationsWindow(store::Store& store, Dialogs& dialogs, QWidget* parent)
    : ListWindow(parent, "extra_window", EXTRA_TITLE.data(), {560, 520},
                 "国土数値情報の駅データには無いのに、取得済みの記録が付いていた駅ぬん。\n"
                 "記録を消さないように残してあるぬん。\n"
                 "\n"
                 "BRTに変わった区間や廃駅はそのままでいいぬん。\n"
                 "遊園地の乗り物などコトレールに無いものは、選んで除外リストに送ってほしいぬん\n"
                 "(消えるわけではなく、あとで戻せるぬん)。",
                 {{"駅名", 240}, {"都道府県", 90}, {"取得済み", 70, Qt::AlignHCenter}}, true),
      store_(store),
      dialogs_(dialogs) {
    std::vector<const store::Station*> extra;
    for (const auto& s : store_.stations)
        if (s.extra) extra.push_back(&s);
    std::stable_sort(extra.begin(), extra.end(), [](const store::Station* a, const store::Station* b) {
        return std::tie(a->pref, a->name) < std::tie(b->pref, b->name);
    });
    for (const store::Station* s : extra)
        add_row({qs(s->name), qs(s->pref), store_.visited.contains(s->id) ? "●" : ""}, s->id);

    connect(add_button("選んだ駅を除外リストに送る"), &QPushButton::clicked, this, [this] { _exclude_selected(); });
    add_stretch();
    connect(add_button("閉じる"), &QPushButton::clicked, this, &QWidget::close);
}

void ExtraStationsWindow::_exclude_selected() {
    const auto ids = selected_ids();
    if (ids.empty()) return;
    OwnedBy owned(dialogs_, this);  // the question sits over the window it came from
    const std::string question = fmt::format(
        "{} 駅を除外リストに送るぬん。\nexcluded_stations.json に退避されるので、あとで戻せるぬん。", ids.size());
    if (!dialogs_.ask_yes_no("確認", question, Dialogs::Default::no)) return;
    try {
        store_.exclude_stations(ids);
    } catch (const std::exception& e) {
        dialogs_.error(std::string(core::APP_NAME), store_error_text(e));
        return;
    }
    qDeleteAll(list_->selectedItems());
    emit excluded();
}

}  // namespace pitamaru::ui
