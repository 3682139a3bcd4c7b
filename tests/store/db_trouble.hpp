// Real failures of the record database brought about on demand, as a player meets them: a file
// that cannot be written, a full disk, a lock another program holds, a damaged file, a file moved
// away while the program has it open. Each is SQLite's own answer, not a fake.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "store/store.hpp"
#include "store_fixture.hpp"

namespace pitamaru::store::test {

enum class Trouble { read_only, full, locked, damaged, moved };

inline const char* trouble_name(Trouble t) {
    switch (t) {
    case Trouble::read_only: return "read_only";
    case Trouble::full: return "full";
    case Trouble::locked: return "locked";
    case Trouble::damaged: return "damaged";
    case Trouble::moved: return "moved";
    }
    return "?";
}

// Keeps the trouble in force on the store's database while it lives. `next` is a station of the
// store whose mark fails while it does. The store needs stations 1 to FULL_AFTER for a full disk.
class InTrouble {
public:
    // Rows of about 30 bytes fill the file's last free page after some 130 marks (4 KiB pages).
    static constexpr StationId FULL_AFTER = 400;

    InTrouble(Store& store, Trouble kind) : store_(store), kind_(kind) {
        Db& db = *store.conn;
        switch (kind) {
        case Trouble::read_only:
            // What SQLite answers for a file opened read-only, and it holds for root too.
            db.exec("PRAGMA query_only=ON");
            break;
        case Trouble::full: {
            // No page beyond those the file has: marks fill the last leaf of the records, and the
            // one that would need a new page fails as on a full disk. Later marks of the same size
            // land on the same full leaf, so `next` fails every time.
            db.exec("PRAGMA max_page_count=" + std::to_string(db.query_int("PRAGMA page_count")));
            for (next = 1; next <= FULL_AFTER; ++next) {
                try {
                    store.set_visited({next}, true);
                } catch (const StoreError&) {
                    break;
                }
            }
            if (next > FULL_AFTER) throw std::runtime_error("the file never filled");
            break;
        }
        case Trouble::locked:
            // Another program's write in progress: no reader nor writer gets in. The store is
            // told at once instead of after its wait.
            db.exec("PRAGMA busy_timeout=0");
            other_ = std::make_unique<Db>(store.paths.DB_PATH);
            other_->exec("BEGIN EXCLUSIVE");
            break;
        case Trouble::damaged: {
            // The records' first page overwritten, and the file's change counter moved on so that
            // the store reads the file again instead of its cache.
            const auto root = static_cast<std::size_t>(db.query_int("SELECT rootpage FROM sqlite_master WHERE name='visit'"));
            const auto page = static_cast<std::size_t>(db.query_int("PRAGMA page_size"));
            damage(store.paths.DB_PATH, (root - 1) * page, std::string(page, '\xa5'));
            damage(store.paths.DB_PATH, 24, "\x7f\x7f\x7f\x7f");
            break;
        }
        case Trouble::moved:
            std::filesystem::rename(store.paths.DB_PATH, moved_to());
            break;
        }
    }
    ~InTrouble() {
        try {
            if (kind_ == Trouble::read_only) store_.conn->exec("PRAGMA query_only=OFF");
            if (other_) other_->exec("ROLLBACK");
        } catch (...) {
        }
    }
    InTrouble(const InTrouble&) = delete;
    InTrouble& operator=(const InTrouble&) = delete;

    // Where the file went, for a moved one.
    std::filesystem::path moved_to() const {
        std::filesystem::path p = store_.paths.DB_PATH;
        p += ".moved";
        return p;
    }

    StationId next = 1;

private:
    Store& store_;
    Trouble kind_;
    std::unique_ptr<Db> other_;
};

}  // namespace pitamaru::store::test
