// The imported GPS logs ("tracks"): copies of the files in the tracks folder, their list in
// tracks.json, and the coloured lines they leave on every frame of the map.
#pragma once
#include <QPointF>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "map/view.hpp"

class QPainter;

namespace pitamaru::map {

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
};

// What add() did: the new track, or the message for the user when nothing was added.
struct AddResult {
    const Track* track = nullptr;  // the last of `tracks`; valid until the list changes
    std::string error;
    explicit operator bool() const { return track != nullptr; }
};

class TrackStore {
public:
    explicit TrackStore(const core::Paths& paths);

    // Replaces `tracks` with the entries of tracks.json whose copies still read with at least
    // two points; nothing is written here.
    void load_all();
    // Writes tracks.json from `tracks`; a failed write is ignored.
    void save_meta() const;
    // Reads the log, copies it into the tracks folder and appends it with the next colour; when
    // tracks.json cannot be written nothing of it stays, in memory or in the folder.
    AddResult add(const std::filesystem::path& src_path);
    // Drops every track of that name and deletes its copy.
    void remove(std::string_view name);

    // The world box of a track's points (all zero for a track without points).
    static WorldBox bounds(const Track& track);

    // Draws the visible tracks into a frame (FrameLayers::tracks); returns the polylines drawn.
    int _draw_tracks(QPainter& painter, const View& view) const;

    std::vector<Track> tracks;

private:
    // Throws core::FileError when tracks.json cannot be written.
    void _write_meta() const;
    int _draw_run(QPainter& painter, const View& view) const;

    std::filesystem::path dir_;   // TRACKS_DIR
    std::filesystem::path json_;  // TRACKS_JSON
    mutable std::vector<QPointF> run_;  // kept between frames so drawing does not allocate
};

}  // namespace pitamaru::map
