// The GPS logs read so far: show or hide each, move the map to one, read more, remove one.
#pragma once
#include <string>

#include "ui/dialogs.hpp"
#include "ui/list_window.hpp"

namespace pitamaru::tracks {
class TrackList;
struct Track;
}  // namespace pitamaru::tracks

namespace pitamaru::ui {

class TrackListWindow : public ListWindow {
    Q_OBJECT

public:
    // `tracks` must outlive the window (the main window owns both).
    TrackListWindow(tracks::TrackList& tracks, Dialogs& dialogs, QWidget* parent);

    // Fills the list again from the store: logs an import added while the window was open.
    void refill() { _fill(); }

signals:
    // A log was shown, hidden or removed: the map redraws.
    void changed();
    // The user asked to see this log: the opener fits the map to it and comes to the front.
    void move_asked(const tracks::Track& track);
    // The user asked to read more logs; the opener reads them and refills the list as they come in.
    void import_asked();
    // The user asked for the stations this log passed.
    void trip_asked(const tracks::Track& track);

private:
    // Refilled after every change made here; the row that was selected stays selected.
    void _fill();
    // The name of the selected log, or empty when none is selected.
    std::string _selected_name() const;
    void _toggle_selected();
    void _move_to_selected();
    void _trip_of_selected();
    void _import();
    void _remove_selected();

    tracks::TrackList& tracks_;
    Dialogs& dialogs_;
};

}  // namespace pitamaru::ui
