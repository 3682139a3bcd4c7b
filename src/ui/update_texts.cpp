// Texts of the update window and of the hint line after an update.
#include "ui/update_texts.hpp"

#include <fmt/format.h>

#include <unordered_map>

#include "core/number_format.hpp"
#include "core/text.hpp"

namespace pitamaru::ui {

namespace {

std::string _joined(const std::vector<std::string>& items, std::string_view none = "なし") {
    return items.empty() ? std::string(none) : fmt::format("{}", fmt::join(items, "・"));
}

std::string _place(const store::Place& p) { return fmt::format("{}({})", p.name, p.pref); }

// How the station itself changes, for a row whose records stay on it.
std::string _station_change(const store::StationChange& c) {
    switch (c.kind) {
        case store::Change::renamed: return fmt::format("駅名は「{}」に", c.name);
        case store::Change::moved: return metres_text(c.metres) + " 動く";
        case store::Change::closed: return "廃駅になる";
        case store::Change::reopened: return "廃駅でなくなる";
        case store::Change::lines: return "路線が変わる";
        case store::Change::added:
        case store::Change::gone: break;
    }
    return {};
}

}  // namespace

std::string_view change_label(store::Change kind) {
    switch (kind) {
        case store::Change::added: return "新しい駅";
        case store::Change::gone: return "なくなる駅";
        case store::Change::renamed: return "駅名が変わる";
        case store::Change::moved: return "100 m より動く";
        case store::Change::closed: return "廃駅になる";
        case store::Change::reopened: return "廃駅でなくなる";
        case store::Change::lines: return "路線が変わる";
    }
    return {};
}

std::string metres_text(double metres) {
    if (metres < 999.5) return fmt::format("{:.0f} m", metres);
    return fmt::format("{:.1f} km", metres / 1000.0);
}

std::string change_detail(const store::StationChange& c) {
    switch (c.kind) {
        case store::Change::renamed: return fmt::format("もとは「{}」", c.old_name);
        case store::Change::moved: return metres_text(c.metres);
        case store::Change::lines: return _joined(c.old_lines) + " → " + _joined(c.lines);
        default: return {};
    }
}

std::string change_counts(const store::MasterChanges& changes) {
    std::vector<std::string> kinds;
    for (std::size_t k = 0; k < store::CHANGE_KINDS; ++k)
        kinds.push_back(fmt::format("{} {}", change_label(static_cast<store::Change>(k)),
                                    core::group_thousands(changes.counts[k])));
    return fmt::format("駅の数 {} → {}　　{}", core::group_thousands(changes.stations_before),
                       core::group_thousands(changes.stations_after), fmt::join(kinds, "・"));
}

std::string fate_text(const store::RecordFate& fate) {
    switch (fate.fate) {
        case store::Fate::stays: return "記録はそのまま";
        case store::Fate::moves: {
            std::vector<std::string> to;
            for (const store::Place& p : fate.to) to.push_back(_place(p));
            return fmt::format("記録は {} へ移る", fmt::join(to, "、"));
        }
        case store::Fate::kept: return "駅データに無い駅として記録ごと残る";
        case store::Fate::excluded: return "除外リストへ記録ごと移る（あとで戻せる）";
    }
    return {};
}

std::string editions_text(const std::vector<std::string>& editions) {
    std::vector<std::string> names;
    for (const std::string& key : editions) names.emplace_back(store::edition_name(key).value_or(key));
    return _joined(names, "");
}

std::vector<AffectedRecord> affected_records(const store::MasterOutcome& outcome, const store::MasterChanges& changes) {
    std::unordered_map<store::StationId, std::vector<const store::StationChange*>> by_id;
    for (const store::StationChange& c : changes.changes)
        if (c.kind != store::Change::added && c.kind != store::Change::gone) by_id[c.id].push_back(&c);
    std::vector<AffectedRecord> out;
    for (const store::RecordFate& f : outcome.fates) {
        if (f.fate != store::Fate::stays) {
            out.push_back({&f, fate_text(f)});
            continue;
        }
        auto it = by_id.find(f.station.id);
        if (it == by_id.end()) continue;
        std::vector<std::string> parts;
        for (const store::StationChange* c : it->second) parts.push_back(_station_change(*c));
        out.push_back({&f, fmt::format("{}（{}）", fate_text(f), fmt::join(parts, "・"))});
    }
    return out;
}

std::string update_done_text(const store::MasterOutcome& outcome, int stations) {
    const std::string count = core::group_thousands(stations);
    if (outcome.migration) return fmt::format("駅データを新しくしたぬん（{} 駅）。記録は駅名で引き継いだぬん", count);
    return fmt::format("駅データを新しくしたぬん（{} 駅）", count);
}

}  // namespace pitamaru::ui
