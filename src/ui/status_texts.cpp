// Status line, edition info, title, station info, bulk marking, migration and record database
// failure texts.
#include "ui/status_texts.hpp"

#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/app.hpp"
#include "core/number_format.hpp"
#include "core/paths.hpp"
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

bool is_sample_dataset(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    constexpr std::string_view folder = "/samples/dataset/";
    if (url.size() < scheme.size() + folder.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (lower(url[i]) != scheme[i]) return false;
    // A Windows path may come with either separator.
    std::string tail(url.substr(url.size() - folder.size()));
    std::replace(tail.begin(), tail.end(), '\\', '/');
    return tail == folder;
}

std::string window_title(const store::Store& store, bool sample) {
    std::string title = fmt::format("{} - {}", core::APP_NAME, store::edition_name(store.edition).value_or(""));
    if (sample) title += fmt::format(" - {}", SAMPLE_DATA);
    return title;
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

namespace {

// One cause as the player reads it: what happened, what to do, and whether the place to name is
// the data folder or the record file.
struct Told {
    std::string what;
    std::string todo;
    bool folder = false;
};

Told _told(store::Fault fault, const std::string& file) {
    const std::string name = file.empty() ? "" : "（" + file + "）";
    constexpr std::string_view AGAIN = "もう一度やってほしいぬん。";
    switch (fault) {
    case store::Fault::read_only:
        return {"データフォルダに書き込めないぬん（読み取り専用かもしれないぬん）。",
                "フォルダと" + (file.empty() ? std::string("記録のファイル") : file) +
                    "の読み取り専用を外すか権限を確かめてから、" + std::string(AGAIN) +
                    "フォルダごと書き込める場所へ移して、--data でそこを選んで起動し直すこともできるぬん。",
                true};
    case store::Fault::full:
        return {"ディスクがいっぱいで、記録を書き込めなかったぬん。",
                "データフォルダのあるディスクの空きを作ってから、" + std::string(AGAIN), true};
    case store::Fault::locked:
        return {"記録のファイル" + name + "を、ほかのプログラムが使っているぬん。",
                "同期ツール（OneDrive や Dropbox など）やウイルス対策ソフト、ファイルを開いているほかのプログラムを"
                "閉じてから、" + std::string(AGAIN)};
    case store::Fault::damaged:
        return {"記録のファイル" + name + "が壊れているみたいぬん。",
                "ぴたまるを閉じて、もう一度起動してほしいぬん。起動のときにファイルを調べて、バックアップに戻すか、"
                "読めるだけの記録を取り出すかを聞くぬん（壊れたファイルは消さずに残すぬん）。"};
    case store::Fault::moved:
        return {"記録のファイル" + name + "が、開いている間に動かされたか消されたぬん。",
                "ぴたまるを閉じて、ファイルを元の場所に戻してから起動し直してほしいぬん"
                "（無くなったときは、起動のときにバックアップから戻せるぬん）。"};
    case store::Fault::cannot_open:
        return {"記録のファイル" + name + "を開けなかったぬん（フォルダに書き込めないか、フォルダが無くなったのかもしれないぬん）。",
                "フォルダがあって書き込めるか（USBメモリやネットワークのドライブなら、つながっているか）を確かめてから、" +
                    std::string(AGAIN),
                true};
    case store::Fault::io:
        return {"記録のファイル" + name + "を読み書きできなかったぬん。",
                "ウイルス対策ソフトや同期ツールがファイルをつかんでいるか、USBメモリやネットワークのドライブが"
                "外れたのかもしれないぬん。確かめてから、" + std::string(AGAIN)};
    case store::Fault::memory:
        return {"メモリが足りなくて、記録データベースを使えなかったぬん。", "ほかのプログラムを閉じてから、" + std::string(AGAIN)};
    case store::Fault::none:
    case store::Fault::other:
        break;
    }
    return {"記録データベースでエラーが起きたぬん。",
            "もう一度やってみて、何度も出るならぴたまるを起動し直してほしいぬん。"};
}

}  // namespace

std::string store_error_text(const std::exception& e, std::string_view lead) {
    std::string text(lead);
    const auto line = [&text](std::string_view s) {
        if (!text.empty()) text += "\n";
        text += s;
    };
    const auto* failed = dynamic_cast<const store::StoreError*>(&e);
    if (!failed || failed->fault() == store::Fault::none) {
        line(e.what());
        return text;
    }
    const std::filesystem::path file = core::path_from_utf8(failed->file);
    const Told told = _told(failed->fault(), failed->file.empty() ? "" : core::path_to_utf8(file.filename()));
    line(told.what);
    line(told.todo);
    if (!failed->file.empty())
        line(told.folder ? "フォルダの場所: " + core::path_to_utf8(file.parent_path()) : "ファイルの場所: " + failed->file);
    line("詳しく: " + failed->detail);
    return text;
}

std::string change_failed(std::string_view what) {
    return fmt::format("「{}」はできなかったぬん。記録は前のままぬん。", what);
}

std::string settings_unsaved(std::string_view file, std::string_view detail) {
    return fmt::format("設定をファイルに書けなかったぬん。閉じるまでは今の設定のままぬん。\n"
                       "データフォルダに書き込めるか、空きがあるか確かめてほしいぬん。\n"
                       "ファイルの場所: {}\n詳しく: {}",
                       file, detail);
}

std::string views_unsaved(std::string_view file, std::string_view detail) {
    return fmt::format("記憶した範囲をファイルに書けなかったぬん。閉じるまではメニューにあるけれど、次の起動では前のままぬん。\n"
                       "データフォルダに書き込めるか、空きがあるか確かめてほしいぬん。\n"
                       "ファイルの場所: {}\n詳しく: {}",
                       file, detail);
}

std::string edition_failed(std::string_view to, std::string_view now) {
    return fmt::format("{}に切り替えられなかったぬん。{}の記録のままぬん。", store::edition_name(to).value_or(to),
                       store::edition_name(now).value_or(now));
}

}  // namespace pitamaru::ui
