// The nearby list: made from the whole station table each time, which takes well under a
// millisecond.
#include "ui/nearby_window.hpp"

#include <QPushButton>
#include <QTreeWidget>

#include <fmt/format.h>

#include "look/text.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

using look::qs;

// Shows the result of a nearest-station query as rows and reports a double-click on one as a
// signal. The constructor sets up the frame and then calls refresh, which does all the filling and
// can be called again at will. The store is held by reference and must outlive the window.
NearbyWindow::NearbyWindow(const store::Store& store, store::StationId from, QWidget* parent)
    : ListWindow(parent, "nearby_window", NEARBY_TITLE, {600, 520}, "",
                 {{"順", 36, Qt::AlignRight}, {"駅名", 150}, {"都道府県", 80}, {"距離", 80, Qt::AlignRight},
                  {"路線", 200}},
                 false),
      store_(store),
      from_(from) {
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        emit station_chosen(item->data(0, Qt::UserRole).toLongLong());
    });
    // Comes before the button, which is thereby pushed to the right edge.
    add_stretch();
    connect(add_button("閉じる"), &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

void NearbyWindow::refresh() {
    const auto it = store_.by_id.find(from_);
    if (it == store_.by_id.end()) {
        // The window deletes itself on closing, so nothing more is done with it here.
        close();
        return;
    }
    const store::Station& from = *it->second;
    // Taken stations are looked up during the query, so a change of records alone needs no new
    // index.
    if (!index_ || !index_->fits(store_)) index_.emplace(store_);
    const std::vector<NearbyStation> near = index_->nearest_untaken(store_, from);
    setWindowTitle(qs(fmt::format("{} - {}", NEARBY_TITLE, from.name)));
    const std::string_view edition = store::edition_name(store_.edition).value_or("?");
    set_note(qs(near.empty() ? fmt::format("{}では、もう取得していない駅は無いぬん。ぜんぶ取ったぬん！", edition)
                             : fmt::format("{}（{}）の近くで、{}でまだ取得していない駅ぬん。\n"
                                           "ダブルクリックすると、地図がその駅へ動くぬん。",
                                           from.name, from.pref, edition)));
    // Removes the rows but leaves the headings and their alignment, which add_row reads.
    list_->clear();
    int order = 0;
    for (const NearbyStation& n : near) {
        const store::Station& s = *n.station;
        add_row({QString::number(++order), qs(s.name), qs(s.pref), qs(fmt::format("{:.2f} km", n.km)),
                 qs(lines_column(s))},
                s.id);
    }
}

}  // namespace pitamaru::ui
