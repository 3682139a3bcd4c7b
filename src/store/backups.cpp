// The check of a database file, the daily copies and putting one back.
#include "store/backups.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/platform.hpp"
#include "store/station.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PREFIX = "pitalog-";
constexpr std::string_view SUFFIX = ".db";
constexpr std::string_view CUT_SHORT = ".tmp";
// A journal or write-ahead log beside a database file belongs to it.
constexpr std::string_view COMPANIONS[] = {"-journal", "-wal", "-shm"};

Health _health(int rc, sqlite3* db) {
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return {Health::DAMAGED, why};
    return {Health::UNREADABLE, why};
}

Health _quick_check(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    // One problem is enough to know; the full list would only take longer.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    if (rc != SQLITE_OK) return _health(rc, db);
    Health h;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!text || std::string_view(text) != "ok") h = {Health::DAMAGED, sqlite3_errstr(SQLITE_CORRUPT)};
    } else if (rc != SQLITE_DONE) {
        h = _health(rc, db);
    }
    sqlite3_finalize(st);
    return h;
}

std::string _local_time(const char* format, std::time_t t = std::time(nullptr)) {
    const std::tm tm = core::platform::local_time(t);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// "YYYY-MM-DD HH:MM" of the file's last write, local time; "" when the system does not say.
std::string _written_at(const fs::path& file) {
    std::error_code ec;
    const auto time = fs::last_write_time(file, ec);
    if (ec) return {};
    const auto sys = std::chrono::file_clock::to_sys(time);
    return _local_time("%Y-%m-%d %H:%M", std::chrono::system_clock::to_time_t(
                                              std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)));
}

// "YYYY-MM-DD" when `name` is a daily copy's file name.
std::optional<std::string> _day_of(std::string_view name) {
    if (!name.starts_with(PREFIX) || !name.ends_with(SUFFIX)) return std::nullopt;
    const std::string_view day = name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size());
    if (day.size() != 10) return std::nullopt;
    for (size_t i = 0; i < day.size(); ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? day[i] != '-' : !std::isdigit(static_cast<unsigned char>(day[i]))) return std::nullopt;
    }
    return std::string(day);
}

fs::path _with(fs::path p, std::string_view tail) {
    p += std::string(tail);
    return p;
}

}  // namespace

Health check_database(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return {Health::MISSING, {}};
    if (ec) return {Health::UNREADABLE, ec.message()};
    // SQLite takes a file of no bytes for a new database and would fill it without a word.
    if (status.type() == fs::file_type::regular && fs::file_size(file, ec) == 0 && !ec) return {Health::EMPTY, {}};
    sqlite3* db = nullptr;
    const std::string name = core::path_to_utf8(file);
    const int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const Health h = rc == SQLITE_OK ? _quick_check(db) : _health(rc, db);
    sqlite3_close(db);
    return h;
}

std::vector<std::pair<std::string, std::int64_t>> edition_counts(Db& db) {
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (auto k : EDITION_KEYS) counts.emplace_back(std::string(k), 0);
    Statement st = db.prepare("SELECT edition, COUNT(*) FROM visit GROUP BY edition");
    while (st.step())
        for (auto& [k, n] : counts)
            if (k == st.text_view(0)) n = st.int64(1);
    return counts;
}

std::vector<std::pair<std::string, std::int64_t>> edition_counts(const fs::path& file) {
    Db db(file, Db::READ_ONLY);
    return edition_counts(db);
}

std::string local_day() { return _local_time("%Y-%m-%d"); }


fs::path daily_backup_path(const fs::path& dir, std::string_view day) {
    return dir / core::path_from_utf8(std::string(PREFIX) + std::string(day) + std::string(SUFFIX));
}

void backup_database(Db& from, const fs::path& target) {
    const fs::path tmp = _with(target, CUT_SHORT);
    std::error_code ec;
    fs::remove(tmp, ec);
    sqlite3* to = nullptr;
    const std::string name = core::path_to_utf8(tmp);
    int rc = sqlite3_open_v2(name.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // A new file under a name no one reads: a journal would only double the writing.
    if (rc == SQLITE_OK) rc = sqlite3_exec(to, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from.handle(), "main");
        if (!b) {
            rc = sqlite3_errcode(to);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int finished = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    std::string why = rc == SQLITE_OK ? "" : sqlite3_errstr(rc);
    if (sqlite3_close(to) != SQLITE_OK && why.empty()) why = "close";
    if (why.empty()) {
        fs::rename(tmp, target, ec);
        if (!ec) return;
        why = ec.message();
    }
    fs::remove(tmp, ec);
    throw StoreError("バックアップを作れなかったぬん: " + why + " (" + core::path_to_utf8(target) + ")");
}

std::vector<BackupFile> list_backups(const fs::path& dir) {
    std::vector<BackupFile> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (auto day = _day_of(core::path_to_utf8(it->path().filename())); day && it->is_regular_file(ec))
            out.push_back({it->path(), std::move(*day), _written_at(it->path())});
    std::sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) { return a.day > b.day; });
    return out;
}

void prune_backups(const fs::path& dir, int keep) {
    std::error_code ec;
    const auto copies = list_backups(dir);
    for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < copies.size(); ++i) fs::remove(copies[i].path, ec);
    std::vector<fs::path> cut_short;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = core::path_to_utf8(it->path().filename());
        if (name.ends_with(CUT_SHORT) && _day_of(name.substr(0, name.size() - CUT_SHORT.size())))
            cut_short.push_back(it->path());
    }
    for (const auto& p : cut_short) fs::remove(p, ec);
}

fs::path replace_database(const core::Paths& paths, const fs::path& staged, std::string_view kind,
                          std::string_view stamp) {
    auto fail = [&](const std::string& why) -> StoreError {
        return StoreError("記録データベースを入れ替えられなかったぬん: " + why + " (" +
                          core::path_to_utf8(paths.DB_PATH) + ")");
    };
    std::error_code ec;
    const fs::path aside = core::aside_name(paths.DB_PATH, kind, stamp);

    std::vector<std::pair<fs::path, fs::path>> moved;
    auto undo = [&] {
        std::error_code ignored;
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ignored);
        if (!staged.empty()) fs::remove(staged, ignored);
    };
    auto move = [&](const fs::path& from, const fs::path& to) {
        fs::rename(from, to, ec);
        if (ec) {
            const std::string why = ec.message();
            undo();
            throw fail(why);
        }
        moved.emplace_back(from, to);
    };
    const bool present = fs::exists(paths.DB_PATH, ec);
    if (present) move(paths.DB_PATH, aside);
    // A journal left beside a missing file is set aside too: SQLite would play it into the new one.
    for (auto tail_of : COMPANIONS)
        if (fs::exists(_with(paths.DB_PATH, tail_of), ec)) move(_with(paths.DB_PATH, tail_of), _with(aside, tail_of));
    if (!staged.empty()) move(staged, paths.DB_PATH);
    return present ? aside : fs::path();
}

fs::path restore_backup(const core::Paths& paths, const fs::path& backup, std::string_view stamp,
                        std::string_view kind) {
    // The copy is whole on the disk before the old file moves, so a failure at any step leaves a
    // database in place.
    const fs::path staged = _with(paths.DB_PATH, ".restoring");
    try {
        core::write_file_atomic(staged, core::read_file(backup));
    } catch (const core::FileError& e) {
        throw StoreError("バックアップを戻せなかったぬん: " + std::string(e.what()) + " (" +
                         core::path_to_utf8(paths.DB_PATH) + ")");
    }
    return replace_database(paths, staged, kind, stamp);
}

fs::path keep_backup(const BackupFile& backup, std::string_view stamp) {
    const fs::path kept = backup.path.parent_path() /
                          core::path_from_utf8(std::string(PREFIX) + backup.day + "-kept-" + std::string(stamp) +
                                               std::string(SUFFIX));
    try {
        core::write_file_atomic(kept, core::read_file(backup.path));
    } catch (const core::FileError& e) {
        throw StoreError("バックアップを取っておけなかったぬん: " + std::string(e.what()) + " (" +
                         core::path_to_utf8(kept) + ")");
    }
    return kept;
}

void Store::_copy_of_the_day() {
    const fs::path target = daily_backup_path(paths.BACKUPS_DIR, today());
    try {
        std::error_code ec;
        fs::create_directories(paths.BACKUPS_DIR, ec);
        if (ec)
            throw StoreError("バックアップを作れなかったぬん: " + ec.message() + " (" +
                             core::path_to_utf8(paths.BACKUPS_DIR) + ")");
        backup_database(_db(), target);
        changed_since_copy_ = false;
        prune_backups(paths.BACKUPS_DIR);
    } catch (const StoreError& e) {
        backup_failure = e.what();
    }
}

void Store::_daily_backup() {
    changed_since_copy_ = true;
    const std::string day = today();
    // One try a day: a disk that refuses the copy is not asked again on every click.
    if (day == backed_up_day_) return;
    backed_up_day_ = day;
    std::error_code ec;
    if (fs::exists(daily_backup_path(paths.BACKUPS_DIR, day), ec)) return;
    _copy_of_the_day();
}

void Store::_closing_backup() {
    // The day's copy then holds the day's last state, not only its first change.
    if (conn && changed_since_copy_) _copy_of_the_day();
}

}  // namespace pitamaru::store
