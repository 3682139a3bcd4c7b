// The GPS log list as the window keeps it: its workers' news carried to the UI thread's event
// loop, and its lines drawn into every frame of the map.
#pragma once
#include <QObject>

#include <functional>

#include "core/paths.hpp"
#include "map/logs/track_lines.hpp"
#include "map/view/view.hpp"
#include "tracks/track_list.hpp"

class QPainter;

namespace pitamaru::map {

// Brings news from the log workers to the UI thread's event loop. A worker asks for `_wake` by
// name, so that what crosses threads is the toolkit's own event and nothing the worker made.
class TrackWaker : public QObject {
    Q_OBJECT
public:
    std::function<void()> wake;  // set before a worker starts
public slots:
    void _wake() { wake(); }
};

class TrackStore : public tracks::TrackList {
public:
    explicit TrackStore(const core::Paths& paths);
    // Joins the workers before the waker they post to goes.
    ~TrackStore();
    // Draws the visible tracks into a frame (FrameLayers::tracks); returns the polylines drawn.
    int _draw_tracks(QPainter& painter, const View& view) const { return lines_.draw(painter, view, tracks); }

private:
    TrackWaker waker_;
    mutable TrackLines lines_;
};

}  // namespace pitamaru::map
