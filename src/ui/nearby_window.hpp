// "近くの未取得駅": the untaken stations of the current edition nearest to one station, with
// their distances; a double-click shows one on the map.
#pragma once
#include <optional>

#include "store/store.hpp"
#include "ui/list_window.hpp"
#include "ui/nearby.hpp"

namespace pitamaru::ui {

inline constexpr const char* NEARBY_TITLE = "近くの未取得駅";

class NearbyWindow : public ListWindow {
    Q_OBJECT

public:
    NearbyWindow(const store::Store& store, store::StationId from, QWidget* parent);

    // After a change of records, of the edition or of the station table: the list is made again
    // (and the window closes when its station has left the table).
    void refresh();

signals:
    // A row was double-clicked: the opener shows its station on the map.
    void station_chosen(store::StationId id);

private:
    const store::Store& store_;
    store::StationId from_;
    std::optional<NearbyIndex> index_;
};

}  // namespace pitamaru::ui
