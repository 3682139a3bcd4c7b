// The GPS log list window: one row per log in its colour, and the buttons that act on the selected one.
#include "ui/track_list_window.hpp"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <fmt/format.h>

#include <cstdint>

#include "core/number_format.hpp"
#include "look/text.hpp"
#include "tracks/track_list.hpp"

namespace pitamaru::ui {

using look::qs;

TrackListWindow::TrackListWindow(tracks::TrackList& tracks, Dialogs& dialogs, QWidget* parent)
    : ListWindow(parent, "tracks_window", "GPSログ", {560, 420},
                 "読み込んだGPSログぬん。行をダブルクリックで表示/非表示を切り替えるぬん。",
                 {{"表示", 44, Qt::AlignHCenter}, {"名前", 220}, {"日付", 96}, {"点数", 70, Qt::AlignRight}}, false),
      tracks_(tracks),
      dialogs_(dialogs) {
    _fill();
    // later: the refill deletes the row that is still being double-clicked
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this] { QTimer::singleShot(0, this, [this] { _toggle_selected(); }); });
    connect(add_button("表示/非表示"), &QPushButton::clicked, this, [this] { _toggle_selected(); });
    connect(add_button("この軌跡へ移動"), &QPushButton::clicked, this, [this] { _move_to_selected(); });
    connect(add_button("通った駅..."), &QPushButton::clicked, this, [this] { _trip_of_selected(); });
    connect(add_button("読み込む..."), &QPushButton::clicked, this, [this] { _import(); });
    connect(add_button("消す"), &QPushButton::clicked, this, [this] { _remove_selected(); });
    add_stretch();
    connect(add_button("閉じる"), &QPushButton::clicked, this, &QWidget::close);
}

void TrackListWindow::_fill() {
    const std::string keep = _selected_name();
    list_->clear();
    for (const tracks::Track& t : tracks_.tracks) {
        QTreeWidgetItem* item =
            add_row({t.visible ? "●" : "", qs(t.name), t.date.empty() ? "-" : qs(t.date),
                     qs(core::group_thousands(static_cast<std::int64_t>(t.count)))});
        item->setData(0, Qt::UserRole, qs(t.name));
        const QColor colour(t.color[0], t.color[1], t.color[2]);
        for (int c = 0; c < list_->columnCount(); ++c) item->setForeground(c, colour);
        if (!keep.empty() && t.name == keep) item->setSelected(true);
    }
}

std::string TrackListWindow::_selected_name() const {
    const auto items = list_->selectedItems();
    return items.isEmpty() ? std::string() : look::utf8(items.front()->data(0, Qt::UserRole).toString());
}

void TrackListWindow::_toggle_selected() {
    const std::string name = _selected_name();
    if (name.empty()) return;
    for (tracks::Track& t : tracks_.tracks)
        if (t.name == name) t.visible = !t.visible;
    tracks_.save_meta();
    _fill();
    emit changed();
}

void TrackListWindow::_move_to_selected() {
    const std::string name = _selected_name();
    if (name.empty()) return;
    for (const tracks::Track& t : tracks_.tracks)
        if (t.name == name) emit move_asked(t);
}

void TrackListWindow::_trip_of_selected() {
    const std::string name = _selected_name();
    if (name.empty()) return;
    for (const tracks::Track& t : tracks_.tracks)
        if (t.name == name) return emit trip_asked(t);
}

// The list shows what an opener that imports at once added; one that imports in the background
// refills it as the logs come in.
void TrackListWindow::_import() {
    emit import_asked();
    _fill();
}

void TrackListWindow::_remove_selected() {
    const std::string name = _selected_name();
    if (name.empty()) return;
    OwnedBy owned(dialogs_, this);  // the question sits over the list window
    if (!dialogs_.ask_yes_no("確認", fmt::format("「{}」を消すぬん。いいぬん？", name), Dialogs::Default::no)) return;
    tracks_.remove(name);
    _fill();
    emit changed();
}

}  // namespace pitamaru::ui
