// SQLite connection, statements and transactions.
#include "store/db.hpp"

#include <sqlite3.h>

#include "core/paths.hpp"

namespace pitamaru::store {

namespace {

// SQLite's words and the statement go into the detail; the code and the file let the window say
// what happened in the player's terms.
[[noreturn]] void _fail(sqlite3* db, int rc, std::string words, std::string_view what) {
    std::string detail = std::move(words);
    if (!what.empty()) {
        detail += " (";
        detail += what;
        detail += ")";
    }
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    throw StoreError("記録データベースのエラーぬん: " + detail, rc, detail, file ? file : "");
}

[[noreturn]] void _fail(sqlite3* db, int rc, std::string_view what) {
    _fail(db, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), what);
}

}  // namespace

Fault fault_of(int code) {
    switch (code) {
    case SQLITE_OK:
        return Fault::none;
    case SQLITE_READONLY_DBMOVED:
        return Fault::moved;
    case SQLITE_IOERR_NOMEM:
        return Fault::memory;
    default:
        break;
    }
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Fault::read_only;
    case SQLITE_CANTOPEN:
        return Fault::cannot_open;
    case SQLITE_FULL:
        return Fault::full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Fault::locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Fault::damaged;
    case SQLITE_IOERR:
        return Fault::io;
    case SQLITE_NOMEM:
        return Fault::memory;
    default:
        return Fault::other;
    }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), stmt_(nullptr) {
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) _fail(db, rc, sql);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }

void Statement::_check(int rc) const {
    if (rc != SQLITE_OK) _fail(db_, rc, sqlite3_sql(stmt_));
}

Statement& Statement::bind(int i, std::int64_t v) {
    _check(sqlite3_bind_int64(stmt_, i, v));
    return *this;
}

Statement& Statement::bind(int i, double v) {
    _check(sqlite3_bind_double(stmt_, i, v));
    return *this;
}

Statement& Statement::bind(int i, std::string_view v) {
    _check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind_null(int i) {
    _check(sqlite3_bind_null(stmt_, i));
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const std::string sql = sqlite3_sql(stmt_);
    sqlite3_reset(stmt_);
    _fail(db_, rc, sql);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
std::int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }

std::string_view Statement::text_view(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p) return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}

std::string Statement::text(int col) const { return std::string(text_view(col)); }

Db::Db(const std::filesystem::path& path, Mode mode) {
    const std::string name = core::path_to_utf8(path);
    const int access = mode == READ_ONLY ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // One thread uses a connection (the UI thread), so SQLite's own locking is not needed.
    const int rc = sqlite3_open_v2(name.c_str(), &db_, access | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("記録データベースを開けなかったぬん: " + why + " (" + name + ")", code, why, name);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(BUSY_WAIT.count()));
}

Db::~Db() { close(); }

void Db::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Db::exec(std::string_view sql) {
    const std::string text(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        _fail(db_, rc, std::move(why), text);
    }
}

Statement Db::prepare(std::string_view sql) { return Statement(db_, sql); }

std::optional<std::string> Db::query_text(std::string_view sql) {
    Statement st = prepare(sql);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

std::int64_t Db::query_int(std::string_view sql) {
    Statement st = prepare(sql);
    return st.step() ? st.int64(0) : 0;
}

std::vector<std::string> Db::columns(std::string_view table) {
    // Table names here are the program's own constants, never data.
    Statement st = prepare("PRAGMA table_info(" + std::string(table) + ")");
    std::vector<std::string> names;
    while (st.step()) names.push_back(st.text(1));
    return names;
}

bool Db::in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_ && db_.in_transaction()) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace pitamaru::store
