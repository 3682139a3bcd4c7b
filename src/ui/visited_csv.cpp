// Reading the user's list of taken stations, matching it by name keys, and writing the list out.
#include "ui/visited_csv.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/csv.hpp"
#include "core/name_key.hpp"
#include "core/number_format.hpp"
#include "core/text.hpp"

namespace pitamaru::ui {

namespace {

constexpr size_t SAME_PREF_SHOWN = 12;
constexpr size_t AMBIGUOUS_SHOWN = 15;
constexpr size_t MISSING_SHOWN = 20;

template <size_t N>
bool _is_one_of(std::string_view word, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}  // namespace

std::vector<VisitedRow> visited_rows(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::string_view line : core::split_lines(text))
        if (!core::strip_ws(line).empty()) lines.push_back(line);
    const std::vector<core::CsvRecord> records = core::read_csv_lines(lines);
    if (records.empty()) return {};

    // A first record naming a station column is a header; one with prefecture words only is data.
    size_t name_col = 0;
    std::optional<size_t> pref_col;
    bool header = false;
    const core::CsvRecord& first = records.front();
    for (size_t i = 0; i < first.size(); ++i) {
        const std::string_view word = core::strip_ws(first[i]);
        if (_is_one_of(word, NAME_HEADERS)) {
            header = true;
            name_col = i;  // the last such column wins
        }
        if (_is_one_of(word, PREF_HEADERS)) pref_col = i;
    }
    if (!header) pref_col.reset();

    std::vector<VisitedRow> rows;
    for (size_t r = header ? 1 : 0; r < records.size(); ++r) {
        const core::CsvRecord& rec = records[r];
        if (rec.size() <= name_col) continue;
        const std::string_view name = core::strip_ws(rec[name_col]);
        if (name.empty()) continue;
        std::string_view pref;
        if (pref_col && *pref_col < rec.size()) pref = core::strip_ws(rec[*pref_col]);
        rows.emplace_back(std::string(name), std::string(pref));
    }
    return rows;
}

std::optional<std::vector<VisitedRow>> parse_visited_rows(std::string_view bytes) {
    const std::optional<std::string> text = core::decode_text(bytes);
    if (!text) return std::nullopt;
    return visited_rows(*text);
}

NameIndex name_index(const std::vector<store::Station>& stations) {
    NameIndex index;
    index.reserve(stations.size() * 2);
    for (const store::Station& s : stations)
        for (const std::string& key : core::match_keys(s.name, s.kana)) index[key].push_back(&s);
    return index;
}

RowMatches match_rows(const std::vector<VisitedRow>& rows, const NameIndex& index) {
    RowMatches m;
    std::vector<const store::Station*> candidates;
    for (const VisitedRow& row : rows) {
        const auto& [name, pref] = row;
        const std::string key = core::match_key(name);
        if (key.empty()) continue;
        candidates.clear();
        if (auto it = index.find(key); it != index.end()) candidates = it->second;
        if (!pref.empty()) {
            std::vector<const store::Station*> in_pref;
            for (const store::Station* s : candidates)
                if (s->pref == pref) in_pref.push_back(s);
            // A prefecture that matches none of them (misspelt, say) is ignored.
            if (!in_pref.empty()) candidates = std::move(in_pref);
        }

        if (candidates.empty()) {
            m.missing.push_back(name);
        } else if (candidates.size() == 1) {
            m.hits.push_back(candidates.front()->id);
        } else {
            std::vector<std::string> prefs;
            for (const store::Station* s : candidates) prefs.push_back(s->pref);
            std::sort(prefs.begin(), prefs.end());  // bytes of UTF-8 sort by code point
            prefs.erase(std::unique(prefs.begin(), prefs.end()), prefs.end());
            if (prefs.size() == 1) {
                for (const store::Station* s : candidates) m.hits.push_back(s->id);
                m.same_pref.push_back(fmt::format("{}({}件)", name, candidates.size()));
            } else {
                m.ambiguous.push_back({name, std::move(prefs)});
            }
        }
    }
    return m;
}

std::string import_title(std::string_view edition_label) {
    return fmt::format("取得済み駅のCSV/テキストを選ぶ（{}に取り込むぬん）", edition_label);
}

std::string import_report(std::string_view edition_label, std::size_t rows, const RowMatches& m, int new_count) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("【{}】に取り込んだぬん", edition_label));
    lines.push_back(fmt::format("読み込み {} 行", rows));
    lines.push_back(fmt::format("取得済みにした: {} 駅 (うち新規 {} 駅)", m.hits.size(), new_count));
    if (!m.same_pref.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("同じ県内に同名の駅があったので、まとめて塗った {} 件:", m.same_pref.size()));
        lines.push_back("  " + core::joined_first(m.same_pref, SAME_PREF_SHOWN, "、"));
    }
    if (!m.ambiguous.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("同名の駅が複数あって決められなかった {} 件:", m.ambiguous.size()));
        for (size_t i = 0; i < m.ambiguous.size() && i < AMBIGUOUS_SHOWN; ++i)
            lines.push_back(fmt::format("  {} -> {}", m.ambiguous[i].name, fmt::join(m.ambiguous[i].prefs, "/")));
        if (m.ambiguous.size() > AMBIGUOUS_SHOWN)
            lines.push_back(fmt::format("  ...ほか {} 件", m.ambiguous.size() - AMBIGUOUS_SHOWN));
        lines.emplace_back("CSVに「都道府県」列を足すと自動で判別できるぬん。");
    }
    if (!m.missing.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("見つからなかった {} 件:", m.missing.size()));
        lines.push_back("  " + core::joined_first(m.missing, MISSING_SHOWN, "、"));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::vector<const store::Station*> taken_stations(const std::vector<store::Station>& stations,
                                                  const std::unordered_set<store::StationId>& visited) {
    std::vector<const store::Station*> out;
    for (const store::Station& s : stations)
        if (visited.contains(s.id)) out.push_back(&s);
    return out;
}

std::string visited_csv(const std::vector<const store::Station*>& stations) {
    std::string out(core::UTF8_BOM);
    out += core::csv_record({"駅名", "都道府県", "路線", "緯度", "経度"});
    for (const store::Station* s : stations)
        out += core::csv_record({s->name, s->pref, fmt::format("{}", fmt::join(s->lines, "/")),
                                 core::shortest(s->lat), core::shortest(s->lon)});
    return out;
}

std::string export_title(std::string_view edition_label) {
    return fmt::format("取得済み駅の書き出し先（{}）", edition_label);
}

std::string export_name(std::string_view edition_key) { return fmt::format("kotorail_visited_{}.csv", edition_key); }

std::string export_done(std::size_t n, std::string_view path) {
    return fmt::format("{} 駅を書き出したぬん。\n{}", n, path);
}

}  // namespace pitamaru::ui
