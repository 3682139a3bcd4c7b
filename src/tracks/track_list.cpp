// The GPS log list: tracks.json, the copies in the tracks folder, importing, and the threads that
// read the logs at start and import new ones.
#include "tracks/track_list.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/platform.hpp"
#include "core/text.hpp"
#include "tracks/log_formats.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_prepared.hpp"

namespace pitamaru::tracks {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PALETTE = TRACK_COLORS.size();
// An import reads its file in blocks of this size: a 214 MB log takes about 200, so the bar moves
// smoothly, and a stop is seen within one block (a millisecond or so from the disk cache).
constexpr std::size_t IMPORT_BLOCK = std::size_t{1} << 20;
// Folders inside the tracks folder, where no copy can be (copies are plain files beside them):
// an import's copy while it is made (emptied at start), and copies found at start that no entry
// named and that do not read (kept, out of the way of the next start's look for such copies).
constexpr std::string_view IMPORTING = ".importing";
constexpr std::string_view UNREAD = ".unread";

// What the user reads when an import fails; the first and last are followed by the reason.
constexpr std::string_view ERR_READ = "読めなかったぬん: ";
constexpr std::string_view ERR_COPY = "取り込みに失敗したぬん: ";
constexpr std::string_view ERR_LIST = "ログの一覧を保存できなかったぬん: ";

AddResult _failed(std::string_view text, std::string_view reason = {}) {
    return {nullptr, std::string(text) + std::string(reason), {}};
}

// A file name and its last extension with the dot; dots at the very start open no extension, so
// ".gpx" is all name.
std::pair<std::string, std::string> _split_ext(const std::string& base) {
    const size_t dot = base.rfind('.');
    const size_t lead = base.find_first_not_of('.');
    if (dot == std::string::npos || lead == std::string::npos || dot < lead) return {base, ""};
    return {base.substr(0, dot), base.substr(dot)};
}

// A bare file name: a tracks.json edited by hand must not reach files outside the tracks folder.
bool _plain_file_name(const std::string& file) {
    const fs::path p = core::path_from_utf8(file);
    return !file.empty() && p == p.filename() && p != "." && p != "..";
}

// How a stored "visible" reads: false, null, 0 and empty values are false.
bool _truthy(const core::Json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return true;
}

TrackColor _stored_color(const core::Json* v) {
    if (!v || !v->is_array() || v->size() != 3) return TRACK_COLORS[0];
    TrackColor out{};
    for (size_t i = 0; i < 3; ++i) {
        // Finite, so that the clamp gives a number the cast can take.
        const auto c = core::json_number((*v)[i]);
        if (!c) return TRACK_COLORS[0];
        out[i] = static_cast<int>(std::clamp(std::round(*c), 0.0, 255.0));
    }
    return out;
}

const core::Json* _member(const core::Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// `stem`, or "stem (2)", "stem (3)", ...: the first name no track of `tracks` has, since the list
// window knows rows by name.
std::string _free_name(const std::vector<Track>& tracks, const std::string& stem) {
    const auto in_use = [&tracks](const std::string& n) {
        return std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) { return t.name == n; });
    };
    std::string name = stem;
    for (int i = 2; in_use(name); ++i) name = fmt::format("{} ({})", stem, i);
    return name;
}

// Whether `name` is a temporary file that core::write_file_atomic names "TARGET.tmpPID-N", left by
// a process that ended before it renamed it.
bool _leftover_temp(const std::string& name) {
    const std::size_t at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0) return false;
    const std::string_view tail = std::string_view(name).substr(at + 4);
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return false;
    const auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

// The systems' own files that a folder opened in a file manager gains: never a log.
bool _system_file(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "desktop.ini" || lower == "thumbs.db" || lower == ".ds_store";
}

// The plain files of the tracks folder (not the folders of prepared forms and the like), in the
// order they were copied in, which is the order of import and so of the colours given then.
std::vector<std::string> _copies_by_time(const fs::path& dir) {
    std::vector<std::pair<fs::file_time_type, std::string>> copies;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const auto time = fs::last_write_time(it->path(), type_ec);
        copies.emplace_back(time, core::path_to_utf8(it->path().filename()));
    }
    std::sort(copies.begin(), copies.end());
    std::vector<std::string> out;
    for (auto& c : copies) out.push_back(std::move(c.second));
    return out;
}

// The whole file, read in blocks with `progress` told after each; false when `stop` was raised
// before the end. Throws core::FileError when it cannot be opened or read.
bool _read_in_blocks(const fs::path& path, std::string& out,
                     const std::function<void(std::uint64_t, std::uint64_t, bool)>& progress,
                     const std::atomic<bool>* stop) {
    const auto fail = [&path](int err) {
        throw core::FileError(core::path_to_utf8(path) + ": " + std::generic_category().message(err));
    };
    std::FILE* f = core::platform::open_file(path, "rb");
    if (!f) fail(errno);
    std::error_code ec;
    const std::uint64_t size = fs::file_size(path, ec);
    out.clear();
    try {
        if (!ec) out.reserve(static_cast<std::size_t>(size));
        for (;;) {
            if (stop && *stop) {
                std::fclose(f);
                return false;
            }
            const std::size_t at = out.size();
            out.resize(at + IMPORT_BLOCK);
            const std::size_t got = std::fread(out.data() + at, 1, IMPORT_BLOCK, f);
            out.resize(at + got);
            if (got < IMPORT_BLOCK) {
                if (std::ferror(f)) fail(errno ? errno : EIO);
                break;
            }
            if (progress) progress(out.size(), std::max<std::uint64_t>(size, out.size()), true);
        }
    } catch (...) {
        std::fclose(f);
        throw;
    }
    std::fclose(f);
    if (progress) progress(out.size(), out.size(), false);
    return true;
}

// A copy found in the tracks folder, for the list `list` will be: named from its file name (the
// list window knows rows by name, so never by blanks alone), in the next colour, its date read
// from it later.
Track _found_copy(const std::vector<Track>& list, const std::string& file) {
    std::string stem = _split_ext(file).first;
    if (core::strip_ws(stem).empty()) stem = file;
    Track t;
    t.name = _free_name(list, stem);
    t.file = file;
    t.color = TRACK_COLORS[list.size() % PALETTE];
    t.visible = true;
    t.loaded = false;
    return t;
}

// Deletes a copy's prepared form; one already gone is as good as deleted.
void _remove_prepared(const fs::path& copy) {
    std::error_code ec;
    fs::remove(prepared_path(copy), ec);
}

}  // namespace

TrackList::TrackList(const core::Paths& paths, std::function<void()> post)
    : dir_(paths.TRACKS_DIR), json_(paths.TRACKS_JSON), post_(std::move(post)) {}

TrackList::~TrackList() { stop(); }

void TrackList::stop() {
    // The log being read is finished first (a parse is not broken off), the rest are left.
    stop_ = true;
    import_stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (importer_.joinable()) importer_.join();
    // What the import made ready but the list never took leaves nothing behind.
    for (const Imported& im : imported_)
        if (!im.file.empty()) _discard(im.file);
    imported_.clear();
}

void TrackList::take_news() {
    if (_take_read() && on_loaded) on_loaded();
    _take_import();
}

void TrackList::load_all() {
    wait_imported();
    wait_loaded();
    _clean_leftovers();
    std::vector<Track> loaded;
    std::vector<Job> jobs;
    std::error_code ec;
    const bool there = fs::exists(json_, ec);
    // null stands for a file that does not read: the program never writes one.
    const core::Json doc = core::load_json(json_, nullptr);
    const core::Json* list = doc.is_object() ? _member(doc, "tracks") : nullptr;
    const bool rebuilt = there && (!doc.is_object() || (list && !list->is_array()));
    if (rebuilt) {
        loaded = _rebuild_list(jobs);
    } else if (list) {
        for (const core::Json& e : *list) {
            if (!e.is_object()) continue;
            const core::Json* file = _member(e, "file");
            if (!file || !file->is_string()) continue;
            const std::string fname = file->get<std::string>();
            if (!_plain_file_name(fname)) continue;
            const fs::path copy = dir_ / core::path_from_utf8(fname);
            if (!fs::exists(copy, ec)) continue;

            Track t;
            // The list window knows rows by name: a track named by blanks alone could be neither
            // hidden nor removed there, so it goes by its file's name.
            const core::Json* name = _member(e, "name");
            const bool named = name && name->is_string() && !core::strip_ws(name->get_ref<const std::string&>()).empty();
            t.name = named ? name->get<std::string>() : fname;
            t.file = fname;
            t.color = _stored_color(_member(e, "color"));
            const core::Json* visible = _member(e, "visible");
            t.visible = visible ? _truthy(*visible) : true;
            const core::Json* date = _member(e, "date");
            t.date = date && date->is_string() ? date->get<std::string>() : std::string();
            t.loaded = false;
            jobs.push_back({loaded.size(), fname});
            loaded.push_back(std::move(t));
        }
    }
    tracks = std::move(loaded);
    if (!rebuilt) _list_orphans(jobs);
    if (rebuilt) {
        // Written at once: a start that ends before the logs are read still finds them listed.
        save_meta();
        rebuilt_ = !jobs.empty();
    }
    stop_ = false;
    waiting_ = jobs.size();
    if (!jobs.empty()) reader_ = std::thread([this, jobs = std::move(jobs)]() mutable { _read_logs(std::move(jobs)); });
}

std::optional<fs::path> TrackList::_keep_aside(std::string& why) const {
    const fs::path aside = core::aside_name(json_, "broken", core::local_stamp());
    std::error_code ec;
    fs::rename(json_, aside, ec);
    if (!ec) return aside;
    // A file another program holds open may not move, but still copies.
    std::error_code copy_ec;
    if (fs::copy_file(json_, aside, copy_ec)) return aside;
    why = (copy_ec ? copy_ec : ec).message();
    return std::nullopt;
}

std::vector<Track> TrackList::_rebuild_list(std::vector<Job>& jobs) {
    std::string why;
    const std::optional<fs::path> kept = _keep_aside(why);
    list_unreadable_ = !kept;

    // Every log in the tracks folder (the prepared forms live in a folder of their own), in the
    // order they were copied in. Without a list nothing tells a copy of a strange name from a
    // temporary file: every file is listed, and one that does not read leaves the list.
    std::vector<Track> rebuilt;
    for (const std::string& file : _copies_by_time(dir_)) {
        jobs.push_back({rebuilt.size(), file, true});
        rebuilt.push_back(_found_copy(rebuilt, file));
    }

    const std::string list = core::path_to_utf8(json_);
    if (kept) {
        notices.push_back(fmt::format(
            "GPSログの一覧（{}）が壊れていて読めなかったぬん。\n"
            "元のファイルは {} として同じフォルダに残したぬん。\n\n"
            "GPSログは tracks フォルダのコピーから並べ直したぬん。"
            "名前・色・表示は前と違うかもしれないけど、ログはひとつも消えていないぬん。\n"
            "名前や表示は「GPSログの一覧...」で確かめてほしいぬん。",
            list, core::path_to_utf8(kept->filename())));
    } else {
        notices.push_back(fmt::format(
            "GPSログの一覧（{}）が壊れていて読めなかったぬん。\n"
            "GPSログは tracks フォルダのコピーから並べ直したぬん。ログはひとつも消えていないぬん。\n"
            "でも元の一覧を別の名前で残せなかったので、一覧はまだ書き直していないぬん。"
            "データフォルダに書き込めるか確かめて、もう一度起動してほしいぬん。\n"
            "詳しく: {}",
            list, why));
    }
    return rebuilt;
}

// On the worker: nothing of `tracks` is touched here.
void TrackList::_read_logs(std::vector<Job> jobs) {
    for (Job& job : jobs) {
        if (stop_) return;
        const fs::path copy = dir_ / core::path_from_utf8(job.file);
        Read r{job.index, std::move(job.file), std::nullopt, {}, std::nullopt};
        std::optional<PreparedLog> log = load_prepared(copy, job.dated ? &r.date : nullptr);
        if (log) {
            r.pts = std::move(log->pts);
            r.levels = std::move(log->levels);
        }
        {
            const std::lock_guard lock(mutex_);
            read_.push_back(std::move(r));
        }
        post_();
    }
}

bool TrackList::_take_read() {
    std::vector<Read> read;
    {
        const std::lock_guard lock(mutex_);
        read.swap(read_);
    }
    for (Read& r : read) {
        --waiting_;
        if (r.index >= tracks.size() || tracks[r.index].file != r.file) continue;
        Track& t = tracks[r.index];
        if (!r.pts) {
            unread_.push_back(r.index);
            continue;
        }
        if (r.date) t.date = std::move(*r.date);
        t.count = r.pts->size();
        t.pts = std::move(*r.pts);
        t.shape = TrackShape(t.pts, std::move(r.levels));
        t.loaded = true;
    }
    // Entries whose copies did not read leave the list once the last log is in, so that the
    // places the reader knows stay right until then.
    if (waiting_ == 0 && !unread_.empty()) {
        std::sort(unread_.begin(), unread_.end());
        for (auto it = unread_.rbegin(); it != unread_.rend(); ++it) {
            if (*it >= tracks.size()) continue;
            if (orphans_.count(tracks[*it].file)) _put_unread(tracks[*it].file);
            tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        unread_.clear();
    }
    if (waiting_ == 0) orphans_.clear();
    // A list made again from the logs was written without their dates; now it has them.
    if (waiting_ == 0 && rebuilt_) {
        rebuilt_ = false;
        save_meta();
    }
    return !read.empty();
}

void TrackList::_put_unread(const std::string& file) const {
    const fs::path to_dir = dir_ / UNREAD;
    const auto [stem, ext] = _split_ext(file);
    std::error_code ec;
    fs::create_directories(to_dir, ec);
    std::string name = file;
    for (int i = 2; fs::exists(to_dir / core::path_from_utf8(name), ec); ++i) name = fmt::format("{}_{}{}", stem, i, ext);
    const fs::path copy = dir_ / core::path_from_utf8(file);
    fs::rename(copy, to_dir / core::path_from_utf8(name), ec);
    if (!ec) _remove_prepared(copy);  // a copy that cannot move is found again next time
}

void TrackList::wait_loaded() {
    if (reader_.joinable()) reader_.join();
    _take_read();
}

void TrackList::save_meta() const {
    try {
        _write_meta();
    } catch (const core::FileError&) {
        // The list stays in memory for the rest of the run.
    }
}

void TrackList::_write_meta() const {
    if (list_unreadable_) {
        std::string why;
        if (!_keep_aside(why)) throw core::FileError(core::path_to_utf8(json_) + ": 読めない一覧を別の名前で残せなかったぬん（" + why + "）");
        list_unreadable_ = false;
    }
    core::Json list = core::Json::array();
    for (const Track& t : tracks) {
        list.push_back({
            {"name", t.name},
            {"file", t.file},
            {"color", {t.color[0], t.color[1], t.color[2]}},
            {"visible", t.visible},
            {"date", t.date},
        });
    }
    core::Json doc = core::Json::object();
    doc["tracks"] = std::move(list);
    core::write_file_atomic(json_, core::dump_json(doc));
}

AddResult TrackList::add(const fs::path& src_path) {
    // Once the start's logs are in, the list only grows here: the caller's places stay right.
    wait_imported();
    wait_loaded();
    Imported im = _prepare_import(src_path, {}, nullptr);
    if (!im.error.empty()) return _failed(im.error);
    return _list_import(std::move(im));
}

// On the import worker (or the caller of add): nothing of `tracks` is touched here.
TrackList::Imported TrackList::_prepare_import(const fs::path& src, const Progress& progress,
                                               const std::atomic<bool>* stop) const {
    Imported im;
    im.src = src;
    // The bytes are read once: the copy is exactly what was parsed.
    std::string bytes;
    TrackPoints read;
    if (!_read_import(im, bytes, read, progress, stop)) return im;
    const std::string base = core::path_to_utf8(src.filename());
    const fs::path temp = _copy_import(im, base, bytes);
    if (temp.empty()) return im;
    std::string().swap(bytes);  // the copy holds them now
    PreparedLog log = prepare_log(read.points);
    im.date = read.date;
    im.count = read.points.size();
    im.unclosed = std::move(read.unclosed);
    read = {};
    const auto stopped = [stop] { return stop && *stop; };
    if (stopped()) {
        std::error_code ec;
        fs::remove(temp, ec);
        im.stopped = true;
        return im;
    }
    if (!_place_import(im, base, temp)) return im;
    try {
        write_prepared(dir_ / core::path_from_utf8(im.file), log);
    } catch (const core::FileError&) {
        // Only the next start is slower: it reads the copy again.
    }
    _step("prepared");
    im.log = std::move(log);
    if (stopped()) {
        _discard(im.file);
        im.file.clear();
        im.stopped = true;
    }
    return im;
}

bool TrackList::_read_import(Imported& im, std::string& bytes, TrackPoints& read, const Progress& progress,
                             const std::atomic<bool>* stop) const {
    try {
        const LogFormat& format = log_format_for(im.src);
        check_log_size(im.src);
        if (!_read_in_blocks(im.src, bytes, progress, stop)) {
            im.stopped = true;
            return false;
        }
        _step("read");
        read = format.parse(bytes, false);
    } catch (const std::exception& e) {
        im.error = std::string(ERR_READ) + e.what();
        return false;
    }
    if (read.points.size() < 2) {
        im.error = fmt::format("位置の点が見つからないぬん（{}を選んでほしいぬん）", log_format_names("か"));
        return false;
    }
    im.stopped = stop && *stop;
    return !im.stopped;
}

fs::path TrackList::_copy_import(Imported& im, const std::string& base, const std::string& bytes) const {
    // Only the base name of the source is used inside the tracks folder.
    const fs::path temp_dir = dir_ / IMPORTING;
    std::error_code ec;
    for (const fs::path& dir : {dir_, temp_dir}) {
        fs::create_directories(dir, ec);
        if (ec) {
            im.error = std::string(ERR_COPY) + core::path_to_utf8(dir) + ": " + ec.message();
            return {};
        }
    }
    // Made whole beside the folder's copies and moved in by a rename, so that a copy in the
    // folder is always a whole one.
    const fs::path temp = temp_dir / core::path_from_utf8(base);
    try {
        core::write_file_atomic(temp, bytes);
    } catch (const std::exception& e) {
        im.error = std::string(ERR_COPY) + e.what();
        return {};
    }
    _step("copied");
    return temp;
}

bool TrackList::_place_import(Imported& im, const std::string& base, const fs::path& temp) const {
    // The copy's file name is made unique against the folder, independently of the display name.
    // One import runs at a time, so no other copy takes the name before the rename.
    const auto [stem, ext] = _split_ext(base);
    std::error_code ec;
    std::string fname = base;
    for (int i = 2; fs::exists(dir_ / core::path_from_utf8(fname), ec); ++i)
        fname = fmt::format("{}_{}{}", stem, i, ext);
    const fs::path copy = dir_ / core::path_from_utf8(fname);
    fs::rename(temp, copy, ec);
    if (ec) {
        std::error_code rm;
        fs::remove(temp, rm);
        im.error = fmt::format("{}{}: {}", ERR_COPY, core::path_to_utf8(copy), ec.message());
        return false;
    }
    im.file = std::move(fname);
    _step("placed");
    return true;
}

AddResult TrackList::_list_import(Imported&& im) {
    Track t;
    t.name = _free_name(tracks, _split_ext(core::path_to_utf8(im.src.filename())).first);
    t.file = im.file;
    t.color = TRACK_COLORS[tracks.size() % PALETTE];
    t.visible = true;
    t.date = im.date.value_or("");
    t.count = im.count;
    t.pts = std::move(im.log.pts);
    t.shape = TrackShape(t.pts, std::move(im.log.levels));
    tracks.push_back(std::move(t));
    try {
        _write_meta();
    } catch (const core::FileError& e) {
        // A log the list does not name would never show again: it goes with its entry.
        tracks.pop_back();
        _discard(im.file);
        return _failed(ERR_LIST, e.what());
    }
    return {&tracks.back(), {}, std::move(im.unclosed)};
}

void TrackList::_discard(const std::string& file) const {
    const fs::path copy = dir_ / core::path_from_utf8(file);
    std::error_code ec;
    fs::remove(copy, ec);
    _remove_prepared(copy);
}

bool TrackList::import_files(std::vector<fs::path> files) {
    if (importing_) return false;
    importing_ = true;
    import_stop_ = false;
    {
        const std::lock_guard lock(mutex_);
        import_progress_.reset();
        imported_.clear();
        import_ended_ = false;
    }
    importer_ = std::thread([this, files = std::move(files)]() mutable { _run_import(std::move(files)); });
    return true;
}

void TrackList::cancel_import() {
    if (importing_) import_stop_ = true;
}

// On the import worker. The owner is posted to once for whatever piles up before it looks, so a
// fast reader does not flood the owner's thread.
void TrackList::_run_import(std::vector<fs::path> files) {
    const auto hand_over = [this](auto&& change) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            change();
            wake = !std::exchange(import_posted_, true);
        }
        if (wake) post_();
    };
    for (std::size_t i = 0; i < files.size() && !import_stop_; ++i) {
        ImportProgress p{i, files.size(), core::path_to_utf8(files[i].filename()), 0, 0, true};
        hand_over([&] { import_progress_ = p; });
        Imported im = _prepare_import(
            files[i],
            [&](std::uint64_t done, std::uint64_t size, bool reading) {
                p.done = done;
                p.size = size;
                p.reading = reading;
                hand_over([&] { import_progress_ = p; });
            },
            &import_stop_);
        if (im.stopped) break;
        hand_over([&] { imported_.push_back(std::move(im)); });
        _step("handed over");
    }
    hand_over([&] { import_ended_ = true; });
}

bool TrackList::_take_import() {
    std::optional<ImportProgress> progress;
    std::vector<Imported> got;
    bool ended = false;
    {
        const std::lock_guard lock(mutex_);
        import_posted_ = false;
        progress = std::exchange(import_progress_, std::nullopt);
        got.swap(imported_);
        ended = import_ended_;
    }
    if (!importing_) return false;
    // Called through copies: a callback may start the next import (from the report's own event
    // loop), which sets new ones while the old one still runs.
    if (progress && !import_stop_ && on_import_progress) {
        const auto call = on_import_progress;
        call(*progress);
    }
    for (Imported& im : got) {
        // Stopped before the list took it: it goes as if it had never been read.
        if (import_stop_) {
            if (!im.file.empty()) _discard(im.file);
            continue;
        }
        const fs::path src = im.src;
        const AddResult r = im.error.empty() ? _list_import(std::move(im)) : _failed(im.error);
        if (on_imported) {
            const auto call = on_imported;
            call(src, r);
        }
    }
    if (ended) {
        if (importer_.joinable()) importer_.join();
        importing_ = false;
        if (on_import_done) {
            const auto call = on_import_done;
            call(import_stop_);
        }
    }
    return progress || !got.empty() || ended;
}

void TrackList::wait_imported() {
    if (importer_.joinable()) importer_.join();
    _take_import();
}

void TrackList::_clean_leftovers() const {
    std::error_code ec;
    fs::remove_all(dir_ / IMPORTING, ec);
    // The prepared forms' own temporary files; a form itself is named after its copy.
    for (fs::directory_iterator it(prepared_path(dir_ / "log").parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rm;
        if (_leftover_temp(core::path_to_utf8(it->path().filename()))) fs::remove(it->path(), rm);
    }
}

void TrackList::_list_orphans(std::vector<Job>& jobs) {
    std::set<std::string> named;
    for (const Track& t : tracks) named.insert(t.file);
    std::vector<std::string> found;
    for (const std::string& file : _copies_by_time(dir_)) {
        if (named.count(file) || _system_file(file)) continue;
        const fs::path path = dir_ / core::path_from_utf8(file);
        // A folder that ignores case (Windows) finds "Walk.gpx" of the list as "walk.gpx".
        std::error_code ec;
        if (std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
                std::error_code eq;
                return fs::equivalent(dir_ / core::path_from_utf8(t.file), path, eq);
            }))
            continue;
        // An entry names a copy only once it is whole; a temporary file of a write cut short is
        // none. Named by the list, such a name is a copy like any other.
        if (_leftover_temp(file)) {
            fs::remove(path, ec);
            continue;
        }
        jobs.push_back({tracks.size(), file, true});
        tracks.push_back(_found_copy(tracks, file));
        orphans_.insert(file);
        found.push_back("   " + file);
    }
    if (found.empty()) return;
    // Written at once, so that the copies stay listed whatever happens next; again with their dates.
    save_meta();
    rebuilt_ = true;
    notices.push_back(fmt::format(
        "tracks フォルダに、GPSログの一覧（{}）に載っていないコピーがあったので、一覧に加えたぬん:\n{}\n\n"
        "読み込みが途中で終わったときのものかもしれないぬん。要らなければ「GPSログの一覧...」で消せるぬん。\n"
        "読めないコピーは一覧に加えずに、tracks フォルダの中の {} フォルダに移して残すぬん。",
        core::path_to_utf8(json_.filename()), fmt::join(found, "\n"), UNREAD));
}

void TrackList::remove(std::string_view name) {
    // The reader may be writing the prepared form of the log that goes.
    wait_loaded();
    std::vector<Track> kept;
    kept.reserve(tracks.size());
    for (Track& t : tracks) {
        if (t.name != name) {
            kept.push_back(std::move(t));
            continue;
        }
        if (_plain_file_name(t.file)) {
            const fs::path copy = dir_ / core::path_from_utf8(t.file);
            std::error_code ec;
            fs::remove(copy, ec);  // already gone is as good as deleted
            _remove_prepared(copy);
        }
    }
    tracks = std::move(kept);
    save_meta();
}

WorldBox TrackList::bounds(const Track& track) {
    if (track.pts.empty()) return {0, 0, 0, 0};
    WorldBox b{track.pts[0].first, track.pts[0].second, track.pts[0].first, track.pts[0].second};
    for (const auto& [x, y] : track.pts) {
        b.min_x = std::min(b.min_x, x);
        b.min_y = std::min(b.min_y, y);
        b.max_x = std::max(b.max_x, x);
        b.max_y = std::max(b.max_y, y);
    }
    return b;
}

bool TrackList::any_shown() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.visible && !t.pts.empty(); });
}

}  // namespace pitamaru::tracks
