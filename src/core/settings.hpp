// settings.json, the program's settings: one typed field with its default per key, read in one
// place and saved by changing only the keys this process changed over the file as it is then.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/json_file.hpp"
#include "core/paths.hpp"

namespace pitamaru::core {

// What a dataset server said about a file it sent: enough to ask later whether it changed.
struct FileStamp {
    std::string etag;
    std::string last_modified;
    bool empty() const { return etag.empty() && last_modified.empty(); }
    bool operator==(const FileStamp&) const = default;
};
// By local file name.
using DatasetStamps = std::map<std::string, FileStamp, std::less<>>;

// A value the file holds that does not read as its field's type is read as the field's default
// (and written back only when the program changes that field). Keys the program does not know
// stay in the file as they are.
struct Settings {
    // The dataset's base address, blanks taken off and ending in "/"; empty when unset.
    std::string dataset_url;
    // The stamps of the files of the last download.
    DatasetStamps dataset_stamps;
    // The tile server's base address as written; empty: the built-in server.
    std::string tile_url;
    // A segment of a GPS log longer than this (km) passes no station between its ends.
    double trip_gap_km = 5.0;
    // The window's start size, "WxH" as saved (checked where it is used); empty when unset.
    std::string window;
    // Whether the map look section is open; unset: by the window's height.
    std::optional<bool> look_open;
    // Whether the start asks the dataset's server for news (only when the player turned it on).
    bool check_updates = false;

    // The map's look switches.
    bool show_areas = false;      // the station areas drawn
    bool areas_over_sea = true;   // the areas reaching over the sea
    bool show_tiles = true;       // the background map's tiles
    bool show_logs = true;        // the GPS logs
    std::string colour_mode = "visit";    // what a dot's colour says, by its stable name
    std::string emphasis = "unvisited";   // which stations stand out, by its stable name

    // The settings of the data folder's settings.json; the defaults when it is missing or does
    // not read.
    static Settings load(const Paths& paths);
    // The settings a document holds (an object; anything else reads as the defaults), not tied
    // to a file: save() writes nothing.
    static Settings read(const Json& document);

    // Writes the fields changed since they were read or last saved into the file as it is now,
    // atomically, leaving every other key as the file has it; nothing when nothing changed. A
    // settings.json that does not read is never written over: the changes stay pending and
    // false is returned.
    bool save();

    // The file these settings were loaded from, to name it to the player; empty for read().
    const std::filesystem::path& file() const { return file_; }

    // `stamps` over the stamps kept: a file without a stamp of its own keeps its older one.
    void keep_stamps(const DatasetStamps& stamps);

    // Why a settings.json that is there does not read as an object.
    enum class Unread { cannot_open, not_json, not_object };
    struct KeptAside {
        std::filesystem::path file;  // the settings.json that did not read
        Unread why;
        std::optional<std::filesystem::path> kept;  // the name it was kept under; none when it could not be
        std::string detail;  // the library's words: why it did not read, or why it could not be kept
    };
    // At start, before anything reads it: a settings.json that is there and does not read is
    // kept aside byte for byte (NAME.broken-STAMP) and an empty object written in its place;
    // nullopt when it reads or is missing.
    static std::optional<KeptAside> keep_unreadable_aside(const Paths& paths);

private:
    std::filesystem::path file_;
    Json as_saved_ = Json::object();  // each known key as last read or written, to tell a change
};

}  // namespace pitamaru::core
