// The trip window: one checkable row per station passed, the taken column kept in step with the
// records, and the times the log passed them.
#include "ui/trip_window.hpp"

#include <QDateTime>
#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include <cmath>
#include <unordered_set>

#include "look/style.hpp"
#include "look/text.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

using look::qs;

namespace {

enum Column { ORDER, NAME, PREF, TAKEN, TIME, LINES };

// GPX times (ISO 8601, mostly in UTC) and the usual CSV forms, which carry no zone and are read
// as the computer's own time.
QDateTime _parse_time(const std::string& text) {
    if (text.empty()) return {};
    const QString s = qs(text);
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    for (const char* form : {"yyyy/MM/dd HH:mm:ss", "yyyy/M/d H:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd HH:mm",
                             "yyyy/M/d H:mm", "yyyy-MM-dd HH:mm"}) {
        if (t.isValid()) break;
        t = QDateTime::fromString(s, form);
    }
    return t;
}

}  // namespace

std::vector<std::string> pass_times(const std::vector<map::PassedStation>& passed,
                                    const std::vector<std::string>& times) {
    std::vector<std::string> out(passed.size());
    for (size_t k = 0; k < passed.size(); ++k) {
        const map::PassedStation& p = passed[k];
        if (p.point >= times.size()) continue;
        QDateTime at = _parse_time(times[p.point]);
        if (!at.isValid()) continue;
        // Between two timed points, as far along in time as along the segment.
        if (p.t > 0 && p.point + 1 < times.size()) {
            const QDateTime next = _parse_time(times[p.point + 1]);
            if (next.isValid()) at = at.addMSecs(std::llround(static_cast<double>(at.msecsTo(next)) * p.t));
        }
        out[k] = look::utf8(at.toLocalTime().toString("M/d HH:mm"));
    }
    return out;
}

TripWindow::TripWindow(const store::Store& store, const std::string& log_name,
                       const std::vector<map::PassedStation>& passed, const std::vector<std::string>& times,
                       QWidget* parent)
    : ListWindow(parent, "trip_window", TRIP_TITLE, {720, 520}, "",
                 {{"順", 60, Qt::AlignRight}, {"駅名", 150}, {"都道府県", 80}, {"取得", 44, Qt::AlignHCenter},
                  {"通った時刻", 90}, {"路線", 200}},
                 false),
      store_(store),
      log_name_(log_name) {
    setWindowTitle(qs(fmt::format("{} - {}", TRIP_TITLE, log_name)));
    for (size_t k = 0; k < passed.size(); ++k) {
        const auto it = store_.by_id.find(passed[k].id);
        if (it == store_.by_id.end()) continue;
        const store::Station& s = *it->second;
        QTreeWidgetItem* item =
            add_row({QString::number(ids_.size() + 1), qs(s.name), qs(s.pref), "", k < times.size() ? qs(times[k]) : "",
                     qs(lines_column(s))},
                    s.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Untaken stations start checked: they are what the trip adds.
        item->setCheckState(ORDER, store_.visited.contains(s.id) ? Qt::Unchecked : Qt::Checked);
        ids_.push_back(s.id);
    }
    refresh_marks();
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        emit station_chosen(item->data(0, Qt::UserRole).toLongLong());
    });
    connect(list_, &QTreeWidget::itemChanged, this, [this] { _update_note(); });

    QPushButton* mark = add_button(TRIP_MARK);
    look::set_role(*mark, look::Role::accent);
    connect(mark, &QPushButton::clicked, this, [this] { _mark_checked(); });
    connect(add_button("すべてチェック"), &QPushButton::clicked, this, [this] { _check_all(true); });
    connect(add_button("チェックを外す"), &QPushButton::clicked, this, [this] { _check_all(false); });
    add_stretch();
    connect(add_button("閉じる"), &QPushButton::clicked, this, &QWidget::close);
}

void TripWindow::refresh_marks() {
    const QSignalBlocker quiet(list_);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        item->setText(TAKEN, store_.visited.contains(item->data(0, Qt::UserRole).toLongLong()) ? "●" : "");
    }
    _update_note();
}

void TripWindow::_check_all(bool checked) {
    {
        const QSignalBlocker quiet(list_);
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            list_->topLevelItem(i)->setCheckState(ORDER, checked ? Qt::Checked : Qt::Unchecked);
    }
    _update_note();
}

void TripWindow::_mark_checked() {
    // A station passed twice is taken once, when either of its rows is checked.
    std::vector<store::StationId> ids;
    std::unordered_set<store::StationId> seen;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        const store::StationId id = item->data(0, Qt::UserRole).toLongLong();
        if (item->checkState(ORDER) == Qt::Checked && !store_.visited.contains(id) && seen.insert(id).second)
            ids.push_back(id);
    }
    emit mark_asked(ids);
}

void TripWindow::_update_note() {
    // Stations, not rows: one passed twice counts once.
    std::unordered_set<store::StationId> all, untaken, checked;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        const store::StationId id = item->data(0, Qt::UserRole).toLongLong();
        all.insert(id);
        if (store_.visited.contains(id)) continue;
        untaken.insert(id);
        if (item->checkState(ORDER) == Qt::Checked) checked.insert(id);
    }
    set_note(qs(fmt::format("「{}」で通った {} 駅ぬん（まだ取得していないのは {} 駅、チェックは {} 駅）。\n"
                            "行をクリックすると、地図がその駅へ動くぬん。",
                            log_name_, all.size(), untaken.size(), checked.size())));
}

}  // namespace pitamaru::ui
