// Reading around damaged pages of a record database into a fresh file.
#include "store/salvage.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "store/backups.hpp"
#include "store/db.hpp"
#include "store/store.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

namespace {

using Id = std::int64_t;
constexpr Id FIRST = std::numeric_limits<Id>::min();
constexpr Id LAST = std::numeric_limits<Id>::max();

struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

Stmt _prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return Stmt(st);
}

// Column names of a table; empty when its schema cannot be read.
std::vector<std::string> _columns(sqlite3* db, const std::string& table) {
    std::vector<std::string> out;
    Stmt st = _prepare(db, "PRAGMA table_info(" + table + ")");
    if (!st) return out;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
    if (rc != SQLITE_DONE) out.clear();
    return out;
}

// The rows of one table copied in row id order. A scan reads on until a page cannot be read;
// then the next readable row is found by galloping probes (steps doubling past the damage) and a
// bisection back to the first probe that reads, so one bad page costs a few dozen seeks and the
// rows on either side of it come back.
class TableCopy {
public:
    // Copies `cols` of the rows of `source` (a table, or a table read through one of its indexes)
    // in the order of `key` (the row id, or the index's first column) into `table` of `to`, with
    // `verb` ("INSERT OR REPLACE", or "INSERT OR IGNORE" to keep what is there).
    TableCopy(sqlite3* from, sqlite3* to, const std::string& table, const std::vector<std::string>& cols,
              const std::string& source, const std::string& key = "rowid", const std::string& verb = "INSERT OR REPLACE")
        : from_(from), to_(to) {
        std::string list, marks;
        for (const auto& c : cols) {
            list += (list.empty() ? "" : ",") + c;
            marks += marks.empty() ? "?" : ",?";
        }
        scan_sql_ = "SELECT " + key + "," + list + " FROM " + source + " WHERE " + key + ">=? ORDER BY " + key;
        probe_sql_ = "SELECT " + key + " FROM " + source + " WHERE " + key + ">=? ORDER BY " + key + " LIMIT 1";
        put_ = _prepare(to, verb + " INTO " + table + "(" + list + ") VALUES (" + marks + ")");
        width_ = static_cast<int>(cols.size());
    }

    // Returns the rows copied; `unreadable` counts the stretches passed over.
    std::int64_t run(int& unreadable) {
        if (!put_) return 0;
        std::int64_t copied = 0;
        std::optional<Id> next = FIRST;
        while (next) {
            const Id start = *next;
            std::optional<Id> last_read;
            if (_scan(start, copied, last_read)) break;
            ++unreadable;
            // The row after the last one read lies on a page that cannot be read; a scan that
            // read nothing could not read its first row, found by a probe that needed less.
            const Id past = last_read ? *last_read : start;
            next = past == LAST ? std::nullopt : _next_readable(past);
        }
        return copied;
    }

private:
    enum class Probe { failed, none, row };
    struct Found {
        Probe kind;
        Id id = 0;
    };

    // True when the scan from `start` reached the end.
    bool _scan(Id start, std::int64_t& copied, std::optional<Id>& last_read) {
        Stmt st = _prepare(from_, scan_sql_);
        if (!st) return true;
        sqlite3_bind_int64(st.get(), 1, start);
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            for (int i = 0; i < width_; ++i) sqlite3_bind_value(put_.get(), i + 1, sqlite3_column_value(st.get(), i + 1));
            const int put = sqlite3_step(put_.get());
            sqlite3_reset(put_.get());
            // The fresh file refusing a row is the disk's fault, not the damage's: say so.
            if (put != SQLITE_DONE) throw StoreError(std::string("読めた記録を書き出せなかったぬん: ") + sqlite3_errmsg(to_));
            ++copied;
            last_read = sqlite3_column_int64(st.get(), 0);
        }
        return rc == SQLITE_DONE;
    }

    Found _probe(Id at) {
        Stmt st = _prepare(from_, probe_sql_);
        if (!st) return {Probe::failed};
        sqlite3_bind_int64(st.get(), 1, at);
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) return {Probe::row, sqlite3_column_int64(st.get(), 0)};
        return {rc == SQLITE_DONE ? Probe::none : Probe::failed};
    }

    // The first row id after `past` from which a read works, or nullopt when none does.
    std::optional<Id> _next_readable(Id past) {
        Id failed = past;  // the highest place known not to read
        Id step = 1;
        Id at;
        Found found{Probe::failed};
        for (;;) {
            at = failed > LAST - step ? LAST : failed + step;
            found = _probe(at);
            if (found.kind != Probe::failed) break;
            if (at == LAST) return std::nullopt;
            failed = at;
            step = step > LAST / 2 ? LAST : step * 2;
        }
        while (at - failed > 1) {
            const Id mid = failed + (at - failed) / 2;
            const Found f = _probe(mid);
            if (f.kind == Probe::failed) {
                failed = mid;
            } else {
                at = mid;
                found = f;
            }
        }
        if (found.kind == Probe::none) return std::nullopt;
        return found.id;
    }

    sqlite3* from_;
    sqlite3* to_;
    Stmt put_;
    std::string scan_sql_, probe_sql_;
    int width_ = 0;
};

// The columns of our own layout that the damaged file's table has too: only names of the fresh
// file's schema are ever put into SQL.
std::vector<std::string> _shared_columns(sqlite3* from, sqlite3* to, const std::string& table) {
    const auto theirs = _columns(from, table);
    std::vector<std::string> out;
    for (const auto& c : _columns(to, table))
        if (std::find(theirs.begin(), theirs.end(), c) != theirs.end()) out.push_back(c);
    return out;
}

}  // namespace

Salvage salvage_database(const fs::path& damaged, const fs::path& target) {
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec;
    fs::remove(tmp, ec);
    Salvage out;
    try {
        Db to(tmp);
        // A new file under a name no one reads: a journal would only double the writing.
        to.exec("PRAGMA journal_mode=OFF");
        to.exec(SCHEMA);
        to.exec(VISIT_SCHEMA);
        to.exec(META_SCHEMA);
        struct Closed {
            sqlite3* db = nullptr;
            ~Closed() { sqlite3_close(db); }
        } damaged_db;
        const std::string name = core::path_to_utf8(damaged);
        if (sqlite3_open_v2(name.c_str(), &damaged_db.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK) {
            sqlite3* from = damaged_db.db;
            Transaction tx(to);
            for (const char* table : {"station", "visit", "meta"}) {
                const auto cols = _shared_columns(from, to.handle(), table);
                if (cols.empty()) continue;
                    const std::int64_t n = TableCopy(from, to.handle(), table, cols, table).run(out.unreadable);
                if (std::string_view(table) == "station") out.stations = n;
            }
            // The records' primary-key index names every taken station and edition on pages of
            // its own: a record whose row was on a damaged page still comes back from it,
            // without the time it was taken (a covering index scan never reads the table).
            const std::int64_t before = to.query_int("SELECT COUNT(*) FROM visit");
            int index_gaps = 0;
            TableCopy(from, to.handle(), "visit", {"station_id", "edition"},
                      "visit INDEXED BY sqlite_autoindex_visit_1", "station_id", "INSERT OR IGNORE")
                .run(index_gaps);
            out.records = to.query_int("SELECT COUNT(*) FROM visit");
            out.untimed = out.records - before;
            to.exec("DELETE FROM meta WHERE key='stations_stamp'");
            tx.commit();
        }
        out.counts = edition_counts(to);
        to.close();
    } catch (const StoreError&) {
        fs::remove(tmp, ec);
        throw;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw StoreError("読めた記録を書き出せなかったぬん: " + ec.message() + " (" + core::path_to_utf8(target) + ")");
    }
    return out;
}

SalvageOutcome salvage_in_place(const core::Paths& paths, std::string_view stamp) {
    fs::path staged = paths.DB_PATH;
    staged += ".salvaging";
    SalvageOutcome out;
    out.found = salvage_database(paths.DB_PATH, staged);
    if (out.found.records == 0) {
        std::error_code ec;
        fs::remove(staged, ec);
        return out;
    }
    out.aside = replace_database(paths, staged, "damaged", stamp);
    return out;
}

}  // namespace pitamaru::store
