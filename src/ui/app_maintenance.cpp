// Tidying the station table from the main window: re-import, the list's context menu, sending
// stations to the exclusion list, the excluded and extra stations' windows, and the report of a
// migration.
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <fmt/format.h>

#include <exception>

#include "core/paths.hpp"
#include "core/text.hpp"
#include "pipeline/fetcher.hpp"
#include "ui/app.hpp"
#include "ui/excluded_window.hpp"
#include "ui/extra_stations_window.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

void App::_reimport() {
    if (!dialogs_.ask_yes_no("確認", "stations.json から駅データを入れ直すぬん。\n取得済みの記録はそのまま残るぬん。いいぬん？"))
        return;
    try {
        store_.reimport_stations();
    } catch (const std::exception& e) {
        // The file is read before anything is deleted, so a missing or broken one changes nothing.
        _show_error(e);
        return;
    }
    // Operators of every prefecture, whichever is chosen; a choice no longer offered falls back.
    _offer_operators(ALL);
    _rebuild_line_choices();
    _table_changed();
}

void App::_on_list_right(const QPoint& at) {
    // The row under the pointer joins the selection only when it is not part of it already.
    if (QTreeWidgetItem* item = list_->itemAt(at); item && !item->isSelected()) _select_row(item);
    if (list_->selectedItems().isEmpty()) return;
    list_menu_->popup(list_->viewport()->mapToGlobal(at));
}

void App::_exclude_selection() {
    const std::vector<store::StationId> ids = _selected_ids();
    if (ids.empty()) return;
    std::vector<const store::Station*> chosen;
    for (const auto id : ids)
        if (const auto it = store_.by_id.find(id); it != store_.by_id.end()) chosen.push_back(it->second);
    const std::vector<std::string> names = names_told_apart(chosen);
    const std::string text = fmt::format(
        "{} 駅を除外リストに送るぬん。\n\n{}\n\n地図と一覧からは消えるけど、excluded_stations.json に退避されるぬん。\n"
        "「ファイル → 除外した駅を見る/戻す...」でいつでも戻せるぬん。",
        ids.size(), core::joined_first(names, 12, "、"));
    if (!dialogs_.ask_yes_no("確認", text, Dialogs::Default::no)) return;
    int moved = 0;
    try {
        moved = store_.exclude_stations(ids);
    } catch (const std::exception& e) {
        _show_error(e);
        return;
    }
    _table_changed();
    _set_hint(fmt::format("{} 駅を除外リストに送ったぬん", moved));
}

void App::_show_excluded() {
    if (store_.excluded.entries.empty()) {
        dialogs_.info(std::string(EXCLUDED_TITLE), std::string(EXCLUDED_NONE));
        return;
    }
    auto* window = new ExcludedWindow(store_, dialogs_, this);
    connect(window, &ExcludedWindow::restored, this, [this](int count) {
        _table_changed();
        _set_hint(fmt::format("{} 駅を戻したぬん", count));
    });
    window->show();
}

void App::_show_extra() {
    if (!has_extra_stations(store_)) {
        dialogs_.info(std::string(EXTRA_TITLE), std::string(EXTRA_NONE));
        return;
    }
    auto* window = new ExtraStationsWindow(store_, dialogs_, this);
    connect(window, &ExtraStationsWindow::excluded, this, &App::_table_changed);
    window->show();
}

void App::_show_migration_report() {
    if (!store_.migration_report) return;
    const std::string backup = core::path_to_utf8(store_.paths.DB_PATH.filename()) + ".bak";
    dialogs_.info("駅データの更新", migration_text(*store_.migration_report, backup));
}

void App::_check_updates(bool only_news) {
    if (update_check_) return;  // the question under way answers this one too
    const std::string url = pipeline::dataset_url(store_.paths.DATA);
    if (!http_ || url.empty()) {
        if (!only_news) _set_hint(std::string(UPDATE_NO_ADDRESS));
        return;
    }
    update_check_ = std::make_unique<UpdateCheck>(*http_, url, pipeline::load_stamps(store_.paths.DATA));
    if (!only_news) _set_hint(std::string(UPDATE_ASKING));
    QTimer::singleShot(120, this, [this, only_news] { _take_update_answer(only_news); });
}

void App::_take_update_answer(bool only_news) {
    if (!update_check_) return;
    const std::optional<UpdateCheck::Outcome> outcome = update_check_->take();
    if (!outcome) {
        QTimer::singleShot(120, this, [this, only_news] { _take_update_answer(only_news); });
        return;
    }
    update_check_.reset();
    if (only_news && (!outcome->error.empty() || outcome->freshness != pipeline::Freshness::changed)) return;
    _set_hint(update_check_text(outcome->freshness, outcome->error));
}

}  // namespace pitamaru::ui
