// GPS logs from the main window: reading files with a report, fitting the map to a log, the
// list window, the stations a log passed and what is left near a station.
#include <QAction>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "map/map_view.hpp"
#include "map/track_files.hpp"
#include "map/track_store.hpp"
#include "map/trip.hpp"
#include "ui/app.hpp"
#include "ui/nearby_window.hpp"
#include "ui/status_texts.hpp"
#include "ui/track_list_window.hpp"
#include "ui/trip_window.hpp"

namespace pitamaru::ui {

namespace {

// A log fills at most 85 % of the map either way, as fitted stations do; a short stretch stops at
// street level.
constexpr double TRACK_MAX_ZOOM = 14.0;

// settings.json's trip_gap_km: a segment longer than this (km) passes nothing between its ends.
double _trip_gap_km(const core::Json& settings) {
    if (settings.is_object())
        if (const auto it = settings.find("trip_gap_km"); it != settings.end())
            if (const auto km = core::json_number(*it, 0.001)) return *km;
    return map::TRIP_GAP_KM;
}

}  // namespace

void App::_import_tracks() {
    const std::vector<std::string> chosen = dialogs_.open_files(
        "GPSログを選ぶぬん（GPX / CSV）", "GPSログ (*.gpx *.csv);;GPX (*.gpx);;CSV (*.csv);;すべて (*.*)");
    if (chosen.empty()) return;
    std::vector<std::string> imported;  // report lines
    std::vector<std::string> failed;
    std::optional<std::size_t> last;  // index in the store; later adds only append
    for (const std::string& path : chosen) {
        const std::filesystem::path file = core::path_from_utf8(path);
        const map::AddResult r = tracks_->add(file);
        if (!r) {
            failed.push_back(fmt::format("{}: {}", core::path_to_utf8(file.filename()), r.error));
            continue;
        }
        const map::Track& t = *r.track;
        imported.push_back(fmt::format("   {}  {} 点{}", t.name, t.count, t.date.empty() ? "" : "  " + t.date));
        last = tracks_->tracks.size() - 1;
    }
    map_->schedule();

    std::vector<std::string> lines;
    if (!imported.empty()) {
        lines.push_back(fmt::format("{} 本のログを読み込んだぬん:", imported.size()));
        lines.insert(lines.end(), imported.begin(), imported.end());
    }
    if (!failed.empty()) {
        lines.push_back("");
        lines.push_back("読めなかったもの:");
        for (const auto& l : failed) lines.push_back("   " + l);
    }
    dialogs_.info("GPSログ", fmt::format("{}", fmt::join(lines, "\n")));
    if (!last) return;
    _fit_track(tracks_->tracks[*last]);
    // Straight on to what the trip passed, when the areas are there to say it without first
    // building them (which the trip button of the list window does).
    const std::filesystem::path& areas = store_.paths.VORONOI_JSON;
    std::error_code ec;
    if (map_->areas.loaded || std::filesystem::exists(areas, ec)) _show_trip(tracks_->tracks[*last]);
}

void App::_fit_track(const map::Track& track) {
    if (!track.loaded) return;  // its points are still being read at start
    map_->fit_box(map::TrackStore::bounds(track), TRACK_MAX_ZOOM);
}

void App::_show_tracks() {
    if (tracks_->tracks.empty()) {
        if (dialogs_.ask_yes_no("GPSログ",
                                "まだGPSログが無いぬん。\n\nスマホの記録アプリなどが書き出すGPXか、\n"
                                "緯度・経度の列があるCSVを読めるぬん。\n\nいま読み込むぬん？"))
            _import_tracks();
        return;
    }
    auto* window = new TrackListWindow(*tracks_, dialogs_, this);
    connect(window, &TrackListWindow::changed, map_, &map::MapView::schedule);
    connect(window, &TrackListWindow::move_asked, this, [this](const map::Track& track) {
        _fit_track(track);
        raise();
        activateWindow();
    });
    connect(window, &TrackListWindow::import_asked, this, &App::_import_tracks);
    connect(window, &TrackListWindow::trip_asked, this, [this](const map::Track& track) { _show_trip(track); });
    window->show();
}

void App::_show_trip(const map::Track& track, bool fit) {
    if (!track.loaded) {
        _set_hint("このログはまだ読んでいるところぬん。少し待ってからもう一度ためしてほしいぬん");
        return;
    }
    if (!_load_areas()) return;
    const std::vector<map::PassedStation> passed =
        map::passed_stations(track.pts, map_->areas.polys, map_->areas.index(), _trip_gap_km(settings_));
    if (passed.empty()) {
        if (trip_window_) trip_window_->close();
        dialogs_.info(TRIP_TITLE, fmt::format("「{}」で通った駅は見つからなかったぬん。\n"
                                              "どの駅の領域にも入らないログみたいぬん。",
                                              track.name));
        return;
    }
    // The times are only in the copy: the prepared form keeps the points alone.
    std::vector<std::string> times;
    try {
        times = map::read_points(store_.paths.TRACKS_DIR / core::path_from_utf8(track.file), true).times;
    } catch (const std::exception&) {
        // the list goes without times
    }
    if (times.size() != track.pts.size()) times.clear();

    if (trip_window_) trip_window_->close();
    auto* window = new TripWindow(store_, track.name, passed, pass_times(passed, times), this);
    trip_window_ = window;
    const int serial = ++trip_serial_;
    trip_log_ = track.name;
    map_->trip_ids = {window->station_ids().begin(), window->station_ids().end()};
    map_->trip_color = qRgb(track.color[0], track.color[1], track.color[2]);
    connect(window, &QObject::destroyed, this, [this, serial] {
        // A newer trip's window keeps its rings. Told by its number: the guarded pointer would
        // cast a window whose TripWindow part is already gone.
        if (serial != trip_serial_) return;
        map_->trip_ids.clear();
        map_->schedule();
    });
    connect(window, &TripWindow::mark_asked, this,
            [this, name = track.name](const std::vector<store::StationId>& ids) { _take_trip_stations(ids, name); });
    connect(window, &TripWindow::station_chosen, this, [this](store::StationId id) {
        if (const auto it = store_.by_id.find(id); it != store_.by_id.end()) _focus_on(*it->second);
    });
    // Undo and redo reach back from the list too, where its marking was done.
    window->addActions({undo_, redo_});
    if (fit) _fit_track(track);
    window->show();
}

void App::_retrace_trip() {
    if (!trip_window_) return;
    for (const map::Track& t : tracks_->tracks)
        if (t.name == trip_log_) return _show_trip(t, false);
}

void App::_take_trip_stations(const std::vector<store::StationId>& ids, const std::string& log_name) {
    OwnedBy owned(dialogs_, trip_window_);  // the boxes sit over the list they came from
    if (ids.empty()) {
        dialogs_.info(TRIP_TITLE, "チェックした駅の中に、まだ取得していない駅は無いぬん。");
        return;
    }
    if (ids.size() > BULK_ASK_ABOVE && !dialogs_.ask_yes_no("確認", bulk_question(ids.size(), true))) return;
    const int changed = _mark(ids, true, fmt::format("{}で通った {} 駅を取得済みに", log_name, ids.size()));
    _after_change(ids);
    _set_hint(bulk_done(static_cast<std::size_t>(changed), true));
}

void App::_show_nearby() {
    const store::Station* from = _selected_station();
    if (!from) {
        dialogs_.info(NEARBY_TITLE, "一覧か地図で駅をひとつ選んでほしいぬん。");
        return;
    }
    if (nearby_window_) nearby_window_->close();
    auto* window = new NearbyWindow(store_, from->id, this);
    nearby_window_ = window;
    connect(window, &NearbyWindow::station_chosen, this, [this](store::StationId id) {
        if (const auto it = store_.by_id.find(id); it != store_.by_id.end()) _focus_on(*it->second);
    });
    window->show();
}

void App::_refresh_side_windows() {
    if (trip_window_) trip_window_->refresh_marks();
    if (nearby_window_) nearby_window_->refresh();
}

}  // namespace pitamaru::ui
