// The question about a damaged record database and putting a backup back.
#include "ui/recovery.hpp"

#include <optional>

#include "core/app.hpp"
#include "store/backups.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

struct Usable {
    store::BackupFile file;
    std::vector<std::pair<std::string, std::int64_t>> counts;
};

// The newest copy that passes the check and whose records can be counted.
std::optional<Usable> _newest_usable(const core::Paths& paths) {
    for (auto& b : store::list_backups(paths.BACKUPS_DIR)) {
        if (store::check_database(b.path).kind != store::Health::SOUND) continue;
        try {
            auto counts = store::edition_counts(b.path);
            return Usable{std::move(b), std::move(counts)};
        } catch (const store::StoreError&) {
            // a sound file without the records' table is no way back either
        }
    }
    return std::nullopt;
}

}  // namespace

bool recover_damaged_database(const core::Paths& paths, Dialogs& dialogs) {
    const store::Health health = store::check_database(paths.DB_PATH);
    if (health.kind != store::Health::DAMAGED) return true;

    const std::string title(core::APP_NAME);
    const std::string what = "記録データベースが壊れているぬん（" + health.reason + "）。\n" +
                             core::path_to_utf8(paths.DB_PATH) + "\n\n";
    const auto usable = _newest_usable(paths);
    if (!usable) {
        dialogs.error(title, what + "使えるバックアップが見つからなかったぬん。ファイルはそのまま残してあるぬん。");
        return false;
    }
    const std::string question = what + usable->file.day + " のバックアップに戻すぬん？\n取得済み " +
                                 edition_info(usable->counts) +
                                 "\n\n壊れたファイルは消さずに別の名前で残すぬん。"
                                 "「いいえ」なら何も変えずに終わるぬん。";
    if (!dialogs.ask_yes_no("確認", question)) return false;
    try {
        const auto aside = store::restore_backup(paths, usable->file.path, store::local_stamp());
        dialogs.info(title, usable->file.day + " のバックアップに戻したぬん。壊れたファイルは " +
                                core::path_to_utf8(aside.filename()) + " として残してあるぬん。");
    } catch (const store::StoreError& e) {
        dialogs.error(title, e.what());
        return false;
    }
    return true;
}

}  // namespace pitamaru::ui
