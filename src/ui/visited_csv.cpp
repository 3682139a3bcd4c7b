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
constexpr size_t UNCLOSED_SHOWN = 10;

template <size_t N>
bool _is_one_of(std::string_view word, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

}  // namespace

namespace {

// The name and prefecture columns of a list, found in its first record, and the two cells of
// each record that a row needs; every other cell is looked at and let go.
class ListReader {
public:
    explicit ListReader(std::vector<VisitedRow>& rows) : rows_(rows) {}

    void field(size_t column, std::string_view text) {
        if (records_ == 0) _header_cell(column, core::strip_ws(text));
        if (column == name_col_) name_.assign(text);
        if (pref_col_ && column == *pref_col_) pref_.assign(text);
    }

    void end(size_t fields) {
        // A first record naming a station column is a header; one with prefecture words only is data.
        if (records_++ == 0 && header_name_) {
            name_col_ = *header_name_;
            pref_col_ = header_pref_;
            return;
        }
        if (fields <= name_col_) return;
        const std::string_view name = core::strip_ws(name_);
        if (name.empty()) return;
        std::string_view pref;
        if (pref_col_ && *pref_col_ < fields) pref = core::strip_ws(pref_);
        if (rows_.size() == VISITED_LIST_MAX_ROWS)
            throw VisitedListError(fmt::format(
                "行が多すぎるぬん（{} 行を超えているぬん）。取得済み駅のリストなら駅の数ほどの行のはずなので、"
                "選んだファイルが合っているか確かめてほしいぬん。",
                core::group_thousands(static_cast<std::int64_t>(VISITED_LIST_MAX_ROWS))));
        rows_.emplace_back(std::string(name), std::string(pref));
    }

private:
    void _header_cell(size_t i, std::string_view word) {
        if (_is_one_of(word, NAME_HEADERS)) header_name_ = i;  // the last such column wins
        if (_is_one_of(word, PREF_HEADERS)) header_pref_ = i;
    }

    std::vector<VisitedRow>& rows_;
    size_t records_ = 0;
    std::optional<size_t> header_name_, header_pref_;
    // Without a header the name is the first field and there is no prefecture.
    size_t name_col_ = 0;
    std::optional<size_t> pref_col_;
    std::string name_, pref_;
};

}  // namespace

VisitedList read_visited_list(std::string_view text) {
    VisitedList list;
    ListReader reader(list.rows);
    const core::CsvFields fields{
        [&](size_t column, std::string_view cell) { reader.field(column, cell); },
        [&](size_t n, size_t) { reader.end(n); },
    };
    list.unclosed = core::read_csv_fields(text, fields, true).unclosed;
    return list;
}

std::vector<VisitedRow> visited_rows(std::string_view text) { return read_visited_list(text).rows; }

std::optional<VisitedList> parse_visited_list(std::string_view bytes) {
    std::string decoded;
    const std::optional<std::string_view> text = core::decode_text_view(bytes, decoded);
    if (!text) return std::nullopt;
    return read_visited_list(*text);
}

std::optional<std::vector<VisitedRow>> parse_visited_rows(std::string_view bytes) {
    auto list = parse_visited_list(bytes);
    if (!list) return std::nullopt;
    return std::move(list->rows);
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
                m.same_pref.push_back(fmt::format("{}({}件)", name,
                                                  core::group_thousands(static_cast<std::int64_t>(candidates.size()))));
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

std::size_t new_stations(const RowMatches& matches, const std::unordered_set<store::StationId>& taken) {
    std::unordered_set<store::StationId> fresh;
    for (store::StationId id : matches.hits)
        if (!taken.contains(id)) fresh.insert(id);
    return fresh.size();
}

std::string import_report(std::string_view edition_label, std::size_t rows, const RowMatches& m, int new_count,
                          const std::vector<std::size_t>& unclosed) {
    const auto n = [](std::size_t v) { return core::group_thousands(static_cast<std::int64_t>(v)); };
    std::vector<std::string> lines;
    lines.push_back(fmt::format("【{}】に取り込んだぬん", edition_label));
    lines.push_back(fmt::format("読み込み {} 行", n(rows)));
    lines.push_back(fmt::format("取得済みにした: {} 駅 (うち新規 {} 駅)", n(m.hits.size()), core::group_thousands(new_count)));
    if (!unclosed.empty()) {
        std::vector<std::string> at;
        for (std::size_t line : unclosed) at.push_back(n(line) + " 行目");
        lines.emplace_back();
        lines.push_back(fmt::format("「\"」が閉じていない行があった {} 件（その行の終わりまでを読んだぬん）:", n(unclosed.size())));
        lines.push_back("  " + core::joined_first(at, UNCLOSED_SHOWN, "、"));
    }
    if (!m.same_pref.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("同じ県内に同名の駅があったので、まとめて塗った {} 件:", n(m.same_pref.size())));
        lines.push_back("  " + core::joined_first(m.same_pref, SAME_PREF_SHOWN, "、"));
    }
    if (!m.ambiguous.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("同名の駅が複数あって決められなかった {} 件:", n(m.ambiguous.size())));
        for (size_t i = 0; i < m.ambiguous.size() && i < AMBIGUOUS_SHOWN; ++i)
            lines.push_back(fmt::format("  {} -> {}", m.ambiguous[i].name, fmt::join(m.ambiguous[i].prefs, "/")));
        if (m.ambiguous.size() > AMBIGUOUS_SHOWN)
            lines.push_back(fmt::format("  ...ほか {} 件", n(m.ambiguous.size() - AMBIGUOUS_SHOWN)));
        lines.emplace_back("CSVに「都道府県」列を足すと自動で判別できるぬん。");
    }
    if (!m.missing.empty()) {
        lines.emplace_back();
        lines.push_back(fmt::format("見つからなかった {} 件:", n(m.missing.size())));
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
    return fmt::format("{} 駅を書き出したぬん。\n{}", core::group_thousands(static_cast<std::int64_t>(n)), path);
}

}  // namespace pitamaru::ui
