// GPS logs: importing files, fitting the map to a track, the list window.
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/number_format.hpp"
#include "core/paths.hpp"
#include "map/track_store.hpp"
#include "ui/app.hpp"

namespace pitamaru::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QPushButton* _button(QWidget* row, const char* text) {
    auto* b = new QPushButton(text);
    row->layout()->addWidget(b);
    return b;
}

// The display name of the selected row, or empty when none is selected.
std::string _selected_name(const QTreeWidget* list) {
    const auto items = list->selectedItems();
    return items.isEmpty() ? std::string() : items.front()->data(0, Qt::UserRole).toString().toStdString();
}

}  // namespace

void App::import_track() {
    const std::vector<std::string> chosen = dialogs.open_files(
        "GPSログを選ぶぬん（GPX / CSV）", "GPSログ (*.gpx *.csv);;GPX (*.gpx);;CSV (*.csv);;すべて (*.*)");
    if (chosen.empty()) return;
    std::vector<std::string> imported;  // report lines
    std::vector<std::string> failed;
    std::optional<std::size_t> last;  // index in the store; later adds only append
    for (const std::string& path : chosen) {
        const std::filesystem::path file = core::path_from_utf8(path);
        const map::AddResult r = trackstore->add(file);
        if (!r) {
            failed.push_back(fmt::format("{}: {}", core::path_to_utf8(file.filename()), r.error));
            continue;
        }
        const map::Track& t = *r.track;
        imported.push_back(fmt::format("   {}  {} 点{}", t.name, t.count, t.date.empty() ? "" : "  " + t.date));
        last = trackstore->tracks.size() - 1;
    }
    map->schedule();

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
    std::string report;
    for (std::size_t i = 0; i < lines.size(); ++i) report += (i ? "\n" : "") + lines[i];
    dialogs.info("GPSログ", report);
    if (last) fit_track(trackstore->tracks[*last]);
}

void App::fit_track(const map::Track& track) {
    const map::TrackBounds b = map::TrackStore::bounds(track);
    const auto [w, h] = map->size();
    const double dx = std::max(1e-06, b.max_x - b.min_x);
    const double dy = std::max(1e-06, b.max_y - b.min_y);
    // The track fills at most 85 % of the map either way; a short stretch stops at street level.
    const double z = std::min(std::log2(w * 0.85 / (dx * 256)), std::log2(h * 0.85 / (dy * 256)));
    map->zoom = std::clamp(z, 3.5, 14.0);
    map->cx = (b.min_x + b.max_x) / 2;
    map->cy = (b.min_y + b.max_y) / 2;
    map->schedule();
}

void App::show_tracks() {
    if (trackstore->tracks.empty()) {
        if (dialogs.ask_yes_no("GPSログ",
                               "まだGPSログが無いぬん。\n\nスマホの記録アプリなどが書き出すGPXか、\n"
                               "緯度・経度の列があるCSVを読めるぬん。\n\nいま読み込むぬん？"))
            import_track();
        return;
    }
    const ListWindow w = _list_window("tracks_window", "GPSログ", 560, 420,
                                      "読み込んだGPSログぬん。行をダブルクリックで表示/非表示を切り替えるぬん。",
                                      {{"表示", 44, Qt::AlignHCenter},
                                       {"名前", 220},
                                       {"日付", 96},
                                       {"点数", 70, Qt::AlignRight}},
                                      false);
    QTreeWidget* list = w.list;
    QWidget* window = w.window;
    // Refilled after every change made here; the row that was selected stays selected.
    const auto fill = [this, list] {
        const std::string keep = _selected_name(list);
        list->clear();
        for (const map::Track& t : trackstore->tracks) {
            auto* item = new QTreeWidgetItem({t.visible ? "●" : "", qs(t.name), t.date.empty() ? "-" : qs(t.date),
                                              qs(core::group_thousands(static_cast<std::int64_t>(t.count)))});
            item->setData(0, Qt::UserRole, qs(t.name));
            const QColor colour(QString::asprintf("#%02x%02x%02x", t.color[0], t.color[1], t.color[2]));
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, colour);
                item->setTextAlignment(c, Qt::Alignment(list->headerItem()->textAlignment(c)));
            }
            list->addTopLevelItem(item);
            if (!keep.empty() && t.name == keep) item->setSelected(true);
        }
    };
    fill();

    const auto toggle = [this, list, fill] {
        const std::string name = _selected_name(list);
        if (name.empty()) return;
        for (map::Track& t : trackstore->tracks)
            if (t.name == name) t.visible = !t.visible;
        trackstore->save_meta();
        fill();
        map->schedule();
    };
    // later: the refill deletes the row that is still being double-clicked
    connect(list, &QTreeWidget::itemDoubleClicked, list, [list, toggle] { QTimer::singleShot(0, list, toggle); });

    auto* row = static_cast<QHBoxLayout*>(w.buttons->layout());
    connect(_button(w.buttons, "表示/非表示"), &QPushButton::clicked, list, toggle);
    connect(_button(w.buttons, "この軌跡へ移動"), &QPushButton::clicked, list, [this, list] {
        const std::string name = _selected_name(list);
        if (name.empty()) return;
        for (const map::Track& t : trackstore->tracks) {
            if (t.name != name) continue;
            fit_track(t);
            raise();
            activateWindow();
        }
    });
    // The list shows what the import added, though an import from the menu leaves it alone.
    connect(_button(w.buttons, "読み込む..."), &QPushButton::clicked, list, [this, fill] {
        import_track();
        fill();
    });
    connect(_button(w.buttons, "消す"), &QPushButton::clicked, list, [this, list, window, fill] {
        const std::string name = _selected_name(list);
        if (name.empty()) return;
        OwnedBy owned(dialogs, window);  // the question sits over the list window
        if (!dialogs.ask_yes_no("確認", fmt::format("「{}」を消すぬん。いいぬん？", name))) return;
        trackstore->remove(name);
        fill();
        map->schedule();
    });
    row->addStretch(1);
    connect(_button(w.buttons, "閉じる"), &QPushButton::clicked, window, &QWidget::close);
    window->show();
}

}  // namespace pitamaru::ui
