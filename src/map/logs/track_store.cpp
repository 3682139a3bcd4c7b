// The track list and its files, and the track overlay of the frame.
#include "map/logs/track_store.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QMetaObject>
#include <QPen>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/platform.hpp"
#include "core/text.hpp"
#include "core/world.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_prepared.hpp"

namespace pitamaru::map {

namespace fs = std::filesystem;

namespace {

// Points further than this outside the frame end a line, so coordinates stay small at high zoom.
constexpr double MARGIN = 3000.0;
// A point this close to the last kept one in both directions adds nothing visible.
constexpr double MIN_STEP = 1.2;
// A long line goes to the painter in pieces of this many segments: the rasteriser's time grows
// much faster than the length of one outline, and pieces wholly off the frame can be left out.
constexpr std::size_t PIECE = 32;
// Where a frame notes the lines it keeps, in pixels: a segment that lies on kept lines within
// a cell adds nothing visible (within a pixel). A kept line notes its cells' neighbours too, so
// that a line beside it counts as covered whichever side of a cell border it runs.
constexpr double COVER_CELL = 0.5;
// A covered stretch shorter than this (in pixels) costs less drawn again than a line of its own.
constexpr double LONG_GAP = 3.0;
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
constexpr std::string_view ERR_NO_POINTS = "位置の点が見つからないぬん（GPXかCSVを選んでほしいぬん）";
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
    fs::remove(tracks::prepared_path(copy), ec);
}

}  // namespace

TrackStore::TrackStore(const core::Paths& paths) : dir_(paths.TRACKS_DIR), json_(paths.TRACKS_JSON) {
    waker_.wake = [this] {
        if (_take_read() && on_loaded) on_loaded();
        _take_import();
    };
}

TrackStore::~TrackStore() {
    // The log being read is finished first (a parse is not broken off), the rest are left.
    stop_ = true;
    import_stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (importer_.joinable()) importer_.join();
    // What the import made ready but the list never took leaves nothing behind.
    for (const Imported& im : imported_)
        if (!im.file.empty()) _discard(im.file);
}

void TrackStore::load_all() {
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

std::optional<fs::path> TrackStore::_keep_aside(std::string& why) const {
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

std::vector<Track> TrackStore::_rebuild_list(std::vector<Job>& jobs) {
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
void TrackStore::_read_logs(std::vector<Job> jobs) {
    for (Job& job : jobs) {
        if (stop_) return;
        const fs::path copy = dir_ / core::path_from_utf8(job.file);
        Read r{job.index, std::move(job.file), std::nullopt, {}, std::nullopt};
        std::optional<tracks::PreparedLog> log = tracks::load_prepared(copy, job.dated ? &r.date : nullptr);
        if (log) {
            r.pts = std::move(log->pts);
            r.levels = std::move(log->levels);
        }
        {
            const std::lock_guard lock(mutex_);
            read_.push_back(std::move(r));
        }
        QMetaObject::invokeMethod(&waker_, "_wake", Qt::QueuedConnection);
    }
}

bool TrackStore::_take_read() {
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
        t.shape = tracks::TrackShape(t.pts, std::move(r.levels));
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

void TrackStore::_put_unread(const std::string& file) const {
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

void TrackStore::wait_loaded() {
    if (reader_.joinable()) reader_.join();
    _take_read();
}

void TrackStore::save_meta() const {
    try {
        _write_meta();
    } catch (const core::FileError&) {
        // The list stays in memory for the rest of the run.
    }
}

void TrackStore::_write_meta() const {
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

AddResult TrackStore::add(const fs::path& src_path) {
    // Once the start's logs are in, the list only grows here: the caller's places stay right.
    wait_imported();
    wait_loaded();
    Imported im = _prepare_import(src_path, {}, nullptr);
    if (!im.error.empty()) return _failed(im.error);
    return _list_import(std::move(im));
}

// On the import worker (or the caller of add): nothing of `tracks` is touched here.
TrackStore::Imported TrackStore::_prepare_import(const fs::path& src, const Progress& progress,
                                                 const std::atomic<bool>* stop) const {
    Imported im;
    im.src = src;
    const auto stopped = [stop] { return stop && *stop; };
    // The bytes are read once: the copy is exactly what was parsed.
    std::string bytes;
    tracks::TrackPoints read;
    try {
        tracks::check_log_size(src);
        if (!_read_in_blocks(src, bytes, progress, stop)) {
            im.stopped = true;
            return im;
        }
        _step("read");
        read = tracks::is_csv_name(src) ? tracks::parse_csv_bytes(bytes) : tracks::parse_gpx_bytes(bytes);
    } catch (const std::exception& e) {
        im.error = std::string(ERR_READ) + e.what();
        return im;
    }
    if (read.points.size() < 2) {
        im.error = ERR_NO_POINTS;
        return im;
    }
    if (stopped()) {
        im.stopped = true;
        return im;
    }

    // Only the base name of the source is used inside the tracks folder.
    const std::string base = core::path_to_utf8(src.filename());
    const auto [stem, ext] = _split_ext(base);
    const fs::path temp_dir = dir_ / IMPORTING;
    std::error_code ec;
    for (const fs::path& dir : {dir_, temp_dir}) {
        fs::create_directories(dir, ec);
        if (ec) {
            im.error = std::string(ERR_COPY) + core::path_to_utf8(dir) + ": " + ec.message();
            return im;
        }
    }
    // Made whole beside the folder's copies and moved in by a rename, so that a copy in the
    // folder is always a whole one.
    const fs::path temp = temp_dir / core::path_from_utf8(base);
    try {
        core::write_file_atomic(temp, bytes);
    } catch (const std::exception& e) {
        im.error = std::string(ERR_COPY) + e.what();
        return im;
    }
    _step("copied");
    std::string().swap(bytes);  // the copy holds them now
    tracks::PreparedLog log = tracks::prepare_log(read.points);
    im.date = read.date;
    im.count = read.points.size();
    im.unclosed = std::move(read.unclosed);
    read = {};
    if (stopped()) {
        fs::remove(temp, ec);
        im.stopped = true;
        return im;
    }

    // The copy's file name is made unique against the folder, independently of the display name.
    // One import runs at a time, so no other copy takes the name before the rename.
    std::string fname = base;
    for (int i = 2; fs::exists(dir_ / core::path_from_utf8(fname), ec); ++i)
        fname = fmt::format("{}_{}{}", stem, i, ext);
    const fs::path copy = dir_ / core::path_from_utf8(fname);
    fs::rename(temp, copy, ec);
    if (ec) {
        std::error_code rm;
        fs::remove(temp, rm);
        im.error = fmt::format("{}{}: {}", ERR_COPY, core::path_to_utf8(copy), ec.message());
        return im;
    }
    im.file = std::move(fname);
    _step("placed");
    try {
        tracks::write_prepared(copy, log);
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

AddResult TrackStore::_list_import(Imported&& im) {
    Track t;
    t.name = _free_name(tracks, _split_ext(core::path_to_utf8(im.src.filename())).first);
    t.file = im.file;
    t.color = TRACK_COLORS[tracks.size() % PALETTE];
    t.visible = true;
    t.date = im.date.value_or("");
    t.count = im.count;
    t.pts = std::move(im.log.pts);
    t.shape = tracks::TrackShape(t.pts, std::move(im.log.levels));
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

void TrackStore::_discard(const std::string& file) const {
    const fs::path copy = dir_ / core::path_from_utf8(file);
    std::error_code ec;
    fs::remove(copy, ec);
    _remove_prepared(copy);
}

bool TrackStore::import_files(std::vector<fs::path> files) {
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

void TrackStore::cancel_import() {
    if (importing_) import_stop_ = true;
}

// On the import worker. The UI thread is woken once for whatever piles up before it looks, so a
// fast reader does not flood its event loop.
void TrackStore::_run_import(std::vector<fs::path> files) {
    const auto hand_over = [this](auto&& change) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            change();
            wake = !std::exchange(import_posted_, true);
        }
        if (wake) QMetaObject::invokeMethod(&waker_, "_wake", Qt::QueuedConnection);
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

bool TrackStore::_take_import() {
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

void TrackStore::wait_imported() {
    if (importer_.joinable()) importer_.join();
    _take_import();
}

void TrackStore::_clean_leftovers() const {
    std::error_code ec;
    fs::remove_all(dir_ / IMPORTING, ec);
    // The prepared forms' own temporary files; a form itself is named after its copy.
    for (fs::directory_iterator it(tracks::prepared_path(dir_ / "log").parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rm;
        if (_leftover_temp(core::path_to_utf8(it->path().filename()))) fs::remove(it->path(), rm);
    }
}

void TrackStore::_list_orphans(std::vector<Job>& jobs) {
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

void TrackStore::remove(std::string_view name) {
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

WorldBox TrackStore::bounds(const Track& track) {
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

// A long line in pieces. Pieces overlap by a segment, so that every joint lies inside a piece
// and is drawn round, and the line's two ends stay flat.
void TrackStore::_draw_line(QPainter& painter, const QPointF* line, std::size_t n, const View& view,
                            double reach) const {
    for (std::size_t i = 0;; i += PIECE) {
        const std::size_t m = std::min(PIECE + 2, n - i);
        const QPointF* p = line + i;
        double x0 = p[0].x(), x1 = x0, y0 = p[0].y(), y1 = y0;
        for (std::size_t k = 1; k < m; ++k) {
            x0 = std::min(x0, p[k].x());
            x1 = std::max(x1, p[k].x());
            y0 = std::min(y0, p[k].y());
            y1 = std::max(y1, p[k].y());
        }
        if (x1 > -reach && x0 < view.w + reach && y1 > -reach && y0 < view.h + reach)
            painter.drawPolyline(p, static_cast<int>(m));
        if (i + m >= n) break;
    }
}

bool TrackStore::_covered(const QPointF& a, const QPointF& b, double bare_a, double bare_b) const {
    // Points along the segment a cell apart, stepped in fixed point (16 bits of a cell); each is
    // covered when its cell holds a point of a line kept before. Points off the frame are
    // covered: nothing of them shows.
    constexpr double ONE = 65536.0;
    const double ax = (a.x() - cover_x0_) / COVER_CELL, ay = (a.y() - cover_y0_) / COVER_CELL;
    const double bx = (b.x() - cover_x0_) / COVER_CELL, by = (b.y() - cover_y0_) / COVER_CELL;
    // Run ends lie within the margin, so these stay far inside 64 bits.
    const std::int64_t steps = 1 + static_cast<std::int64_t>(std::max(std::abs(bx - ax), std::abs(by - ay)));
    // Truncated, not rounded: a 65536th of a cell is far below what the cells can tell.
    const std::int64_t x0 = static_cast<std::int64_t>(ax * ONE), y0 = static_cast<std::int64_t>(ay * ONE);
    const std::int64_t sx = static_cast<std::int64_t>((bx - ax) / static_cast<double>(steps) * ONE);
    const std::int64_t sy = static_cast<std::int64_t>((by - ay) / static_cast<double>(steps) * ONE);
    const std::uint64_t gw = static_cast<std::uint64_t>(cover_w_), gh = static_cast<std::uint64_t>(cover_h_);
    const auto walk = [&](auto&& visit) {
        std::int64_t x = x0, y = y0;
        for (std::int64_t k = 0; k <= steps; ++k, x += sx, y += sy) {
            // Negative positions wrap to huge numbers and fail the test as well.
            const std::uint64_t cx = static_cast<std::uint64_t>(x >> 16), cy = static_cast<std::uint64_t>(y >> 16);
            if (cx < gw && cy < gh && !visit(cy * gw + cx, k)) return false;
        }
        return true;
    };
    if (walk([&](std::uint64_t c, std::int64_t) { return (cover_[c / 64] >> (c % 64) & 1) != 0; })) return true;
    // Near a flat end nothing is marked: a joint drawn there reaches past the end.
    const double length = std::max(std::abs(bx - ax), std::abs(by - ay)) * COVER_CELL;
    const std::int64_t from = length > 0 ? static_cast<std::int64_t>(std::ceil(bare_a / length * steps)) : 0;
    const std::int64_t to = length > 0 ? steps - static_cast<std::int64_t>(std::ceil(bare_b / length * steps)) : steps;
    walk([&](std::uint64_t c, std::int64_t k) {
        if (k < from || k > to) return true;
        const std::uint64_t cx = c % gw, cy = c / gw;
        for (std::uint64_t y = cy > 0 ? cy - 1 : 0; y <= std::min(cy + 1, gh - 1); ++y)
            for (std::uint64_t x = cx > 0 ? cx - 1 : 0; x <= std::min(cx + 1, gw - 1); ++x)
                cover_[(y * gw + x) / 64] |= std::uint64_t{1} << ((y * gw + x) % 64);
        return true;
    });
    return false;
}

// Splits the run where a long stretch of it lies on lines kept before (a later track's, which
// is drawn over it anyway, or its own, in its own colour) and keeps the rest; a short stretch is
// drawn again rather than starting one more line. Counts the run as one line when it holds two
// points or more; the run is emptied.
int TrackStore::_end_run(std::size_t track, const View& view, double reach) const {
    const std::size_t n = run_.size();
    if (n < 2) {
        run_.clear();
        return 0;
    }
    std::size_t begin = line_.size();
    bool joint_begin = false;
    line_.push_back(run_[0]);
    const auto close = [&](bool joint_end) {
        if (line_.size() - begin >= 2) stretches_.push_back({track, begin, line_.size(), joint_begin, joint_end});
        else line_.resize(begin);
    };
    std::size_t gap_from = 0;  // the last point kept before the covered stretch
    double gap = -1;           // the covered stretch's length, or −1 when there is none
    for (std::size_t i = 1; i < n; ++i) {
        const QPointF &a = run_[i - 1], &b = run_[i];
        const bool off = std::max(a.x(), b.x()) <= -reach || std::min(a.x(), b.x()) >= view.w + reach ||
                         std::max(a.y(), b.y()) <= -reach || std::min(a.y(), b.y()) >= view.h + reach;
        // The run's own ends are flat: what lies on them is not covered as far as a joint reaches
        // (and the neighbouring cells).
        const double bare = width_ / 2 + 2 * COVER_CELL;
        if (!off && _covered(a, b, i == 1 ? bare : 0.0, i == n - 1 ? bare : 0.0)) {
            if (gap < 0) {
                gap_from = i - 1;
                gap = 0;
            }
            gap += std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
            continue;
        }
        if (gap >= LONG_GAP) {
            close(true);
            begin = line_.size();
            joint_begin = true;
            line_.push_back(a);
        } else if (gap >= 0) {
            line_.insert(line_.end(), run_.begin() + static_cast<std::ptrdiff_t>(gap_from + 1),
                         run_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        gap = -1;
        line_.push_back(b);
    }
    close(gap >= 0);
    run_.clear();
    return 1;
}

bool TrackStore::any_shown() const {
    return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.visible && !t.pts.empty(); });
}

int TrackStore::_draw_tracks(QPainter& painter, const View& view) const {
    // Screen positions as everywhere on the map: (w − c) × wp + size / 2.
    const double wp = view._wp();
    const double cx = view.cx, cy = view.cy;
    const double half_w = view.w / 2.0, half_h = view.h / 2.0;
    const double x_lo = -MARGIN, x_hi = view.w + MARGIN;
    const double y_lo = -MARGIN, y_hi = view.h + MARGIN;
    const double width = TRACK_LINE_WIDTH;
    width_ = width;
    // How far the stroke (half its width, plus the edge smoothing) reaches beyond its points.
    const double reach = width / 2 + 1.5;
    // No last point: nothing compares as near to NaN, so the next point is kept.
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

    cover_x0_ = -reach;
    cover_y0_ = -reach;
    cover_w_ = static_cast<int>(std::ceil((view.w + 2 * reach) / COVER_CELL));
    cover_h_ = static_cast<int>(std::ceil((view.h + 2 * reach) / COVER_CELL));
    cover_.assign((static_cast<std::size_t>(cover_w_) * static_cast<std::size_t>(cover_h_) + 63) / 64, 0);
    line_.clear();
    stretches_.clear();

    // The last track first: what it draws covers the ones before it.
    int drawn = 0;
    for (std::size_t k = tracks.size(); k-- > 0;) {
        const Track& t = tracks[k];
        if (!t.visible || t.pts.empty()) continue;
        // The simplified level this zoom needs, or every point; a track made by hand without
        // levels or boxes is walked point by point.
        const tracks::TrackLevel* level = t.shape.level_for(wp);
        const std::vector<WorldBox>& boxes = t.shape.boxes(level);
        const std::vector<WorldPoint>& pts = level ? t.shape.points(*level) : t.pts;
        const std::size_t n = pts.size();
        const std::size_t block = boxes.empty() ? n : tracks::TrackShape::BLOCK;

        run_.clear();
        double last_x = NONE, last_y = NONE;
        for (std::size_t b = 0; b < n; b += block) {
            if (!boxes.empty()) {
                const WorldBox& box = boxes[b / block];
                // A stretch wholly outside the margin ends the line as its first point would.
                if ((box.max_x - cx) * wp + half_w <= x_lo || (box.min_x - cx) * wp + half_w >= x_hi ||
                    (box.max_y - cy) * wp + half_h <= y_lo || (box.min_y - cy) * wp + half_h >= y_hi) {
                    if (!run_.empty()) {
                        drawn += _end_run(k, view, reach);
                        last_x = last_y = NONE;
                    }
                    continue;
                }
            }
            for (std::size_t i = b; i < std::min(n, b + block); ++i) {
                const auto& [wx, wy] = pts[i];
                const double x = (wx - cx) * wp + half_w;
                const double y = (wy - cy) * wp + half_h;
                if (x > x_lo && x < x_hi && y > y_lo && y < y_hi) {
                    if (std::abs(x - last_x) < MIN_STEP && std::abs(y - last_y) < MIN_STEP) continue;
                    run_.emplace_back(x, y);
                    last_x = x;
                    last_y = y;
                } else if (!run_.empty()) {
                    // The line breaks where it leaves the margin.
                    drawn += _end_run(k, view, reach);
                    last_x = last_y = NONE;
                }
            }
        }
        drawn += _end_run(k, view, reach);
    }

    // Then drawn in list order, a later track over an earlier one. Where a stretch ends inside
    // its track's line the round joint that was there is put back as a disc, after the track's
    // stretches (in its colour, so the order among them does not matter).
    painter.save();
    painter.setBrush(Qt::NoBrush);
    std::size_t pen_for = tracks.size();
    QPainterPath joints;
    joints.setFillRule(Qt::WindingFill);
    const auto put_joints = [&] {
        if (joints.isEmpty()) return;
        const TrackColor& c = tracks[pen_for].color;
        painter.fillPath(joints, QColor(c[0], c[1], c[2]));
        joints.clear();
        joints.setFillRule(Qt::WindingFill);
    };
    const auto joint = [&](const QPointF& p) {
        if (p.x() > -reach && p.x() < view.w + reach && p.y() > -reach && p.y() < view.h + reach)
            joints.addEllipse(p, width / 2, width / 2);
    };
    // A stretch with joints at both ends takes round caps instead, which draw the same.
    QPen flat, round;
    for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
        if (it->track != pen_for) {
            if (pen_for < tracks.size()) put_joints();
            const TrackColor& c = tracks[it->track].color;
            flat = QPen(QColor(c[0], c[1], c[2]));
            flat.setWidthF(width);
            flat.setJoinStyle(Qt::RoundJoin);
            flat.setCapStyle(Qt::FlatCap);
            round = flat;
            round.setCapStyle(Qt::RoundCap);
            painter.setPen(flat);
            pen_for = it->track;
        }
        const bool both = it->joint_begin && it->joint_end;
        if (both != (painter.pen().capStyle() == Qt::RoundCap)) painter.setPen(both ? round : flat);
        _draw_line(painter, line_.data() + it->begin, it->end - it->begin, view, reach);
        if (both) continue;
        if (it->joint_begin) joint(line_[it->begin]);
        if (it->joint_end) joint(line_[it->end - 1]);
    }
    if (pen_for < tracks.size()) put_joints();
    painter.restore();
    return drawn;
}

}  // namespace pitamaru::map
