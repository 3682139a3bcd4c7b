// A small RAII layer over the SQLite C API: one connection, prepared statements with bound
// parameters (SQL text is never built from data), transactions that roll back unless committed,
// and errors as StoreError.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pitamaru::store {

// What a failure of SQLite means for the player, from its result code: the cause they can act on.
enum class Fault {
    none,         // not SQLite's: the message says it all
    read_only,    // the file or its folder cannot be written (READONLY, PERM)
    moved,        // the file was moved or deleted while open (READONLY_DBMOVED)
    cannot_open,  // the file or its rollback journal cannot be opened or made (CANTOPEN)
    full,         // the disk is full (FULL)
    locked,       // another program holds the file's lock (BUSY, LOCKED)
    damaged,      // the file is not a sound database (CORRUPT, NOTADB)
    io,           // the system failed to read or write it (IOERR)
    memory,       // NOMEM
    other,
};

// The fault of an SQLite result code, primary or extended; Fault::none for SQLITE_OK.
Fault fault_of(int code);

// A failure of the record database or the station master; the message is shown to the user. One
// that SQLite reported also carries its result code, its own words with the statement, and the
// database file, so that the window can tell the cause and the next step in the player's terms.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
    StoreError(const std::string& message, int code, std::string detail, std::string file)
        : std::runtime_error(message), code(code), detail(std::move(detail)), file(std::move(file)) {}

    Fault fault() const { return fault_of(code); }

    int code = 0;        // SQLite's extended result code; 0 for a failure that is not SQLite's
    std::string detail;  // SQLite's words and the statement: "database or disk is full (COMMIT)"
    std::string file;    // the database file, UTF-8; empty when not known
};

// How long a statement waits for another program's lock on the file before it fails as locked.
// A program that reads the file now and then (a backup or sync tool, a database viewer) holds its
// lock for moments; this lets those pass, and is as long as the window may stand still before the
// player is told.
inline constexpr std::chrono::milliseconds BUSY_WAIT{1000};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Parameters are numbered from 1.
    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, int v) { return bind(i, static_cast<std::int64_t>(v)); }
    Statement& bind(int i, double v);
    Statement& bind(int i, std::string_view v);
    Statement& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
    Statement& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
    Statement& bind_null(int i);

    template <class... A>
    Statement& bind_all(const A&... args) {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Advances to the next row; false when there is none (the statement is then done).
    bool step();
    // Makes the statement ready to run again, keeping nothing bound.
    void reset();
    // Binds, runs to completion and resets: for statements that return no rows.
    template <class... A>
    void run(const A&... args) {
        bind_all(args...);
        while (step()) {
        }
        reset();
    }

    int column_count() const;
    bool is_null(int col) const;
    std::int64_t int64(int col) const;
    double real(int col) const;
    std::string text(int col) const;  // "" for NULL
    std::string_view text_view(int col) const;

private:
    void _check(int rc) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class Db {
public:
    enum Mode { READ_WRITE, READ_ONLY };
    // Opens or creates the database file; READ_ONLY opens an existing file and never writes to
    // it. Throws StoreError.
    explicit Db(const std::filesystem::path& path, Mode mode = READ_WRITE);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs constant SQL (one or more statements without parameters).
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

    // The first column of the first row, or nullopt when there is no row.
    std::optional<std::string> query_text(std::string_view sql);
    std::int64_t query_int(std::string_view sql);
    // Column names of a table ("PRAGMA table_info").
    std::vector<std::string> columns(std::string_view table);

    bool in_transaction() const;
    sqlite3* handle() const { return db_; }
    void close();

private:
    sqlite3* db_ = nullptr;
};

// Everything between construction and commit() is one change: it reaches the file whole or,
// after an exception or a crash, not at all.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

}  // namespace pitamaru::store
