// The excluded stations' window: the entries of the exclusion list sorted by prefecture and name,
// and putting the chosen ones back.
#include "ui/excluded_window.hpp"

#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "core/app.hpp"
#include "core/text.hpp"
#include "look/text.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

using look::qs;

// A member of an exclusion entry as text; empty when absent or not text (older or hand-edited files).
std::string _text(const core::Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "路線": the line of every route that names one, in route order, repeats included.
std::string _entry_lines(const core::Json& entry) {
    std::vector<std::string> lines;
    if (const auto it = entry.find("routes"); it != entry.end() && it->is_array())
        for (const auto& route : *it)
            if (route.is_array() && route.size() > 1 && route[1].is_string() && !route[1].get<std::string>().empty())
                lines.push_back(route[1].get<std::string>());
    return lines.empty() ? "-" : core::joined_first(lines, lines.size(), "/");
}

// Taken in any edition when it was set aside (older files hold true).
bool _entry_taken(const core::Json& entry) {
    const auto it = entry.find("visited");
    if (it == entry.end()) return false;
    return it->is_array() ? !it->empty() : it->is_boolean() && it->get<bool>();
}

std::optional<store::StationId> _entry_id(const core::Json& entry) {
    const auto it = entry.find("id");
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<store::StationId>();
}

}  // namespace

ExcludedWindow::ExcludedWindow(store::Store& store, Dialogs& dialogs, QWidget* parent)
    : ListWindow(parent, "excluded_window", EXCLUDED_TITLE.data(), {620, 560},
                 "除外した駅ぬん。data/excluded_stations.json に退避してあるぬん。\n"
                 "駅マスタを作り直しても、ここに載っている駅は除外されたままぬん。",
                 {{"駅名", 150}, {"都道府県", 80}, {"路線", 120}, {"取得済み", 62, Qt::AlignHCenter}, {"除外した日時", 130}},
                 true),
      store_(store),
      dialogs_(dialogs) {
    _fill();
    connect(add_button("選んだ駅を戻す"), &QPushButton::clicked, this, [this] { _restore_selected(); });
    add_stretch();
    connect(add_button("閉じる"), &QPushButton::clicked, this, &QWidget::close);
}

void ExcludedWindow::_fill() {
    list_->clear();
    std::vector<const core::Json*> entries;
    for (const auto& e : store_.excluded.entries) entries.push_back(&e);
    // By the texts' code points (UTF-8 byte order), not by PREF_ORDER.
    std::stable_sort(entries.begin(), entries.end(), [](const core::Json* a, const core::Json* b) {
        return std::pair(_text(*a, "pref"), _text(*a, "name")) < std::pair(_text(*b, "pref"), _text(*b, "name"));
    });
    for (const core::Json* e : entries)
        add_row({qs(_text(*e, "name")), qs(_text(*e, "pref")), qs(_entry_lines(*e)), _entry_taken(*e) ? "●" : "",
                 qs(_text(*e, "excluded_at"))},
                _entry_id(*e));
}

void ExcludedWindow::_restore_selected() {
    const auto ids = selected_ids();
    if (ids.empty()) return;
    int count = 0;
    try {
        count = store_.restore_excluded(ids);
    } catch (const std::exception& e) {
        dialogs_.error(std::string(core::APP_NAME), store_error_text(e));
        return;
    }
    _fill();
    emit restored(count);
}

}  // namespace pitamaru::ui
