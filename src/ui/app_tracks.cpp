// GPS logs from the main window: reading files with a report, fitting the map to a log, and the
// list window.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "map/map_view.hpp"
#include "map/track_store.hpp"
#include "ui/app.hpp"
#include "ui/track_list_window.hpp"

namespace pitamaru::ui {

namespace {

// A log fills at most 85 % of the map either way, as fitted stations do; a short stretch stops at
// street level.
constexpr double TRACK_MAX_ZOOM = 14.0;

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
    if (last) _fit_track(tracks_->tracks[*last]);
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
    window->show();
}

}  // namespace pitamaru::ui
