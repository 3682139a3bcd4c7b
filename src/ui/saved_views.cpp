// The saved views, and keeping settings.json or views.json aside when it does not read.
#include "ui/saved_views.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/number_format.hpp"
#include "core/settings.hpp"
#include "core/world.hpp"

namespace pitamaru::ui {

namespace fs = std::filesystem;

namespace {

// A view as the program wrote it.
bool _readable_view(const core::Json& v) {
    if (!v.is_object()) return false;
    auto has = [&](const char* key, auto is) {
        auto it = v.find(key);
        return it != v.end() && (it.value().*is)();
    };
    auto absent_or_text = [&](const char* key) {
        auto it = v.find(key);
        return it == v.end() || it->is_string();
    };
    return has("name", &core::Json::is_string) && has("lat", &core::Json::is_number) &&
           has("lon", &core::Json::is_number) && has("zoom", &core::Json::is_number) &&
           absent_or_text("win") && absent_or_text("canvas");
}

// A readable view whose place and zoom are finite numbers: one the window can show.
bool _usable_view(const core::Json& v) {
    return _readable_view(v) && core::json_number(v["lat"]) && core::json_number(v["lon"]) &&
           core::json_number(v["zoom"]);
}

// A usable view with its place and zoom brought onto the map.
core::Json _shown_view(core::Json v, double min_zoom, double max_zoom) {
    const double lat = *core::json_number(v["lat"]), lon = *core::json_number(v["lon"]);
    const double zoom = *core::json_number(v["zoom"]);
    const auto [on_lat, on_lon] = core::onto_world(lat, lon);
    const double on_zoom = std::clamp(zoom, min_zoom, max_zoom);
    // Only what moved is replaced: a whole number stays written as it was.
    if (on_lat != lat) v["lat"] = on_lat;
    if (on_lon != lon) v["lon"] = on_lon;
    if (on_zoom != zoom) v["zoom"] = on_zoom;
    return v;
}

// Every view but the one of that name.
core::Json _others(const core::Json& views, const std::string& name) {
    core::Json kept = core::Json::array();
    for (const auto& v : views)
        if (v["name"].get<std::string>() != name) kept.push_back(v);
    return kept;
}

// One of the window's files as it was found: its document (discarded when it did not read), and
// why it is not read whole, in the player's words and the library's.
struct Found {
    bool there = false;
    core::Json doc;
    std::string why;
    std::string detail;
};

Found _find(const fs::path& file) {
    Found f;
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return f;
    f.there = true;
    std::string bytes;
    try {
        bytes = core::read_file(file);
    } catch (const core::FileError& e) {
        f.doc = core::Json(core::Json::value_t::discarded);
        f.why = "が開けなかった";
        f.detail = e.what();
        return f;
    }
    f.doc = core::parse_json(bytes, &f.detail);
    if (f.doc.is_discarded()) f.why = "が壊れていて読めなかった";
    return f;
}

// views.json as found, and the views in it the window can show; `why` is set when it is there
// and holds anything else (an object without the list only when it holds nothing else).
struct FoundViews {
    Found file;
    core::Json views = core::Json::array();
    size_t left_out = 0;
};

FoundViews _find_views(const core::Paths& paths) {
    FoundViews v{_find(paths.VIEWS_JSON)};
    core::Json& doc = v.file.doc;
    if (!v.file.there || !v.file.why.empty()) return v;
    const auto list = doc.is_object() ? doc.find("views") : doc.end();
    if (!doc.is_object() || (list == doc.end() ? !doc.empty() : !list->is_array())) {
        v.file.why = "の中身の形が違っていた";
        return v;
    }
    if (list == doc.end()) return v;
    for (auto& view : *list) {
        if (_usable_view(view))
            v.views.push_back(std::move(view));
        else
            ++v.left_out;
    }
    if (v.left_out)
        v.file.why = fmt::format("に、読めない範囲が {} 件あった", core::group_thousands(static_cast<std::int64_t>(v.left_out)));
    return v;
}

// Why settings.json did not read, in the player's words.
std::string _why(core::Settings::Unread why) {
    switch (why) {
        case core::Settings::Unread::cannot_open: return "が開けなかった";
        case core::Settings::Unread::not_json: return "が壊れていて読めなかった";
        case core::Settings::Unread::not_object: break;
    }
    return "の中身の形が違っていた";
}

// The player's notice of one file of the window's that did not read whole: `what` names the file,
// `kept_words` say what the window starts with when the file was kept aside, `unkept_words` what
// is lost when it could not be.
std::string _notice(const fs::path& file, std::string_view what, const std::string& why,
                    const std::optional<fs::path>& kept, std::string_view kept_words, std::string_view unkept_words,
                    const std::string& detail) {
    std::string text = fmt::format("{}（{}）{}ぬん。\n", what, core::path_to_utf8(file.filename()), why);
    if (kept)
        text += fmt::format("元のファイルは {} として同じフォルダに残したぬん。\n\n{}", core::path_to_utf8(kept->filename()),
                            kept_words);
    else
        text += fmt::format("元のファイルを別の名前で残せなかったので、このファイルには書き込まないぬん（{}）。\n"
                            "データフォルダに書き込めるか確かめて、もう一度起動してほしいぬん。",
                            unkept_words);
    if (!detail.empty()) text += "\n詳しく: " + detail;
    return text;
}

}  // namespace

std::vector<std::string> keep_unreadable_aside(const core::Paths& paths) {
    std::vector<std::string> notices;
    if (const auto s = core::Settings::keep_unreadable_aside(paths)) {
        notices.push_back(_notice(s->file, "設定のファイル", _why(s->why), s->kept,
                                  "設定（ウィンドウの大きさ、データセットのアドレスなど）は最初の状態に戻したぬん。"
                                  "駅の記録はひとつも消えていないぬん。\n"
                                  "前の設定は、残したファイルを見ながら設定し直してほしいぬん。",
                                  "今回変えた設定は次の起動に残らないぬん", s->detail));
    }
    if (FoundViews v = _find_views(paths); !v.file.why.empty()) {
        std::string failure;
        const auto kept = core::keep_aside_replaced(paths.VIEWS_JSON, core::dump_json(core::Json{{"views", v.views}}), failure);
        const std::string rest =
            v.views.empty() ? std::string("記憶した範囲は空から始めるぬん。駅の記録はひとつも消えていないぬん。")
                            : fmt::format("読めた {} 件はそのまま使えるぬん。読めなかった範囲は、地図をそこに合わせて"
                                          "「いまの範囲を記憶...」で記憶し直してほしいぬん。",
                                          core::group_thousands(static_cast<std::int64_t>(v.views.size())));
        notices.push_back(_notice(paths.VIEWS_JSON, "記憶した範囲のファイル", v.file.why, kept, rest,
                                  "今回記憶した範囲は次の起動に残らないぬん", kept ? v.file.detail : failure));
    }
    return notices;
}

core::Json read_views(const core::Paths& paths, double min_zoom, double max_zoom) {
    FoundViews found = _find_views(paths);
    core::Json out = core::Json::array();
    for (auto& v : found.views) out.push_back(_shown_view(std::move(v), min_zoom, max_zoom));
    return out;
}

bool write_views(const core::Paths& paths, const core::Json& views) {
    if (!_find_views(paths).file.why.empty()) return false;
    core::Json doc = core::Json::object();
    doc["views"] = views;
    core::save_json(paths.VIEWS_JSON, doc);
    return true;
}

std::string view_name(const core::Json& view) { return view["name"].get<std::string>(); }

std::string view_window(const core::Json& view) {
    auto it = view.find("win");
    return it != view.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string view_label(const core::Json& view) {
    return fmt::format("{}   ({:.2f}, {:.2f}  z{:.1f}  {})", view_name(view), view["lat"].get<double>(),
                       view["lon"].get<double>(), view["zoom"].get<double>(), view_window(view));
}

core::Json with_view(const core::Json& views, const core::Json& view) {
    core::Json kept = _others(views, view_name(view));
    kept.push_back(view);
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order
    std::stable_sort(kept.begin(), kept.end(),
                     [](const core::Json& a, const core::Json& b) { return view_name(a) < view_name(b); });
    return kept;
}

std::optional<core::Json> without_view(const core::Json& views, const std::string& name) {
    core::Json kept = _others(views, name);
    if (kept.size() == views.size()) return std::nullopt;
    return kept;
}

}  // namespace pitamaru::ui
