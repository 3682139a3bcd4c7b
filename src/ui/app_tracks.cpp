// GPS logs from the main window: reading files with a report, fitting the map to a log, the
// list window, the stations a log passed and what is left near a station.
#include <QAction>
#include <QPointer>
#include <QProgressDialog>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "look/text.hpp"
#include "map/view/map_view.hpp"
#include "tracks/log_formats.hpp"
#include "tracks/track_files.hpp"
#include "map/logs/track_store.hpp"
#include "map/logs/trip.hpp"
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

}  // namespace

namespace {

// The import's bar counts in thousandths of the file: a file's size may not fit the bar's int.
constexpr int BAR_STEPS = 1000;

// What the import of one choice of files has done so far, for the report at its end.
struct ImportRun {
    std::vector<std::string> chosen;
    std::size_t came_in = 0;            // files whose outcome came in, in the order chosen
    std::vector<std::string> imported;  // report lines
    std::vector<std::string> failed;
    std::optional<std::string> last;    // the name of the last log imported
};

std::string _bytes(std::uint64_t n) { return core::group_thousands(static_cast<std::int64_t>(n)); }

QString _progress_text(const tracks::ImportProgress& p) {
    if (p.reading)
        return look::qs(fmt::format("「{}」を読んでいるぬん（{} / {}）\n{} / {} バイト", p.name, p.file + 1, p.files,
                                    _bytes(p.done), _bytes(p.size)));
    return look::qs(fmt::format("「{}」の点を並べて、コピーを残しているぬん（{} / {}）\n{} / {} バイト読んだぬん", p.name,
                                p.file + 1, p.files, _bytes(p.done), _bytes(p.size)));
}

// The import's progress window. Not modal: the map pans and the lists work while a big log is
// read on the import worker.
QProgressDialog* _import_bar(QWidget* parent) {
    auto* bar = new QProgressDialog(parent);
    bar->setObjectName("track_import");
    bar->setWindowTitle("GPSログ");
    bar->setWindowModality(Qt::NonModal);
    bar->setCancelButtonText("やめる");
    bar->setRange(0, BAR_STEPS);
    bar->setAutoClose(false);
    bar->setAutoReset(false);
    bar->setMinimumDuration(0);
    bar->setMinimumWidth(420);
    bar->setLabelText("GPSログを読み込んでいるぬん");
    return bar;
}

// One file's outcome into the report's lines.
void _note_imported(ImportRun& run, const std::filesystem::path& src, const tracks::AddResult& r) {
    ++run.came_in;
    if (!r) {
        run.failed.push_back(fmt::format("{}: {}", core::path_to_utf8(src.filename()), r.error));
        return;
    }
    const tracks::Track& t = *r.track;
    run.imported.push_back(fmt::format("   {}  {} 点{}", t.name, t.count, t.date.empty() ? "" : "  " + t.date));
    if (!r.unclosed.empty()) {
        // A file of stray quotes would make a report no box can show: the first lines tell it.
        constexpr std::size_t SHOWN = 10;
        const std::size_t n = std::min(r.unclosed.size(), SHOWN);
        const std::vector<std::size_t> first(r.unclosed.begin(), r.unclosed.begin() + static_cast<std::ptrdiff_t>(n));
        run.imported.push_back(fmt::format("      「\"」が閉じていない行があったぬん（その行の終わりまでを読んだぬん）: {} 行目{}",
                                           fmt::join(first, "、"),
                                           r.unclosed.size() > n ? " ほか " + core::group_thousands(static_cast<std::int64_t>(r.unclosed.size() - n)) + " 行" : ""));
    }
    run.last = t.name;
}

// The report at the import's end: what came in, what did not read, and what a stop left unread.
std::string _import_report(const ImportRun& run, bool stopped) {
    std::vector<std::string> lines;
    if (!run.imported.empty()) {
        lines.push_back(fmt::format("{} 本のログを読み込んだぬん:", run.imported.size()));
        lines.insert(lines.end(), run.imported.begin(), run.imported.end());
    }
    if (!run.failed.empty()) {
        lines.push_back("");
        lines.push_back("読めなかったもの:");
        for (const auto& l : run.failed) lines.push_back("   " + l);
    }
    if (stopped) {
        lines.push_back("");
        lines.push_back("やめたので読み込んでいないもの（何も残していないぬん）:");
        for (std::size_t i = run.came_in; i < run.chosen.size(); ++i)
            lines.push_back("   " + core::path_to_utf8(core::path_from_utf8(run.chosen[i]).filename()));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace

void App::_import_tracks() {
    if (tracks_->importing()) {
        if (auto* bar = findChild<QProgressDialog*>("track_import")) {
            bar->raise();
            bar->activateWindow();
        }
        dialogs_.info("GPSログ", "いまGPSログを読み込んでいるところぬん。\n終わってから、もう一度選んでほしいぬん。");
        return;
    }
    const std::vector<std::string> chosen = dialogs_.open_files(
        fmt::format("GPSログを選ぶぬん（{}）", tracks::log_format_names()), tracks::log_dialog_filter());
    if (chosen.empty()) return;
    auto run = std::make_shared<ImportRun>();
    run->chosen = chosen;
    QProgressDialog* bar = _import_bar(this);
    const QPointer<QProgressDialog> shown(bar);
    connect(bar, &QProgressDialog::canceled, this, [this] {
        tracks_->cancel_import();
        _set_hint("GPSログの読み込みをやめているぬん。読みかけのログは何も残さないぬん");
    });
    tracks_->on_import_progress = [shown](const tracks::ImportProgress& p) {
        if (!shown) return;
        shown->setLabelText(_progress_text(p));
        shown->setValue(p.size ? static_cast<int>(p.done * BAR_STEPS / p.size) : 0);
    };
    tracks_->on_imported = [this, run](const std::filesystem::path& src, const tracks::AddResult& r) {
        _note_imported(*run, src, r);
        if (!r) return;
        map_->schedule();
        for (TrackListWindow* list : findChildren<TrackListWindow*>()) list->refill();
    };
    tracks_->on_import_done = [this, run, shown](bool stopped) {
        if (shown) {
            shown->hide();  // deleted only once the report box below has closed
            shown->deleteLater();
        }
        if (stopped && run->imported.empty() && run->failed.empty()) {
            _set_hint("GPSログの読み込みをやめたぬん。読みかけのログは何も残していないぬん");
            return;
        }
        dialogs_.info("GPSログ", _import_report(*run, stopped));
        // Told by name: the list may have changed while the import ran.
        const tracks::Track* last = nullptr;
        for (const tracks::Track& t : tracks_->tracks)
            if (run->last && t.name == *run->last) last = &t;
        if (!last) return;
        _fit_track(*last);
        // Straight on to what the trip passed, when the areas are there to say it without first
        // building them (which the trip button of the list window does).
        const std::filesystem::path& areas = store_.paths.VORONOI_JSON;
        std::error_code ec;
        if (map_->areas.loaded || std::filesystem::exists(areas, ec)) _show_trip(*last);
    };
    std::vector<std::filesystem::path> files;
    for (const std::string& path : chosen) files.push_back(core::path_from_utf8(path));
    tracks_->import_files(std::move(files));
    bar->show();
}

void App::_fit_track(const tracks::Track& track) {
    if (!track.loaded) return;  // its points are still being read at start
    map_->fit_box(tracks::TrackList::bounds(track), TRACK_MAX_ZOOM);
}

void App::_open_track_list() {
    if (tracks_->tracks.empty()) {
        if (dialogs_.ask_yes_no("GPSログ",
                                "まだGPSログが無いぬん。\n\nスマホの記録アプリなどが書き出すGPXか、\n"
                                "緯度・経度の列があるCSVを読めるぬん。\n\nいま読み込むぬん？"))
            _import_tracks();
        return;
    }
    auto* window = new TrackListWindow(*tracks_, dialogs_, this);
    connect(window, &TrackListWindow::changed, map_, &map::MapView::schedule);
    connect(window, &TrackListWindow::move_asked, this, [this](const tracks::Track& track) {
        _fit_track(track);
        raise();
        activateWindow();
    });
    connect(window, &TrackListWindow::import_asked, this, &App::_import_tracks);
    connect(window, &TrackListWindow::trip_asked, this, [this](const tracks::Track& track) { _show_trip(track); });
    window->show();
}

void App::_show_trip(const tracks::Track& track, bool fit) {
    if (!track.loaded) {
        _set_hint("このログはまだ読んでいるところぬん。少し待ってからもう一度ためしてほしいぬん");
        return;
    }
    if (!_load_areas()) return;
    const std::vector<map::PassedStation> passed =
        map::passed_stations(track.pts, map_->areas.polys, map_->areas.index(), settings_.trip_gap_km);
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
        times = tracks::read_points(store_.paths.TRACKS_DIR / core::path_from_utf8(track.file), true).times;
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
    for (const tracks::Track& t : tracks_->tracks)
        if (t.name == trip_log_) return _show_trip(t, false);
}

void App::_take_trip_stations(const std::vector<store::StationId>& ids, const std::string& log_name) {
    OwnedBy owned(dialogs_, trip_window_);  // the boxes sit over the list they came from
    if (ids.empty()) {
        dialogs_.info(TRIP_TITLE, "チェックした駅の中に、まだ取得していない駅は無いぬん。");
        return;
    }
    if (ids.size() > BULK_ASK_ABOVE && !dialogs_.ask_yes_no("確認", bulk_question(ids.size(), true))) return;
    const std::optional<int> changed =
        _try_mark(ids, true, fmt::format("{}で通った {} 駅を取得済みに", log_name, core::group_thousands(static_cast<std::int64_t>(ids.size()))));
    if (!changed) return;  // told already; nothing changed
    _after_change(ids);
    _set_hint(bulk_done(static_cast<std::size_t>(*changed), true));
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
