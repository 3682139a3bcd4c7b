// The journal of a station data update: written before its first move, read at the next start,
// which finishes the update when its transaction committed (the token is in meta) and otherwise
// puts every file back.
#include "store/update_journal.hpp"

#include <array>
#include <cstdio>
#include <random>
#include <system_error>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "store/backups.hpp"

namespace pitamaru::store {

namespace fs = std::filesystem;

namespace {

constexpr int VERSION = 1;

const std::string STOPPED = "前回、駅データの更新の途中でぴたまるが終わってしまったぬん。\n";
const std::string AGAIN = "新しい駅データにしたいときは、もう一度「ファイル → 駅データを更新...」をしてほしいぬん。";

std::string _relative(const fs::path& data, const fs::path& p) {
    const fs::path rel = p.lexically_normal().lexically_relative(data.lexically_normal());
    if (rel.empty() || *rel.begin() == "..")
        throw StoreError("駅データの更新に使うファイルがデータフォルダの外にあるぬん: " + core::path_to_utf8(p));
    // With "/" between the parts on every system, each part UTF-8.
    std::string out;
    for (const fs::path& part : rel) {
        if (!out.empty()) out += '/';
        out += core::path_to_utf8(part);
    }
    return out;
}

// A path of the journal: relative, inside the data folder, without a step up.
fs::path _inside(const core::Json& value, const char* what) {
    if (!value.is_string()) throw JournalError(std::string(what) + ": not a path");
    const fs::path p = core::path_from_utf8(value.get<std::string>());
    if (p.empty() || p.has_root_name() || p.has_root_directory()) throw JournalError(std::string(what) + ": not inside the data folder");
    for (const fs::path& part : p)
        if (part == ".." || part == "." || part.empty()) throw JournalError(std::string(what) + ": not inside the data folder");
    return p;
}

bool _under(const fs::path& p, const fs::path& folder) {
    auto it = p.begin();
    for (const fs::path& part : folder) {
        if (it == p.end() || *it != part) return false;
        ++it;
    }
    return it != p.end();
}

// What the update may put in place or keep: a file of the data folder outside the update's own
// folder, and never the record database (nor its journal).
fs::path _target(const core::Json& value, const char* what, const fs::path& folder) {
    fs::path p = _inside(value, what);
    const std::string name = core::path_to_utf8(p.filename());
    if (_under(p, folder) || (p.parent_path().empty() && name.starts_with("pitalog.db") && name != "pitalog.db.bak"))
        throw JournalError(std::string(what) + ": not a file an update moves");
    return p;
}

fs::path _own(const core::Json& value, const char* what, const fs::path& folder) {
    fs::path p = _inside(value, what);
    if (!_under(p, folder)) throw JournalError(std::string(what) + ": not in the update's folder");
    return p;
}

const core::Json& _member(const core::Json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end()) throw JournalError(std::string(key) + ": missing");
    return *it;
}

bool _exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::optional<UpdateDone> _done_in(Db& db) {
    if (db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='meta'") == 0) return std::nullopt;
    Statement st = db.prepare("SELECT value FROM meta WHERE key=?");
    st.bind(1, UPDATE_DONE_KEY);
    if (!st.step()) return std::nullopt;
    return read_update_done(st.text(0));
}

std::int64_t _station_count(Db& db) {
    if (db.query_int("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='station'") == 0) return 0;
    return db.query_int("SELECT COUNT(*) FROM station");
}

// The list's bytes and time as they were, unless it still holds them.
void _put_list_back(const fs::path& copy, const fs::path& list) {
    const std::string bytes = core::read_file(copy);
    if (_exists(list) && core::read_file(list) == bytes) return;
    core::write_file_atomic(list, bytes);
    std::error_code ec;
    fs::last_write_time(list, fs::last_write_time(copy), ec);
}

}  // namespace

std::string new_update_token() {
    std::random_device device;
    std::array<unsigned, 4> parts{device(), device(), device(), device()};
    std::string token;
    char buf[9];
    for (unsigned part : parts) {
        std::snprintf(buf, sizeof buf, "%08x", part);
        token += buf;
    }
    return token;
}

void write_update_journal(const fs::path& data, const UpdateJournal& journal) {
    core::Json moves = core::Json::array();
    for (const core::FileMove& m : journal.moves)
        moves.push_back({{"from", _relative(data, m.from)},
                         {"to", _relative(data, m.to)},
                         {"aside", m.aside.empty() ? std::string() : _relative(data, m.aside)}});
    core::Json after = core::Json::array();
    for (const auto& [from, to] : journal.after) after.push_back({{"from", _relative(data, from)}, {"to", _relative(data, to)}});
    const core::Json doc = {{"version", VERSION},
                            {"token", journal.token},
                            {"folder", _relative(data, journal.folder)},
                            {"moves", moves},
                            {"after", after},
                            {"exclusions", journal.exclusions.empty() ? std::string() : _relative(data, journal.exclusions)}};
    try {
        core::write_file_atomic(data / core::path_from_utf8(UPDATE_JOURNAL), core::dump_json(doc));
    } catch (const core::FileError& e) {
        throw StoreError(std::string("駅データの更新の手順を書き留められなかったぬん。今の駅データと記録はそのままぬん。\n詳しく: ") +
                         e.what());
    }
}

UpdateJournal read_update_journal(const fs::path& data) {
    const std::string bytes = core::read_file(data / core::path_from_utf8(UPDATE_JOURNAL));
    std::string detail;
    const core::Json doc = core::parse_json(bytes, &detail);
    if (doc.is_discarded()) throw JournalError(detail);
    if (!doc.is_object()) throw JournalError("not an object");
    if (_member(doc, "version") != VERSION) throw JournalError("of another version");
    UpdateJournal j;
    const core::Json& token = _member(doc, "token");
    if (!token.is_string() || token.get<std::string>().empty()) throw JournalError("token: missing");
    j.token = token.get<std::string>();
    const fs::path folder = _inside(_member(doc, "folder"), "folder");
    j.folder = data / folder;
    const core::Json& moves = _member(doc, "moves");
    const core::Json& after = _member(doc, "after");
    if (!moves.is_array() || !after.is_array()) throw JournalError("moves: not a list");
    for (const core::Json& m : moves) {
        if (!m.is_object()) throw JournalError("move: not an object");
        core::FileMove move{data / _own(_member(m, "from"), "from", folder), data / _target(_member(m, "to"), "to", folder), {}};
        const core::Json& aside = _member(m, "aside");
        if (aside != "") move.aside = data / _own(aside, "aside", folder);
        j.moves.push_back(std::move(move));
    }
    for (const core::Json& a : after) {
        if (!a.is_object()) throw JournalError("rename: not an object");
        j.after.emplace_back(data / _own(_member(a, "from"), "from", folder), data / _target(_member(a, "to"), "to", folder));
    }
    const core::Json& exclusions = _member(doc, "exclusions");
    if (exclusions != "") j.exclusions = data / _own(exclusions, "exclusions", folder);
    return j;
}

std::string update_done_entry(const std::string& token, const std::optional<MigrationReport>& report) {
    core::Json doc = {{"token", token}, {"report", nullptr}};
    if (report) doc["report"] = {{"before", report->before}, {"after", report->after}, {"kept_extra", report->kept_extra}};
    return core::dump_json(doc, core::JSON_COMPACT);
}

std::optional<UpdateDone> read_update_done(std::string_view entry) {
    const core::Json doc = core::parse_json(entry);
    if (!doc.is_object() || !doc.contains("token") || !doc["token"].is_string()) return std::nullopt;
    UpdateDone done{doc["token"].get<std::string>(), std::nullopt};
    const auto report = doc.find("report");
    if (report != doc.end() && report->is_object()) {
        MigrationReport r;
        r.before = static_cast<int>(core::json_integer(report->value("before", core::Json()), 0, INT32_MAX).value_or(0));
        r.after = static_cast<int>(core::json_integer(report->value("after", core::Json()), 0, INT32_MAX).value_or(0));
        if (const auto kept = report->find("kept_extra"); kept != report->end() && kept->is_array())
            for (const core::Json& name : *kept)
                if (name.is_string()) r.kept_extra.push_back(name.get<std::string>());
        done.report = std::move(r);
    }
    return done;
}

bool make_after_renames(const UpdateJournal& journal, const std::function<void(std::string_view)>& step) {
    bool all = true;
    for (const auto& [from, to] : journal.after) {
        if (!_exists(from)) continue;  // made already
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) all = false;
        if (step) step("kept " + core::path_to_utf8(to.filename()));
    }
    return all;
}

bool has_update_journal(const fs::path& data) { return _exists(data / core::path_from_utf8(UPDATE_JOURNAL)); }

void Store::_settle_update() {
    const fs::path file = paths.DATA / core::path_from_utf8(UPDATE_JOURNAL);
    std::error_code ec;
    if (!_exists(file)) {
        // Only a download or a preview was cut short, or the removal of a finished update's folder.
        fs::remove_all(paths.DATA / core::path_from_utf8(UPDATE_FOLDER), ec);
        return;
    }
    UpdateJournal journal;
    try {
        journal = read_update_journal(paths.DATA);
    } catch (const std::exception& e) {
        // Which files moved is not known: nothing is moved on its word, and what it names is kept.
        const std::string stamp = core::local_stamp();
        const fs::path aside = core::aside_name(file, "broken", stamp);
        fs::rename(file, aside, ec);
        std::string text = "駅データの更新の途中で書き留めた手順が読めなかったので、それには従わずに " +
                           core::path_to_utf8(aside.filename()) + " として取っておいたぬん。\n";
        const fs::path folder = paths.DATA / core::path_from_utf8(UPDATE_FOLDER);
        if (_exists(folder)) {
            const fs::path kept = core::aside_name(folder, "kept", stamp);
            fs::rename(folder, kept, ec);
            if (!ec) text += "更新の前の駅データが入っているかもしれないフォルダも " + core::path_to_utf8(kept.filename()) + " として残してあるぬん。\n";
        }
        notices.push_back(text + "駅データがおかしいと思ったら、「ファイル → 駅データを更新...」でもう一度入れ替えてほしいぬん。\n詳しく: " +
                          e.what());
        return;
    }

    Db& db = _db();
    const std::optional<UpdateDone> done = _done_in(db);
    if (done && done->token == journal.token) {
        // The records were taken over: what remains are the renames that keep the old files.
        const bool kept = make_after_renames(journal);
        if (done->report) migration_report = done->report;
        std::string text = STOPPED + "記録の書き換えまでは済んでいたので、残りの手順を済ませて、新しい駅データ（" +
                           core::group_thousands(_station_count(db)) + " 駅）にしたぬん。";
        if (kept) {
            fs::remove_all(journal.folder, ec);
            fs::remove(file, ec);
        } else {
            text += "\n前の駅データのファイルをいくつか置けなかったので、次に起動したときにもう一度試すぬん。";
        }
        notices.push_back(text);
        return;
    }

    // Not committed: SQLite's own journal has rolled the database back; the files follow it.
    bool back = core::undo_moves(journal.moves);
    if (!journal.exclusions.empty() && _exists(journal.exclusions)) {
        try {
            _put_list_back(journal.exclusions, paths.EXCLUDED_JSON);
        } catch (const core::FileError&) {
            back = false;
        }
    }
    if (!back)
        // Opening on the new files with the old records would take them as a change of the master.
        throw StoreError(STOPPED + "元に戻そうとしたけど、戻しきれないファイルがあったぬん。\n"
                                   "ほかのプログラムがデータフォルダのファイルを開いていないか確かめて、もう一度ぴたまるを起動してほしいぬん。\n"
                                   "データフォルダ: " + core::path_to_utf8(paths.DATA));
    fs::remove_all(journal.folder, ec);
    fs::remove(file, ec);
    notices.push_back(STOPPED + "記録はまだ書き換えていなかったので、駅データ（" + core::group_thousands(_station_count(db)) +
                      " 駅）も記録も更新の前のままに戻したぬん。\n" + AGAIN);
}

}  // namespace pitamaru::store
