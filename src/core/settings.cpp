// settings.json read into typed fields and saved key by key over the file as it is.
#include "core/settings.hpp"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/aside.hpp"
#include "core/atomic_file.hpp"
#include "core/text.hpp"

namespace pitamaru::core {

namespace fs = std::filesystem;

namespace {

// One key of the file: how its value is read into the field (a value of another type leaves the
// default) and written from it (null: the key is left out).
struct Key {
    std::string_view name;
    void (*read)(const Json& value, Settings& into);
    Json (*write)(const Settings& from);
};

template <auto field>
constexpr Key _flag(std::string_view name) {
    return {name, [](const Json& v, Settings& s) { if (v.is_boolean()) s.*field = v.get<bool>(); },
            [](const Settings& s) { return Json(s.*field); }};
}

template <auto field>
constexpr Key _text(std::string_view name) {
    return {name, [](const Json& v, Settings& s) { if (v.is_string()) s.*field = v.get<std::string>(); },
            [](const Settings& s) { return Json(s.*field); }};
}

void _read_url(const Json& v, Settings& s) {
    if (!v.is_string()) return;
    std::string url(strip_ws(v.get_ref<const std::string&>()));
    if (!url.empty() && !url.ends_with('/')) url += '/';
    s.dataset_url = std::move(url);
}

void _read_stamps(const Json& v, Settings& s) {
    if (!v.is_object()) return;
    for (const auto& [name, value] : v.items()) {
        if (!value.is_object()) continue;
        FileStamp stamp;
        if (auto e = value.find("etag"); e != value.end() && e->is_string()) stamp.etag = e->get<std::string>();
        if (auto m = value.find("last_modified"); m != value.end() && m->is_string())
            stamp.last_modified = m->get<std::string>();
        if (!stamp.empty()) s.dataset_stamps[name] = std::move(stamp);
    }
}

Json _write_stamps(const Settings& s) {
    Json out = Json::object();
    for (const auto& [name, stamp] : s.dataset_stamps)
        out[name] = {{"etag", stamp.etag}, {"last_modified", stamp.last_modified}};
    return out;
}

// Every key the program keeps; a new setting is its field and one line here.
const std::array<Key, 13> KEYS = {{
    {"dataset_url", _read_url, [](const Settings& s) { return Json(s.dataset_url); }},
    {"dataset_stamps", _read_stamps, _write_stamps},
    _text<&Settings::tile_url>("tile_url"),
    {"trip_gap_km",
     [](const Json& v, Settings& s) { if (const auto km = json_number(v, 0.001)) s.trip_gap_km = *km; },
     [](const Settings& s) { return Json(s.trip_gap_km); }},
    _text<&Settings::window>("window"),
    {"look_open", [](const Json& v, Settings& s) { if (v.is_boolean()) s.look_open = v.get<bool>(); },
     [](const Settings& s) { return s.look_open ? Json(*s.look_open) : Json(); }},
    _flag<&Settings::check_updates>("check_updates"),
    _flag<&Settings::show_areas>("show_areas"),
    _flag<&Settings::areas_over_sea>("areas_over_sea"),
    _flag<&Settings::show_tiles>("show_tiles"),
    _flag<&Settings::show_logs>("show_logs"),
    _text<&Settings::colour_mode>("colour_mode"),
    _text<&Settings::emphasis>("emphasis"),
}};

Json _as_saved(const Settings& s) {
    Json out = Json::object();
    for (const Key& key : KEYS) out[std::string(key.name)] = key.write(s);
    return out;
}

}  // namespace

Settings Settings::read(const Json& document) {
    Settings s;
    if (document.is_object())
        for (const Key& key : KEYS)
            if (const auto it = document.find(std::string(key.name)); it != document.end()) key.read(*it, s);
    s.as_saved_ = _as_saved(s);
    return s;
}

Settings Settings::load(const Paths& paths) {
    Settings s = read(load_json(paths.SETTINGS_JSON, Json::object()));
    s.file_ = paths.SETTINGS_JSON;
    return s;
}

bool Settings::save() {
    if (file_.empty()) return false;
    const Json now = _as_saved(*this);
    if (now == as_saved_) return true;
    std::optional<Json> file = load_json_object(file_);
    if (!file) return false;
    for (const Key& key : KEYS) {
        const std::string name(key.name);
        const Json& value = now[name];
        if (value == as_saved_[name]) continue;
        if (value.is_null())
            file->erase(name);
        else
            (*file)[name] = value;
    }
    save_json(file_, *file);
    as_saved_ = now;
    return true;
}

void Settings::keep_stamps(const DatasetStamps& stamps) {
    for (const auto& [name, stamp] : stamps) dataset_stamps[name] = stamp;
}

std::optional<Settings::KeptAside> Settings::keep_unreadable_aside(const Paths& paths) {
    const fs::path& file = paths.SETTINGS_JSON;
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return std::nullopt;
    KeptAside out{file, Unread::not_object, std::nullopt, {}};
    try {
        const Json doc = parse_json(read_file(file), &out.detail);
        if (doc.is_object()) return std::nullopt;
        if (doc.is_discarded()) out.why = Unread::not_json;
    } catch (const FileError& e) {
        out.why = Unread::cannot_open;
        out.detail = e.what();
    }
    std::string failure;
    out.kept = keep_aside_replaced(file, dump_json(Json::object()), failure);
    if (!out.kept) out.detail = failure;
    return out;
}

}  // namespace pitamaru::core
