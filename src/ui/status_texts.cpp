// Status line, edition info, title, station info, bulk marking and migration texts.
#include "ui/status_texts.hpp"

#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <vector>

#include "core/app.hpp"
#include "core/number_format.hpp"
#include "core/text.hpp"
#include "ui/station_filter.hpp"

namespace pitamaru::ui {

std::string_view mark_word(bool flag) { return flag ? "取得済み" : "未取得"; }

std::string national_count(const store::Store& store) {
    // Signed: visit rows may outlive their stations, so the taken count can exceed the total.
    const auto tot = static_cast<std::int64_t>(store.stations.size());
    const auto vis = static_cast<std::int64_t>(store.visited.size());
    const double pct = tot ? 100.0 * static_cast<double>(vis) / static_cast<double>(tot) : 0.0;
    return fmt::format("全国 {} / {} 駅 ({}%)", vis, tot, core::fixed(pct, 2));
}

std::string status_line(const store::Store& store, std::string_view pref_choice) {
    const auto left = static_cast<std::int64_t>(store.stations.size()) - static_cast<std::int64_t>(store.visited.size());
    std::string line = fmt::format("[{}]  {}   のこり {} 駅", store::edition_name(store.edition).value_or("?"),
                                   national_count(store), left);
    if (pref_choice != ALL) {
        std::int64_t tt = 0;
        std::int64_t vv = 0;
        for (const store::PrefCount& c : store.pref_stats())
            if (c.pref == pref_choice) {
                tt = c.stations;
                vv = c.taken;
            }
        const double ppct = tt ? 100.0 * static_cast<double>(vv) / static_cast<double>(tt) : 0.0;
        line += fmt::format("      {} {} / {} 駅 ({}%)   のこり {} 駅", pref_choice, vv, tt,
                            core::fixed(ppct, 1), tt - vv);
    }
    return line;
}

std::string edition_info(store::Store& store) { return edition_info(store.edition_counts()); }

std::string edition_info(const std::vector<std::pair<std::string, std::int64_t>>& counts) {
    std::string out;
    for (const store::Edition& e : store::EDITIONS) {
        std::int64_t n = 0;
        for (const auto& [key, count] : counts)
            if (key == e.key) n = count;
        if (!out.empty()) out += "  ";
        out += fmt::format("{} {}", e.label, core::group_thousands(n));
    }
    return out;
}

std::string picture_caption(const store::Store& store, std::chrono::year_month_day date) {
    return fmt::format("{}  {}  {}年{}月{}日", store::edition_name(store.edition).value_or("?"), national_count(store),
                       static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::string picture_name(std::string_view edition_key, std::chrono::year_month_day date) {
    return fmt::format("pitamaru_{}_{:04}-{:02}-{:02}.png", edition_key, static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::string picture_filters(int w, int h) {
    return fmt::format("PNG 画面と同じ大きさ {}×{} (*.png);;PNG 2倍の大きさ {}×{} (*.png)", w, h, 2 * w, 2 * h);
}

std::string picture_saved(int w, int h, std::string_view path) {
    return fmt::format("地図を画像にしたぬん（{}×{}）: {}", w, h, path);
}

std::string window_title(const store::Store& store) {
    return fmt::format("{} - {}", core::APP_NAME, store::edition_name(store.edition).value_or(""));
}

std::string lines_text(const store::Station& station) {
    std::string lines;
    for (const std::string& l : station.lines) {
        if (!lines.empty()) lines += '/';
        lines += l;
    }
    return lines.empty() ? "路線不明" : lines;
}

std::string lines_column(const store::Station& station) {
    return station.closed ? "廃駅 / " + lines_text(station) : lines_text(station);
}

std::string station_info(const store::Station& station, bool taken) {
    const std::string head = station.kana.empty() ? station.name : fmt::format("{}({})", station.name, station.kana);
    const std::string lines = lines_text(station);
    const std::string mark = fmt::format("{}{}", station.closed ? "廃駅 / " : "", mark_word(taken));
    return fmt::format("{} [{}] {} {} - {}", head, attr_entry(station.attr).value_or("-"), station.pref, lines, mark);
}

std::vector<std::string> names_told_apart(const std::vector<const store::Station*>& stations) {
    std::unordered_map<std::string_view, int> seen;
    for (const store::Station* s : stations) ++seen[s->name];
    std::vector<std::string> out;
    out.reserve(stations.size());
    for (const store::Station* s : stations)
        out.push_back(seen[s->name] > 1 && !s->pref.empty() ? s->name + "（" + s->pref + "）" : s->name);
    return out;
}

std::string bulk_question(std::size_t n, bool flag) {
    return fmt::format("{} 駅をまとめて{}にするぬん。いいぬん？", core::group_thousands(static_cast<std::int64_t>(n)),
                       mark_word(flag));
}

std::string bulk_done(std::size_t changed, bool flag) {
    return fmt::format("{} 駅を{}にしたぬん", core::group_thousands(static_cast<std::int64_t>(changed)), mark_word(flag));
}

std::string areas_loaded(std::size_t n) { return fmt::format("領域を読み込んだぬん（{} 駅ぶん）", n); }

std::string migration_text(const store::MigrationReport& report, std::string_view backup) {
    std::vector<std::string> lines = {
        "駅データを国土数値情報(国土交通省)のものに入れ替えたぬん。",
        "",
        fmt::format("取得済みの記録: {} 件 -> {} 件に引き継いだぬん。", report.before, report.after),
    };
    if (!report.kept_extra.empty()) {
        lines.push_back("");
        lines.push_back(fmt::format("新しい駅データに無かった {} 駅は、記録を消さないよう", report.kept_extra.size()));
        lines.push_back("そのまま残してあるぬん(BRTに変わった区間・廃駅など):");
        lines.push_back("  " + core::joined_first(report.kept_extra, 20, "、"));
    }
    lines.push_back("");
    lines.push_back(fmt::format("念のため {} にバックアップを取ってあるぬん。", backup));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace pitamaru::ui
