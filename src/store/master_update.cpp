// A new station master from a folder of its own: what it would do to the records (the update's own
// steps, rolled back), and the update itself, whole or not at all.
#include <algorithm>
#include <map>
#include <system_error>
#include <tuple>

#include "core/atomic_file.hpp"
#include "core/file_swap.hpp"
#include "core/prefectures.hpp"
#include "store/record_trail.hpp"
#include "store/store.hpp"
#include "store/update_journal.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

namespace {

std::size_t _edition_rank(std::string_view key) {
    return static_cast<std::size_t>(std::find(EDITION_KEYS.begin(), EDITION_KEYS.end(), key) - EDITION_KEYS.begin());
}

}  // namespace

MasterOutcome Store::_take_master(const std::vector<MasterRow>& rows, const std::string& source,
                                  const std::string& stamp, bool write) {
    Db& db = _db();
    std::map<StationId, std::vector<std::string>> editions;
    {
        Statement st = db.prepare("SELECT station_id, edition FROM visit");
        while (st.step()) editions[st.int64(0)].push_back(st.text(1));
    }
    std::map<StationId, Place> taken;
    RecordTrail trail;
    {
        Statement st = db.prepare("SELECT id,name,pref FROM station WHERE id IN (SELECT station_id FROM visit)");
        while (st.step()) {
            const StationId id = st.int64(0);
            taken[id] = {id, st.text(1), st.text(2)};
            trail.at[id] = {id};
        }
    }

    // A preview may change the list only in memory, to work out what the update does with it,
    // and puts it back as it leaves, by whatever way.
    struct ListBack {
        Store& store;
        std::optional<std::vector<core::Json>> entries;
        ~ListBack() {
            if (!entries) return;
            store.excluded.entries = std::move(*entries);
            store._rebuild_exclusion_keys();
        }
    } list_back{*this, write ? std::nullopt : std::optional(excluded.entries)};

    MasterOutcome out;
    out.migration = _needs_migration(source);
    if (out.migration)
        out.report = _migrate(rows, &trail, write);
    else
        _reimport_rows(rows);
    if (!stamp.empty()) _set_meta("stations_stamp", stamp);
    _set_meta("master_source", source);
    _apply_exclusions(&trail, write);
    _merge_extra_into_closed(&trail);

    Statement find = db.prepare("SELECT name,pref,extra FROM station WHERE id=?");
    for (auto& [id, place] : taken) {
        RecordFate f;
        f.station = place;
        f.editions = editions[id];
        std::sort(f.editions.begin(), f.editions.end(), [](const std::string& a, const std::string& b) {
            return std::tuple(_edition_rank(a), a) < std::tuple(_edition_rank(b), b);
        });
        const std::vector<StationId>& holders = trail.at[id];
        bool extra = false;
        for (StationId h : holders) {
            find.bind(1, h);
            if (find.step()) {
                f.to.push_back({h, find.text(0), find.text(1)});
                extra = find.int64(2) != 0;
            }
            find.reset();
        }
        if (f.to.empty())
            f.fate = Fate::excluded;
        else if (f.to.size() == 1 && extra)
            f.fate = Fate::kept;
        else if (f.to.size() == 1 && f.to[0].id == id)
            f.fate = Fate::stays;
        else
            f.fate = Fate::moves;
        if (f.fate != Fate::moves) f.to.clear();
        out.fates.push_back(std::move(f));
    }
    std::sort(out.fates.begin(), out.fates.end(), [](const RecordFate& a, const RecordFate& b) {
        return std::tuple(core::pref_rank(a.station.pref), a.station.pref, a.station.name, a.station.id) <
               std::tuple(core::pref_rank(b.station.pref), b.station.pref, b.station.name, b.station.id);
    });
    return out;
}

MasterOutcome Store::preview_master(const fs::path& next_stations) {
    const auto rows = read_master_file(next_stations);
    Transaction tx(_db());
    return _take_master(rows, master_source_tag(next_stations), {}, false);
    // rolled back as the transaction ends uncommitted
}

MasterOutcome Store::update_master(const fs::path& folder, const std::vector<std::string>& also) {
    const auto step = [this](std::string_view name) {
        if (update_step) update_step(name);
    };
    const fs::path next = folder / paths.STATIONS_JSON.filename();
    // Read first: a file that does not read changes nothing.
    const auto rows = read_master_file(next);
    const std::string source = master_source_tag(next);
    const bool migrate = _needs_migration(source);
    // The database as it was, made before anything changes and put in place only on success.
    const fs::path db_copy = folder / paths.DB_BACKUP.filename();
    if (migrate) {
        try {
            core::write_file_atomic(db_copy, core::read_file(paths.DB_PATH));
        } catch (const core::FileError&) {
        }
    }

    // Where the files replaced go, and the exclusion list's copy.
    const fs::path replaced = folder / "replaced";
    core::FileSwap swap(replaced);
    swap.add(folder / paths.VORONOI_JSON.filename(), paths.VORONOI_JSON);
    swap.add(next, paths.STATIONS_JSON);
    for (const std::string& name : also) swap.add(folder / core::path_from_utf8(name), paths.DATA / core::path_from_utf8(name));

    // Every step written down before the first: a start after the process died half way finishes
    // the update or undoes it by this journal (update_journal.cpp).
    UpdateJournal journal{new_update_token(), folder, swap.moves(), {}, {}};
    // Beside the new files, for the player who wants the old ones back; the next update replaces them.
    for (const fs::path& file : {paths.STATIONS_JSON, paths.VORONOI_JSON}) {
        const fs::path old = swap.aside_of(file);
        if (old.empty()) continue;
        fs::path bak = file;
        bak += ".bak";
        journal.after.emplace_back(old, bak);
    }
    std::error_code ec;
    if (migrate && fs::exists(db_copy, ec)) journal.after.emplace_back(db_copy, paths.DB_BACKUP);
    // The list as it is, bytes and time: the update may rewrite it before its transaction ends.
    if (fs::exists(paths.EXCLUDED_JSON, ec)) {
        journal.exclusions = replaced / (paths.EXCLUDED_JSON.filename().string() + ".before");
        try {
            fs::create_directories(replaced);
            core::write_file_atomic(journal.exclusions, core::read_file(paths.EXCLUDED_JSON));
            fs::last_write_time(journal.exclusions, fs::last_write_time(paths.EXCLUDED_JSON));
        } catch (const std::exception& e) {
            throw StoreError(std::string("除外リストを控えられなかったぬん。今の駅データと記録はそのままぬん。\n詳しく: ") + e.what());
        }
    }
    const fs::path journal_file = paths.DATA / core::path_from_utf8(UPDATE_JOURNAL);
    write_update_journal(paths.DATA, journal);
    step("journal");

    const std::vector<core::Json> listed = excluded.entries;
    MasterOutcome out;
    try {
        swap.run([&](const core::FileMove& m, bool in) {
            step((in ? "in " : "aside ") + core::path_to_utf8(m.to.filename()));
        });
        Transaction tx(_db());
        out = _take_master(rows, source, _stations_stamp(), true);
        // In the same transaction: found at start, it tells that the records were taken over.
        _set_meta(UPDATE_DONE_KEY, update_done_entry(journal.token, out.report));
        step("commit");
        tx.commit();
    } catch (...) {
        // The database rolled back; the list and the files follow it.
        bool back = true;
        if (excluded.entries != listed) {
            try {
                _replace_exclusions(listed);
            } catch (...) {
                back = false;
            }
        }
        // What could not be put back now is put back at the next start, by the journal.
        if (swap.undo() && back) fs::remove(journal_file, ec);
        throw;
    }
    swap.keep();
    step("committed");
    make_after_renames(journal, step);
    if (out.report) migration_report = out.report;
    load();
    _daily_backup();
    // Last: up to here a start after a crash finishes the update and shows its report.
    fs::remove(journal_file, ec);
    step("finished");
    return out;
}

}  // namespace pitamaru::store
