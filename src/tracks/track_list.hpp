// The imported GPS logs ("tracks"): copies of the files in the tracks folder, their list in
// tracks.json, and the worker threads that read them at start and import new ones.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/world.hpp"
#include "tracks/track_files.hpp"
#include "tracks/track_levels.hpp"
#include "tracks/track_prepared.hpp"

namespace pitamaru::tracks {

using TrackColor = std::array<int, 3>;  // RGB, 0..255

// Handed out in turn as tracks are added.
inline constexpr std::array<TrackColor, 8> TRACK_COLORS = {{
    {255, 214, 0},
    {0, 232, 178},
    {255, 120, 200},
    {150, 200, 255},
    {255, 160, 60},
    {180, 255, 120},
    {200, 150, 255},
    {120, 255, 240},
}};

struct Track {
    std::string name;  // display name; the list window knows rows by it
    std::string file;  // file name of the copy inside the tracks folder
    TrackColor color = TRACK_COLORS[0];
    bool visible = true;
    std::string date;                           // day of a GPX log's first timed point, or empty
    std::size_t count = 0;                      // points read from the file
    std::vector<std::pair<double, double>> pts; // world points in file order
    TrackShape shape;                           // what frames draw of the points
    bool loaded = true;                         // false while a start is still reading the log
};

// What add() did: the new track, or the message for the user when nothing was added.
struct AddResult {
    const Track* track = nullptr;  // the last of `tracks`; valid until the list changes
    std::string error;
    // CSV lines (from 1) whose quote never closed: each was read to its line's end.
    std::vector<std::size_t> unclosed;
    explicit operator bool() const { return track != nullptr; }
};

// Where an import stands, for its progress bar.
struct ImportProgress {
    std::size_t file = 0;    // which of the chosen files, from 0
    std::size_t files = 0;   // how many were chosen
    std::string name;        // the file's name, without its folder
    std::uint64_t done = 0;  // bytes read so far
    std::uint64_t size = 0;  // the file's size as the import began
    bool reading = true;     // false once every byte is in: the points are being made and kept
};

class TrackList {
public:
    // `post` is called on a worker thread whenever news waits; it has take_news() called on the
    // owner's thread (the window's: a queued call into its event loop) and never calls it itself.
    TrackList(const core::Paths& paths, std::function<void()> post);
    // stop().
    ~TrackList();
    TrackList(const TrackList&) = delete;
    TrackList& operator=(const TrackList&) = delete;

    // Stops reading logs and importing and joins both workers (the log being read is finished
    // first); what an import made ready but the list never took leaves nothing behind. An owner
    // whose `post` reaches a part of its own calls this before that part goes.
    void stop();
    // Takes in what the workers handed over: the logs read (then on_loaded) and the import's
    // progress and results (then its callbacks). On the owner's thread, after a `post`.
    void take_news();

    // Replaces `tracks` with the entries of tracks.json, not yet loaded, and reads their logs on
    // a worker thread: each comes in through take_news (then on_loaded is called),
    // and an entry whose copy does not read with at least two points leaves the list then.
    // tracks.json is not written here, unless it is there but cannot be read (not UTF-8 JSON, not
    // an object, "tracks" not a list): then it is kept aside as tracks.json.broken-<time>, the
    // list is made again from every log in the tracks folder, written at once and again when
    // their dates are in, and a notice says so.
    void load_all();
    // What load_all found that the player must be told (a list that could not be read and where
    // it was kept): whole messages, for the window to show once after start.
    std::vector<std::string> notices;
    // Waits for the logs load_all is reading and takes them in, without on_loaded.
    void wait_loaded();
    // Called on the owner's thread whenever logs read in the background came into `tracks`.
    std::function<void()> on_loaded;
    // Writes tracks.json from `tracks`; a failed write is ignored.
    void save_meta() const;
    // Reads the log, copies it into the tracks folder and appends it with the next colour, on the
    // calling thread; when tracks.json cannot be written nothing of it stays, in memory or in the
    // folder. A copy is made in the folder's .importing first and moved in whole, so that a process
    // ended part way leaves either that (removed at the next start) or a whole copy (listed then).
    AddResult add(const std::filesystem::path& src_path);
    // Imports the files one after another as add() does, but on the import worker: the bytes read
    // come in as on_import_progress, each file's outcome as on_imported, and then on_import_done,
    // all through take_news. False, and nothing started, while an import runs.
    bool import_files(std::vector<std::filesystem::path> files);
    // An import runs, or what it did has not yet come in.
    bool importing() const { return importing_; }
    // Stops the import: the file being read, and any read but not yet taken in, leave nothing in
    // the tracks folder or the list; files not reached are not read; those taken in stay.
    // on_import_done(true) follows once the worker has cleaned up.
    void cancel_import();
    // Waits for the import to end and takes in what it did (the callbacks are called).
    void wait_imported();
    std::function<void(const ImportProgress&)> on_import_progress;
    std::function<void(const std::filesystem::path& src, const AddResult&)> on_imported;
    std::function<void(bool stopped)> on_import_done;
    // Called with the name of each step of an import as it is made ("read", "copied", "placed",
    // "prepared", and on the import worker "handed over"), on the thread that imports; tests end
    // a process there, or hold the worker.
    std::function<void(std::string_view)> import_step;
    // Drops every track of that name and deletes its copy.
    void remove(std::string_view name);

    // The world box of a track's points (all zero for a track without points).
    static core::WorldBox bounds(const Track& track);

    // Whether any track is visible and has points to draw.
    bool any_shown() const;

    std::vector<Track> tracks;

private:
    // A log for the worker to read for the entry at `index` of `tracks`; `dated` when the entry
    // takes its date from the log, as an import does.
    struct Job {
        std::size_t index;
        std::string file;
        bool dated = false;
    };
    // A log read by the worker for the entry at `index` of `tracks`; nothing when it did not read.
    struct Read {
        std::size_t index;
        std::string file;
        std::optional<std::vector<WorldPoint>> pts;
        std::vector<TrackLevel> levels;
        std::optional<std::string> date;  // for a dated job
    };

    // One file as the import made it ready: its copy in the tracks folder and its points, or
    // the message for the player.
    struct Imported {
        std::filesystem::path src;
        std::string error;         // the file did not import: nothing of it is in the folder
        bool stopped = false;      // the import was stopped while this file was read
        std::string file;          // the copy's name in the tracks folder
        std::optional<std::string> date;
        std::size_t count = 0;
        std::vector<std::size_t> unclosed;
        PreparedLog log;
    };
    // Reads, copies and prepares one file, on whichever thread imports; `progress` is told the
    // bytes read (of how many, and whether reading goes on), and a raised `stop` ends it with
    // nothing left behind.
    using Progress = std::function<void(std::uint64_t done, std::uint64_t size, bool reading)>;
    Imported _prepare_import(const std::filesystem::path& src, const Progress& progress, const std::atomic<bool>* stop) const;
    // The steps of _prepare_import; each false (or an empty path) when it ended the import, with
    // `im` saying why. Reads and parses the file in `im.src`.
    bool _read_import(Imported& im, std::string& bytes, TrackPoints& read, const Progress& progress,
                      const std::atomic<bool>* stop) const;
    // Writes the bytes whole into the tracks folder's .importing; the temporary copy.
    std::filesystem::path _copy_import(Imported& im, const std::string& base, const std::string& bytes) const;
    // Renames the temporary copy into the tracks folder under a name no copy has (`im.file`).
    bool _place_import(Imported& im, const std::string& base, const std::filesystem::path& temp) const;
    // Appends a file made ready to `tracks` and writes the list; on the owner's thread.
    AddResult _list_import(Imported&& im);
    // Deletes a copy the import placed and its prepared form.
    void _discard(const std::string& file) const;
    void _step(std::string_view name) const {
        if (import_step) import_step(name);
    }
    void _run_import(std::vector<std::filesystem::path> files);
    // Takes in the import worker's progress and results; true when anything came in.
    bool _take_import();
    // Removes what an import cut short left in the tracks folder (its temporary copies and prepared
    // forms); at start, before any import.
    void _clean_leftovers() const;
    // Appends to `tracks` every copy in the tracks folder that no entry names, for the reader to
    // read, and says so in `notices`.
    void _list_orphans(std::vector<Job>& jobs);
    // Moves a copy found at start that did not read into the tracks folder's .unread.
    void _put_unread(const std::string& file) const;
    // Throws core::FileError when tracks.json cannot be written, or when a list that could not be
    // read is there and cannot be kept aside first.
    void _write_meta() const;
    // The list made again from the logs in the tracks folder, for a tracks.json that cannot be
    // read; keeps the file aside first and says so in `notices`.
    std::vector<Track> _rebuild_list(std::vector<Job>& jobs);
    // Renames (or else copies) the unreadable tracks.json to a name of its own beside it; the name,
    // or nullopt with the system's reason in `why`.
    std::optional<std::filesystem::path> _keep_aside(std::string& why) const;
    void _read_logs(std::vector<Job> jobs);
    // Moves what the worker has read into `tracks`; true when anything came in.
    bool _take_read();

    std::filesystem::path dir_;   // TRACKS_DIR
    std::filesystem::path json_;  // TRACKS_JSON
    std::function<void()> post_;
    // The worker's results, handed over under the mutex; the thread is joined before anything
    // here goes, and `post_` carries the news to the owner's thread.
    std::mutex mutex_;
    std::vector<Read> read_;
    std::size_t waiting_ = 0;           // logs not yet taken in (owner's thread only)
    std::vector<std::size_t> unread_;   // entries whose copies did not read (owner's thread only)
    // The list was made again from the logs, or copies no entry named were added to it: written
    // once more when their dates are in.
    bool rebuilt_ = false;
    // Copies added to the list at start though no entry named them (owner's thread only): one that
    // does not read is moved out of the way, so that it is not found again at every start.
    std::set<std::string> orphans_;
    // tracks.json is there, cannot be read and could not be kept aside: it is not written over.
    mutable bool list_unreadable_ = false;
    std::atomic<bool> stop_ = false;
    std::thread reader_;

    // The import worker, one at a time; its progress and results are handed over under the mutex.
    std::optional<ImportProgress> import_progress_;
    std::vector<Imported> imported_;
    bool import_ended_ = false;   // the worker has handed over all it will
    bool import_posted_ = false;  // a post is on its way to the owner
    bool importing_ = false;      // owner's thread only
    std::atomic<bool> import_stop_ = false;
    std::thread importer_;
};

}  // namespace pitamaru::tracks
