// The 地図の見た目 section of the main window's panel: a button that folds it, and the switches of
// how the map looks (emphasis, colour mode, station areas and the sea, background tiles, GPS logs).
#pragma once
#include <QWidget>

#include "map/frame/display.hpp"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QPushButton;

namespace pitamaru::ui {

// Every switch of the section, as the map is asked to look.
struct MapLook {
    map::Emphasis emphasis = map::Emphasis::unvisited;
    map::ColourMode colour_mode = map::ColourMode::visit;
    bool areas = false;      // the stations' areas drawn
    bool areas_sea = true;   // the areas reach over the sea
    bool tiles = true;       // the background map
    bool track_lines = true; // the GPS logs' lines
    bool operator==(const MapLook&) const = default;
};

class LookPanel : public QWidget {
    Q_OBJECT

public:
    // `open`: the switches show at start, else only the button that unfolds them.
    explicit LookPanel(bool open, QWidget* parent = nullptr);

    MapLook look() const;
    // Shows `look` on the switches without a signal: the caller applies it (saved switches at
    // start, a menu entry, a switch the map could not follow).
    void set_look(const MapLook& look);

signals:
    void look_changed(const pitamaru::ui::MapLook& look);  // a switch was flipped by the player
    void fold_changed(bool open);

private:
    void _fold();
    void _changed() { emit look_changed(look()); }

    QPushButton* fold_button_ = nullptr;
    QFrame* switches_ = nullptr;
    QCheckBox* emphasis_unvisited_ = nullptr;
    QButtonGroup* colour_mode_ = nullptr;  // ids: 0 ColourMode::visit, 1 ColourMode::attr
    QCheckBox* areas_ = nullptr;
    QCheckBox* areas_sea_ = nullptr;
    QCheckBox* tiles_ = nullptr;
    QCheckBox* track_lines_ = nullptr;
};

}  // namespace pitamaru::ui
