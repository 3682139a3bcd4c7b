// The questions about a damaged, empty or missing record database: a backup put back, or what
// can still be read of a damaged file.
#include "ui/recovery.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/aside.hpp"
#include "core/app.hpp"
#include "core/number_format.hpp"
#include "store/backups.hpp"
#include "store/salvage.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

namespace fs = std::filesystem;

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

std::string _when(const store::BackupFile& b) { return b.time.empty() ? b.day : b.time; }

// The backup offered: its time, its counts, and that later changes are not in it.
std::string _offer(const Usable& u) {
    return _when(u.file) + " のバックアップに戻すぬん？\n取得済み " + edition_info(u.counts) +
           "\nこのバックアップより後の変更は入っていないぬん。\n\n";
}

// Which files to move away, so that the next start begins with a new record.
std::string _move_away(const core::Paths& paths) {
    std::string files = core::path_to_utf8(paths.DB_PATH);
    for (const char* tail : {"-journal", "-wal", "-shm"}) {
        fs::path companion = paths.DB_PATH;
        companion += tail;
        std::error_code ec;
        // Appended piece by piece: GCC 12 warns falsely of overlap (-Wrestrict) on "\n" + string&&.
        if (fs::exists(companion, ec)) files.append(1, '\n').append(core::path_to_utf8(companion));
    }
    return "新しく始めるなら、ぴたまるを終わらせたまま次のファイルを別の場所へ移してから、もう一度起動してほしいぬん。\n" +
           files;
}

bool _salvage(const core::Paths& paths, Dialogs& dialogs, const std::string& what, const std::string& detail) {
    const std::string title(core::APP_NAME);
    const std::string question = what +
                                 "使えるバックアップが見つからなかったぬん。\n"
                                 "壊れたファイルから読めるだけの記録を取り出して、新しい記録データベースにするぬん？\n"
                                 "壊れたファイルは消さずに別の名前で残すぬん。" + detail;
    if (!dialogs.ask_yes_no("確認", question)) {
        dialogs.info(title, "ファイルはそのまま残してあるぬん。\n" + _move_away(paths));
        return false;
    }
    store::SalvageOutcome got;
    try {
        got = store::salvage_in_place(paths, core::local_stamp());
    } catch (const store::StoreError& e) {
        dialogs.error(title, "記録を取り出せなかったぬん。ファイルはそのまま残してあるぬん。\n" + _move_away(paths) +
                                 "\n詳しく: " + e.what());
        return false;
    }
    if (got.aside.empty()) {
        dialogs.error(title, "壊れたファイルから記録は 1 件も読めなかったぬん。ファイルはそのまま残してあるぬん。\n" +
                                 _move_away(paths));
        return false;
    }
    std::string text = fmt::format("壊れたファイルから記録を {} 件取り出したぬん（{}）。\n",
                                   core::group_thousands(got.found.records), edition_info(got.found.counts));
    if (got.found.untimed > 0)
        text += fmt::format("うち {} 件は取得した日時が読めなかったので、日時なしで戻したぬん。\n",
                            core::group_thousands(got.found.untimed));
    if (got.found.unreadable > 0) text += "読めないところがあったので、足りない記録があれば付け直してほしいぬん。\n";
    text += "壊れたファイルは " + core::path_to_utf8(got.aside.filename()) + " として残してあるぬん。";
    dialogs.info(title, text);
    return true;
}

bool _damaged(const core::Paths& paths, Dialogs& dialogs, const store::Health& health) {
    const std::string title(core::APP_NAME);
    const std::string what = "記録データベースが壊れているぬん。\n" + core::path_to_utf8(paths.DB_PATH) + "\n\n";
    // SQLite's own words last, as a detail.
    const std::string detail = "\n\n詳しく: " + health.reason;
    const auto usable = _newest_usable(paths);
    if (!usable) return _salvage(paths, dialogs, what, detail);
    const std::string question = what + _offer(*usable) +
                                 "壊れたファイルは消さずに別の名前で残すぬん。"
                                 "「いいえ」なら何も変えずに終わるぬん。"
                                 "新しく始めるなら、このファイルを別の場所へ移してから起動してほしいぬん。" + detail;
    if (!dialogs.ask_yes_no("確認", question)) return false;
    try {
        const auto aside = store::restore_backup(paths, usable->file.path, core::local_stamp());
        dialogs.info(title, _when(usable->file) + " のバックアップに戻したぬん。壊れたファイルは " +
                                core::path_to_utf8(aside.filename()) + " として残してあるぬん。");
    } catch (const store::StoreError& e) {
        dialogs.error(title, e.what());
        return false;
    }
    return true;
}

// An empty or missing file beside good backups: most likely a power cut, a sync tool or a slip,
// so the backup is offered; "no" starts afresh with the newest backup kept where nothing prunes
// or replaces it, since the fresh record's own daily copies would in time.
bool _gone(const core::Paths& paths, Dialogs& dialogs, bool empty) {
    const auto usable = _newest_usable(paths);
    if (!usable) return true;  // a first start, or a file left empty by one
    const std::string title(core::APP_NAME);
    const std::string what = std::string(empty ? "記録データベースが空っぽ（0 バイト）になっているぬん。\n"
                                               : "記録データベースが見つからないぬん。\n") +
                             core::path_to_utf8(paths.DB_PATH) + "\n\n";
    const std::string question = what + _offer(*usable) + (empty ? "空のファイルは消さずに別の名前で残すぬん。" : "") +
                                 "「いいえ」なら空の記録で始めるぬん（バックアップはそのまま残すぬん）。";
    const std::string stamp = core::local_stamp();
    const std::string kind = "empty";
    if (dialogs.ask_yes_no("確認", question)) {
        try {
            const auto aside = store::restore_backup(paths, usable->file.path, stamp, kind);
            std::string text = _when(usable->file) + " のバックアップに戻したぬん。";
            if (!aside.empty()) text += "空のファイルは " + core::path_to_utf8(aside.filename()) + " として残してあるぬん。";
            dialogs.info(title, text);
            return true;
        } catch (const store::StoreError& e) {
            dialogs.error(title, e.what());
            return false;
        }
    }
    try {
        const fs::path kept = store::keep_backup(usable->file, stamp);
        if (empty) store::replace_database(paths, {}, kind, stamp);
        dialogs.info(title, "空の記録で始めるぬん。\nこれまでの記録（" + _when(usable->file) + " のバックアップ）は "
                                "消えないように次のファイルに取っておいたぬん。\n" + core::path_to_utf8(kept));
    } catch (const store::StoreError& e) {
        dialogs.error(title, "空の記録で始めるぬん。これまでのバックアップは backups フォルダに残っているぬん。\n詳しく: " +
                                 std::string(e.what()));
    }
    return true;
}

}  // namespace

bool recover_damaged_database(const core::Paths& paths, Dialogs& dialogs) {
    const store::Health health = store::check_database(paths.DB_PATH);
    switch (health.kind) {
    case store::Health::DAMAGED:
        return _damaged(paths, dialogs, health);
    case store::Health::EMPTY:
    case store::Health::MISSING:
        return _gone(paths, dialogs, health.kind == store::Health::EMPTY);
    case store::Health::SOUND:
    case store::Health::UNREADABLE:
        break;
    }
    return true;
}

}  // namespace pitamaru::ui
