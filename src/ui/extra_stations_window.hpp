// The stations kept for their records although the station data no longer has them, with a way to
// send the ones that are not stations of the game to the exclusion list.
#pragma once
#include <string_view>

#include "store/store.hpp"
#include "ui/dialogs.hpp"
#include "ui/list_window.hpp"

namespace pitamaru::ui {

// What the menu entry says instead of opening an empty list.
inline constexpr std::string_view EXTRA_TITLE = "駅データに無い駅";
inline constexpr std::string_view EXTRA_NONE = "残っている駅は無いぬん。";

// True when the store keeps any such station.
bool has_extra_stations(const store::Store& store);

class ExtraStationsWindow : public ListWindow {
    Q_OBJECT

public:
    ExtraStationsWindow(store::Store& store, Dialogs& dialogs, QWidget* parent);

signals:
    // Stations went to the exclusion list: the opener refreshes its list, counts and map.
    void excluded();

private:
    void _exclude_selected();

    store::Store& store_;
    Dialogs& dialogs_;
};

}  // namespace pitamaru::ui
