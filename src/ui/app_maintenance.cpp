// Tidying the station table from the main window: re-import, the update of the station data,
// the list's context menu, sending stations to the exclusion list, the excluded and extra
// stations' windows, and the report of a migration.
#include <QTimer>

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "bootstrap/bootstrap.hpp"
#include "core/app.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "map/view/map_view.hpp"
#include "map/logs/track_store.hpp"
#include "pipeline/fetcher.hpp"
#include "store/master_changes.hpp"
#include "store/update_journal.hpp"
#include "ui/app.hpp"
#include "ui/excluded_window.hpp"
#include "ui/extra_stations_window.hpp"
#include "ui/filter_panel.hpp"
#include "ui/station_list.hpp"
#include "ui/station_update_window.hpp"
#include "ui/status_texts.hpp"
#include "ui/update_texts.hpp"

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
    filters_->table_changed();
    _table_changed();
}

namespace {

// What cannot be removed now (a file held open elsewhere) is removed by the next update.
void _remove_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

void App::_update_stations() {
    const std::string& url = settings_.dataset_url;
    if (!http_ || url.empty()) {
        dialogs_.info("駅データを更新", "データセットのアドレスが決まっていないので、取ってこられないぬん。\n"
                                       "settings.json の \"dataset_url\" を確かめてほしいぬん。");
        return;
    }
    // Inside the data folder, so that putting the new files in place is a rename; a leftover of an
    // update cut short is settled and removed by the next start (or the next update).
    const std::filesystem::path folder = store_.paths.DATA / core::path_from_utf8(store::UPDATE_FOLDER);
    _remove_folder(folder);
    auto stamps = std::make_shared<pipeline::DatasetStamps>();
    const bootstrap::Words words{"駅データを新しくするぬん",
                                 "新しい駅データを取ってきて、今のものと比べるぬん（5MBくらい）。\n"
                                 "比べ終わるまで、今の駅データはそのままぬん。"};
    const bootstrap::Fetched fetched = bootstrap::fetch_with_progress(
        folder, bootstrap::fetch_and_build_anew(*http_, url, stamps), words,
        [this](const std::string& title, const std::string& text) { dialogs_.error(title, text); });
    if (fetched != bootstrap::Fetched::done) {
        _remove_folder(folder);
        if (fetched == bootstrap::Fetched::stopped) _set_hint(std::string(UPDATE_STOPPED));
        return;
    }
    store::MasterChanges changes;
    store::MasterOutcome outcome;
    try {
        const std::filesystem::path next = folder / store_.paths.STATIONS_JSON.filename();
        changes = store::compare_masters(store::read_master_file(store_.paths.STATIONS_JSON), store::read_master_file(next));
        outcome = store_.preview_master(next);
    } catch (const std::exception& e) {
        _remove_folder(folder);
        _show_error(e);
        return;
    }
    auto* window = new StationUpdateWindow(changes, outcome, this);
    connect(window, &StationUpdateWindow::chosen, this, [this, folder, stamps](bool apply) {
        if (apply) _apply_update(folder, *stamps);
        // An update that could not put every old file back keeps them there for the next start.
        if (!store::has_update_journal(store_.paths.DATA)) _remove_folder(folder);
    });
    window->show();
}

void App::_apply_update(const std::filesystem::path& folder, const pipeline::DatasetStamps& stamps) {
    std::vector<std::string> dataset;
    for (const pipeline::DatasetFile& file : pipeline::FILES) dataset.emplace_back(file.local);
    store::MasterOutcome outcome;
    try {
        outcome = store_.update_master(folder, dataset);
    } catch (const std::exception& e) {
        _show_error(e, "駅データを入れ替えられなかったぬん。今の駅データと記録はそのままぬん。");
        return;
    }
    try {
        settings_.keep_stamps(stamps);
        settings_.save();
    } catch (const std::exception&) {
        // Only the next check for news is affected: it cannot tell, or says the data changed.
    }
    if (map_->areas.loaded) map_->areas.reload(store_);
    filters_->table_changed();
    _table_changed();
    _set_hint(update_done_text(outcome, static_cast<int>(store_.stations.size())));
    if (outcome.report) _show_migration_report();
}

void App::_exclude_selection() {
    const std::vector<store::StationId> ids = stations_->selected_ids();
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

void App::_show_start_notices() {
    for (const std::string& text : std::exchange(store_.notices, {})) dialogs_.info(std::string(core::APP_NAME), text);
    for (const std::string& text : std::exchange(tracks_->notices, {})) dialogs_.info(std::string(core::APP_NAME), text);
    for (const std::string& text : std::exchange(notices_, {})) dialogs_.info(std::string(core::APP_NAME), text);
    _show_migration_report();
}

void App::_show_migration_report() {
    if (!store_.migration_report) return;
    const std::string backup = core::path_to_utf8(store_.paths.DB_PATH.filename()) + ".bak";
    dialogs_.info("駅データの更新", migration_text(*store_.migration_report, backup));
}

void App::_check_updates(bool only_news) {
    if (update_check_) return;  // the question under way answers this one too
    const std::string& url = settings_.dataset_url;
    if (!http_ || url.empty()) {
        if (!only_news) _set_hint(std::string(UPDATE_NO_ADDRESS));
        return;
    }
    update_check_ = std::make_unique<UpdateCheck>(*http_, url, settings_.dataset_stamps);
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
    if (only_news && (!outcome->problem.empty() || outcome->freshness != pipeline::Freshness::changed)) return;
    _set_hint(update_check_text(outcome->freshness, outcome->problem, outcome->detail));
}

}  // namespace pitamaru::ui
