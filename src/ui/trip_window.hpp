// "このログで通った駅": the stations a GPS log passed, in the order passed, with the untaken ones
// checked, ready to be taken in one step; a click on a row shows the station on the map.
#pragma once
#include <string>
#include <vector>

#include "map/logs/trip.hpp"
#include "store/store.hpp"
#include "ui/list_window.hpp"

namespace pitamaru::ui {

inline constexpr const char* TRIP_TITLE = "このログで通った駅";
inline constexpr const char* TRIP_MARK = "チェックした駅を取得済みにする";

// When a log passed each station: its times as the file writes them (one per point, or none),
// read at the place the path entered the area. Empty where the log has no time there.
std::vector<std::string> pass_times(const std::vector<map::PassedStation>& passed,
                                    const std::vector<std::string>& times);

class TripWindow : public ListWindow {
    Q_OBJECT

public:
    // `passed` in the order passed, `times` as pass_times gives them (or empty).
    TripWindow(const store::Store& store, const std::string& log_name, const std::vector<map::PassedStation>& passed,
               const std::vector<std::string>& times, QWidget* parent);

    // The stations of the rows, in order.
    const std::vector<store::StationId>& station_ids() const { return ids_; }
    // After a change of records or of the edition: the taken column follows.
    void refresh_marks();

signals:
    // The user asked to take these checked stations.
    void mark_asked(const std::vector<store::StationId>& ids);
    // A row was clicked: the opener shows its station on the map.
    void station_chosen(store::StationId id);

private:
    void _check_all(bool checked);
    void _mark_checked();
    void _update_note();

    const store::Store& store_;
    std::string log_name_;
    std::vector<store::StationId> ids_;
};

}  // namespace pitamaru::ui
