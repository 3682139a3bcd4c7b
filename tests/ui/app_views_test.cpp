// Window sizes and saved views as the user drives them: the start size, the presets and the
// "記憶した範囲" submenu, with settings.json and views.json in a temporary data folder.
#include "ui/app.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "app_window.hpp"
#include "ui/status_texts.hpp"
#include "core/atomic_file.hpp"
#include "core/settings.hpp"
#include "core/world.hpp"
#include "map/view/view.hpp"
#include "pipeline/fetcher.hpp"
#include "support/nested_json.hpp"
#include "ui/saved_views.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui {
namespace {

using core::Json;
using test::Window;

const std::vector<test::Spec> STATIONS = {{1, "東京"}, {2, "大阪", "大阪府"}};

using test::entries;

QMenu* views_menu(const Window& w) { return w.menu({"表示", "記憶した範囲"}); }
QMenu* size_menu(const Window& w) { return w.menu({"表示", "ウィンドウサイズ"}); }

void choose_size(Window& w, const QString& text) { w.choose({"表示", "ウィンドウサイズ"}, text); }
void choose_saved(Window& w, const QString& text) { w.choose({"表示", "記憶した範囲"}, text); }

// The entry of a saved view, by the name its label starts with.
void choose_view(Window& w, const std::string& name) {
    for (QAction* a : views_menu(w)->actions())
        if (a->text().toStdString().starts_with(name + "   (")) {
            a->trigger();
            return w.settle();
        }
    FAIL() << "no view " << name;
}

// The names of the saved views the menu offers, in menu order.
std::vector<std::string> menu_names(const Window& w) {
    std::vector<std::string> out;
    for (const std::string& e : entries(views_menu(w)))
        if (const auto end = e.find("   ("); end != std::string::npos) out.push_back(e.substr(0, end));
    return out;
}

void save_as(Window& w, const std::string& name) {
    w.dialogs.texts.push_back(name);
    choose_saved(w, "いまの範囲を記憶...");
}

void look_at(Window& w, double lat, double lon, double zoom) {
    std::tie(w.map().cx, w.map().cy) = core::lonlat_to_world(lat, lon);
    w.map().zoom = zoom;
}

std::vector<std::string> names(const Json& views) {
    std::vector<std::string> out;
    for (const auto& v : views) out.push_back(v.value("name", "?"));
    return out;
}

Json stored_views(const Window& w) { return core::load_json(w.folder.paths.VIEWS_JSON, nullptr)["views"]; }

Json view(const std::string& name, double lat, double lon, double zoom, const Json& win = "1360x860") {
    Json v = {{"lat", lat}, {"lon", lon}, {"zoom", zoom}};
    if (!win.is_null()) v["win"] = win;
    v["canvas"] = "980x830";
    v["name"] = name;
    return v;
}

TEST(WindowSize, StartSizeIsTheSavedOneFittedToTheScreen) {
    const struct {
        std::pair<int, int> screen;
        Json saved;
        const char* start;
    } cases[] = {
        {{1920, 1080}, "3000x2000", "1880x1000"},
        {{1920, 1080}, "800x500", "900x600"},
        {{1920, 1080}, "1600x900", "1600x900"},
        {{1920, 1080}, "1880x1000", "1880x1000"},
        {{1024, 768}, "1360x860", "984x688"},
        {{800, 600}, "1360x860", "900x600"},  // the floor wins over the screen
        {{1920, 1080}, " 1600 x 900 ", "1600x900"},
        // not "WxH": the default, fitted like a saved size
        {{800, 600}, "abc", "900x600"},
        {{1280, 720}, nullptr, "1240x640"},
        {{1920, 1080}, "1600x900x2", "1360x860"},
        {{1920, 1080}, "1600x", "1360x860"},
        {{1920, 1080}, "x900", "1360x860"},
        {{1920, 1080}, "1600.5x900", "1360x860"},
        {{1920, 1080}, "1600X900", "1360x860"},
        {{1920, 1080}, 1600, "1360x860"},
        {{1920, 1080}, nullptr, "1360x860"},
    };
    for (const auto& c : cases) {
        screen_size() = [&] { return c.screen; };
        EXPECT_EQ(_fit_to_screen(c.saved), c.start) << c.saved.dump() << " on " << c.screen.first;
    }

    for (const char* saved : {"3000x2000", "abc"}) {
        Window w(STATIONS, {{"window", saved}});
        const auto start = parse_size(Json(_fit_to_screen(Json(saved))));
        EXPECT_EQ(w.app->size(), QSize(start->first, start->second)) << saved;
    }
}

TEST(WindowSize, LookSectionFollowsTheSavedHeightUnlessSetItself) {
    const struct {
        Json settings;
        bool open;
    } cases[] = {
        {Json::object(), true},
        {{{"window", "1280x720"}}, false},
        {{{"window", "1280x800"}}, true},
        {{{"window", "1280x 799"}}, false},
        {{{"window", "1280x700x9"}}, false},  // the second part alone counts
        {{{"window", "abc"}}, true},
        {{{"window", "1280x"}}, true},
        {{{"window", 720}}, true},
        {{{"window", "1280x720"}, {"look_open", true}}, true},
        {{{"window", "1920x1080"}, {"look_open", false}}, false},
    };
    screen_size() = [] { return std::pair{1920, 1080}; };
    for (const auto& c : cases) EXPECT_EQ(look_open_at_start(core::Settings::read(c.settings)), c.open) << c.settings.dump();
    // without a saved size the window starts at the default fitted to the screen: too low for the
    // section on a 1280 x 720 screen
    screen_size() = [] { return std::pair{1280, 720}; };
    EXPECT_FALSE(look_open_at_start(core::Settings::read(Json::object())));
    EXPECT_TRUE(look_open_at_start(core::Settings::read({{"window", "1280x900"}})));
    screen_size() = [] { return std::pair{1920, 1080}; };
}

TEST(WindowSize, SizesNoScreenHasAreNoSizes) {
    screen_size() = [] { return std::pair{1920, 1080}; };
    const struct {
        Json saved;
        std::optional<std::pair<int, int>> size;
        const char* start;
    } cases[] = {
        {"8192x8192", std::pair{8192, 8192}, "1880x1000"},
        {"1x1", std::pair{1, 1}, "900x600"},
        {"8193x600", std::nullopt, "1360x860"},
        {"99999x99999", std::nullopt, "1360x860"},
        {"0x600", std::nullopt, "1360x860"},
        {"-5x-5", std::nullopt, "1360x860"},
        {"2147483648x600", std::nullopt, "1360x860"},  // past int
        {"1600x99999999999999999999", std::nullopt, "1360x860"},
        {1e308, std::nullopt, "1360x860"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_size(c.saved), c.size) << c.saved.dump();
        EXPECT_EQ(_fit_to_screen(c.saved), c.start) << c.saved.dump();
    }
    // past int the height reads as missing: the default's 860 opens the section
    EXPECT_TRUE(look_open_at_start(core::Settings::read({{"window", "1280x99999999999"}})));
}

TEST(WindowSize, PresetIsAppliedExactlyAndStoredAfterTheOtherKeys) {
    const struct {
        Json settings;
        const char* file;  // after the fixture's tile address
    } cases[] = {
        // no window keys yet: the section's toggle writes first, the preset comes after it
        {nullptr, ",\n \"look_open\": false,\n \"window\": \"2560x1440\"\n}"},
        {{{"zeta", {{"kept", true}}}, {"window", "1280x720"}, {"alpha", "x"}},
         ",\n \"zeta\": {\n  \"kept\": true\n },\n \"window\": \"2560x1440\",\n \"alpha\": \"x\",\n"
         " \"look_open\": true\n}"},
    };
    for (const auto& c : cases) {
        Window w(STATIONS, c.settings);
        w.click_part("look_button");
        choose_size(w, "2560x1440");
        EXPECT_EQ(w.app->size(), QSize(2560, 1440));  // larger than the screen, as chosen
        EXPECT_EQ(w.hint(), "ウィンドウを 2560x1440 にしたぬん（次回もこのサイズぬん）");
        EXPECT_EQ(core::read_file(w.folder.paths.SETTINGS_JSON),
                  "{\n \"tile_url\": \"" + w.tile_url + "\"" + c.file);

        w.restart();
        EXPECT_EQ(w.app->size(), QSize(1880, 1000));  // fitted again at the next start
    }
}

// No text changes the window's size: a hint longer than the window ends in "…" and shows whole as
// a tooltip, and the window keeps its width.
TEST(WindowSize, ALongHintLineDoesNotWidenTheWindow) {
    Window w(STATIONS, {{"window", "1280x720"}});
    const QSize before = w.app->size();
    auto* hint = test::part<look::ElidedLabel>(*w.app, "hint_line");
    const std::string long_text(600, 'x');
    hint->set_text(QString::fromStdString(long_text));
    w.settle();
    EXPECT_EQ(w.app->size(), before);
    EXPECT_LE(w.app->minimumSizeHint().width(), before.width());
    EXPECT_EQ(w.hint(), long_text);  // the whole text is kept
    EXPECT_EQ(hint->toolTip().toStdString(), long_text);
    hint->set_text("短いぬん");
    EXPECT_TRUE(hint->toolTip().isEmpty());
}

// Every preset applies exactly with the map look section open or closed; the panel scrolls and
// the station list keeps a few rows.
TEST(WindowSize, PresetsFitWithTheLookSectionOpenOrClosed) {
    for (const bool open : {true, false}) {
        Window w(STATIONS, {{"look_open", open}});
        for (const char* preset : {"1280x720", "1366x768"}) {
            choose_size(w, preset);
            const auto size = parse_size(Json(preset));
            EXPECT_EQ(w.app->size(), QSize(size->first, size->second)) << preset << " open " << open;
            EXPECT_LE(w.app->minimumSizeHint().height(), size->second) << preset << " open " << open;
            EXPECT_GE(w.list()->height(), 6 * 22) << preset << " open " << open;
        }
    }
}

TEST(WindowSize, RememberStoresTheCurrentSize) {
    Window w(STATIONS, {{"window", "1280x720"}});
    w.app->resize(1500, 950);
    w.settle();
    choose_size(w, "今のサイズを次回からの既定にする");
    EXPECT_EQ(core::load_json(w.folder.paths.SETTINGS_JSON, nullptr),
              Json({{"tile_url", w.tile_url}, {"window", "1500x950"}}));
    EXPECT_EQ(w.hint(), "次回からこのサイズ(1500x950)で開くぬん");
    EXPECT_EQ(entries(size_menu(w)),
              (std::vector<std::string>{"1280x720", "1366x768", "1600x900", "1920x1080", "2560x1440", "—",
                                        "今のサイズを次回からの既定にする"}));
}

TEST(SavedViews, SubmenuListsTheViewsWithTheirPlaceAndSize) {
    Window w(STATIONS);
    EXPECT_EQ(entries(views_menu(w)), std::vector<std::string>{"いまの範囲を記憶..."});

    Json doc = {{"views", {view("東京", 35.681236, 139.767125, 9.45)}}};
    core::save_json(w.folder.paths.VIEWS_JSON, doc);
    w.restart();
    // 9.45 is stored just below the half and shows as 9.4
    EXPECT_EQ(entries(views_menu(w)),
              (std::vector<std::string>{"東京   (35.68, 139.77  z9.4  1360x860)", "—", "いまの範囲を記憶...",
                                        "記憶した範囲を消す..."}));

    doc["views"] = {view("R&D", 34.7, 135.5, 8, nullptr)};
    core::save_json(w.folder.paths.VIEWS_JSON, doc);
    w.restart();
    // no size saved: the place stays empty; "&" is shown as it is, not as a shortcut mark
    EXPECT_EQ(entries(views_menu(w)).front(), "R&&D   (34.70, 135.50  z8.0  )");
}

TEST(SavedViews, SaveKeepsThePictureSortedAndReplacesByName) {
    Window w(STATIONS);
    look_at(w, 35.0, 135.0, 7.25);
    for (const char* name : {"b", " a\u3000", "B"}) save_as(w, name);
    EXPECT_EQ(w.hint(), "「B」として記憶したぬん（1360x860）");
    look_at(w, 34.5, 135.5, 9.0);
    save_as(w, "a");

    const Json stored = stored_views(w);
    EXPECT_EQ(names(stored), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(menu_names(w), names(stored));
    const Json& a = stored[1];
    std::vector<std::string> keys;
    for (const auto& [key, value] : a.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"lat", "lon", "zoom", "win", "canvas", "name"}));
    EXPECT_NEAR(a["lat"].get<double>(), 34.5, 1e-9);
    EXPECT_NEAR(a["lon"].get<double>(), 135.5, 1e-9);
    EXPECT_EQ(a["zoom"], 9.0);
    EXPECT_EQ(a["win"], "1360x860");
    const auto [cw, ch] = w.map().size();
    EXPECT_EQ(a["canvas"], std::to_string(cw) + "x" + std::to_string(ch));
    EXPECT_EQ(stored[0]["zoom"], 7.25);

    const auto menu = entries(views_menu(w));
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[1], "a   (34.50, 135.50  z9.0  1360x860)");  // one entry, with the new values

    w.restart();
    EXPECT_EQ(entries(views_menu(w)), menu);
}

TEST(SavedViews, SaveWithoutANameChangesNothing) {
    Window w(STATIONS);
    w.dialogs.texts = {std::nullopt, "", " \u3000\t"};
    for (int i = 0; i < 3; ++i) choose_saved(w, "いまの範囲を記憶...");
    EXPECT_TRUE(menu_names(w).empty());
    EXPECT_FALSE(std::filesystem::exists(w.folder.paths.VIEWS_JSON));
    EXPECT_EQ(w.hint(), std::string(HINT_DEFAULT));
    ASSERT_EQ(w.dialogs.shown.size(), 4u);  // three questions and one box, for the blank name
    EXPECT_EQ(w.dialogs.shown[0].title, "範囲を記憶");
    EXPECT_EQ(w.dialogs.shown[0].text, "名前を付けてほしいぬん\n(中心・拡大率・ウィンドウサイズをまとめて覚えるぬん)");
    EXPECT_EQ(w.dialogs.shown[3].kind, "info");
    EXPECT_EQ(w.dialogs.shown[3].title, "範囲を記憶");
}

TEST(SavedViews, ApplyRestoresTheWindowSizeThenTheCentre) {
    Window w(STATIONS);
    const std::string settings = core::read_file(w.folder.paths.SETTINGS_JSON);
    look_at(w, 35.681236, 139.767125, 9.45);
    save_as(w, "東京");
    const auto saved_canvas = w.map().size();
    const Json saved = stored_views(w)[0];

    w.app->resize(1700, 950);
    w.settle();
    look_at(w, 43.0, 141.0, 5.0);
    ASSERT_NE(w.map().size(), saved_canvas);
    const int frames = w.map().render_count();
    choose_view(w, "東京");

    EXPECT_EQ(w.app->size(), QSize(1360, 860));
    EXPECT_EQ(w.map().size(), saved_canvas);  // the picture matches the one saved
    const auto [cx, cy] = core::lonlat_to_world(saved["lat"].get<double>(), saved["lon"].get<double>());
    EXPECT_DOUBLE_EQ(w.map().cx, cx);
    EXPECT_DOUBLE_EQ(w.map().cy, cy);
    EXPECT_EQ(w.map().zoom, 9.45);
    EXPECT_TRUE(w.map().pending() || w.map().render_count() > frames);  // drawn anew
    EXPECT_EQ(w.hint(), "「東京」の範囲にしたぬん（中心 35.681,139.767  拡大率 9.45）");
    EXPECT_EQ(core::read_file(w.folder.paths.SETTINGS_JSON), settings);  // a view is no new default size

    // a size larger than the screen comes back exactly too
    core::save_json(w.folder.paths.VIEWS_JSON, Json{{"views", {view("大", 35.0, 135.0, 6.0, "2560x1440")}}});
    w.restart();
    choose_view(w, "大");
    EXPECT_EQ(w.app->size(), QSize(2560, 1440));
}

TEST(SavedViews, DeleteAsksWithTheNamesAndTrimsTheAnswer) {
    Window w(STATIONS);
    save_as(w, "東京");
    save_as(w, "大阪");
    const std::string hint = w.hint();

    w.dialogs.texts = {std::nullopt, " \u3000東京 ", "名古屋"};
    choose_saved(w, "記憶した範囲を消す...");  // cancelled
    EXPECT_EQ(menu_names(w).size(), 2u);
    choose_saved(w, "記憶した範囲を消す...");
    const auto* asked = w.dialogs.last("text");
    EXPECT_EQ(asked->title, "記憶した範囲を消す");
    EXPECT_EQ(asked->text, "消したい名前を入れてほしいぬん\n\n・大阪\n・東京");
    EXPECT_EQ(names(stored_views(w)), std::vector<std::string>{"大阪"});
    EXPECT_EQ(entries(views_menu(w)).size(), 4u);
    EXPECT_EQ(w.hint(), hint);

    choose_saved(w, "記憶した範囲を消す...");
    ASSERT_NE(w.dialogs.last("info"), nullptr);
    EXPECT_EQ(w.dialogs.last("info")->title, "記憶した範囲");
    EXPECT_EQ(w.dialogs.last("info")->text, "その名前は無いぬん。");
    EXPECT_EQ(menu_names(w), std::vector<std::string>{"大阪"});

    w.dialogs.texts = {"大阪"};
    choose_saved(w, "記憶した範囲を消す...");
    EXPECT_EQ(stored_views(w), Json::array());
    // nothing left: no entry to delete with
    EXPECT_EQ(entries(views_menu(w)), std::vector<std::string>{"いまの範囲を記憶..."});
}

TEST(SavedViews, UnreadableEntriesAreLeftOutAtStart) {
    const Json good = view("A", 35.0, 135.0, 7.0);
    const Json no_win = view("F", 35.0, 135.0, 7.0, nullptr);
    const struct {
        std::string file;
        std::vector<std::string> names;
    } cases[] = {
        {Json{{"views",
               {good,
                {{"lat", 1}, {"lon", 2}, {"zoom", 3}},
                {{"name", "C"}, {"lat", "35"}, {"lon", 2}, {"zoom", 3}},
                {{"name", "D"}, {"lat", 1}, {"lon", 2}},
                {{"name", 7}, {"lat", 1}, {"lon", 2}, {"zoom", 3}},
                {{"name", "E"}, {"lat", 1}, {"lon", 2}, {"zoom", 3}, {"win", 1360}},
                {{"name", "G"}, {"lat", 1}, {"lon", 2}, {"zoom", nullptr}},
                5,
                no_win}}}
             .dump(),
         {"A", "F"}},
        {Json{{"views", good}}.dump(), {}},
        {Json::array({good}).dump(), {}},
        {R"({"views": [)", {}},
    };
    for (const auto& c : cases) {
        Window w(STATIONS);
        core::write_file_atomic(w.folder.paths.VIEWS_JSON, c.file);
        w.restart();
        EXPECT_EQ(menu_names(w), c.names) << c.file;
        EXPECT_EQ(names(read_views(w.folder.paths, map::MIN_ZOOM, map::MAX_ZOOM)), c.names) << c.file;
        EXPECT_EQ(entries(views_menu(w)).size(), c.names.empty() ? 1u : c.names.size() + 3) << c.file;
    }
}

TEST(SavedViews, HostileNumbersAreBroughtOntoTheMap) {
    // (lat, lon, zoom) as a file may hold them → as the menu and the map take them
    const struct {
        Json lat, lon, zoom;
        double on_lat, on_lon, on_zoom;
    } cases[] = {
        {35.5, 139.5, 9.25, 35.5, 139.5, 9.25},
        {95, 200, 99, 90, 180, map::MAX_ZOOM},
        {-1e308, -1e308, -1e308, -90, -180, map::MIN_ZOOM},
        {Json::parse("18446744073709551615"), Json::parse("123456789012345678901234567890"), 1e308, 90, 180,
         map::MAX_ZOOM},
        {35, -181, 3, 35, -180, map::MIN_ZOOM},
    };
    Window w(STATIONS);
    Json list = Json::array();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Json v = view(std::string(1, static_cast<char>('a' + i)), 0, 0, 0, "99999x99999");
        v["lat"] = cases[i].lat;
        v["lon"] = cases[i].lon;
        v["zoom"] = cases[i].zoom;
        list.push_back(v);
    }
    core::save_json(w.folder.paths.VIEWS_JSON, Json{{"views", list}});
    w.restart();
    const Json views = read_views(w.folder.paths, map::MIN_ZOOM, map::MAX_ZOOM);
    ASSERT_EQ(views.size(), std::size(cases));
    const QSize size = w.app->size();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(views[i]["lat"].get<double>(), c.on_lat) << i;
        EXPECT_EQ(views[i]["lon"].get<double>(), c.on_lon) << i;
        EXPECT_EQ(views[i]["zoom"].get<double>(), c.on_zoom) << i;
        choose_view(w, views[i]["name"].get<std::string>());
        const auto [cx, cy] = core::lonlat_to_world(c.on_lat, c.on_lon);
        EXPECT_DOUBLE_EQ(w.map().cx, cx) << i;
        EXPECT_DOUBLE_EQ(w.map().cy, cy) << i;
        EXPECT_EQ(w.map().zoom, c.on_zoom) << i;
        EXPECT_EQ(w.app->size(), size) << i;  // a size no screen has is not applied
    }
    // a whole number that needed no change is written back as it was
    EXPECT_EQ(views[4]["lat"].dump(), "35");
}

// The copies of one of the window's files kept aside beside it, as bytes.
std::vector<std::string> kept_aside(const std::filesystem::path& file) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().starts_with(file.filename().string() + ".broken-"))
            out.push_back(core::read_file(e.path()));
    return out;
}

// The start's notice about one of the window's files.
const std::string* start_notice(Window& w, const std::string& about) {
    const auto told = [&]() -> const std::string* {
        for (const auto& s : w.dialogs.shown)
            if (s.kind == "info" && s.text.starts_with(about)) return &s.text;
        return nullptr;
    };
    return QTest::qWaitFor([&] { return told() != nullptr; }, 10000) ? told() : nullptr;
}

using pitamaru::test::Nesting;
using pitamaru::test::nested_json;

// A settings.json nested 100,000 levels deep crashed every start; one that did not read was
// replaced by the defaults at the first change, every setting in it lost.
TEST(StartFiles, SettingsThatDoNotReadAreKeptAsideAndToldOnce) {
    const std::string window = R"({"window": "1600x900", "x": )";
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"100,000 arrays", nested_json(100000, Nesting::arrays), "が壊れていて読めなかった"},
        {"a member 100,000 levels deep", window + nested_json(100000, Nesting::objects) + "}", "が壊れていて読めなかった"},
        {"a member one level too deep", window + nested_json(core::JSON_MAX_DEPTH, Nesting::mixed) + "}",
         "が壊れていて読めなかった"},
        {"not JSON", R"({"window": "1600x900",)", "が壊れていて読めなかった"},
        {"a list at the top", R"(["1600x900"])", "の中身の形が違っていた"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w(STATIONS);
        const core::Paths& paths = w.folder.paths;
        core::write_file_atomic(paths.SETTINGS_JSON, c.bytes);
        w.dialogs.shown.clear();
        w.restart();
        const std::string* notice = start_notice(w, "設定のファイル（settings.json）");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->starts_with(std::string("設定のファイル（settings.json）") + c.why +
                                        "ぬん。\n元のファイルは settings.json.broken-"))
            << *notice;
        EXPECT_NE(notice->find("最初の状態に戻したぬん"), std::string::npos) << *notice;
        EXPECT_EQ(kept_aside(paths.SETTINGS_JSON), std::vector<std::string>{c.bytes});
        EXPECT_EQ(w.app->size(), QSize(1360, 860));  // the default, not the file's 1600x900

        // The next change writes a sound file; the kept copy stays as it was, and the next start
        // has nothing more to tell.
        choose_size(w, "1280x720");
        EXPECT_EQ(core::load_json(paths.SETTINGS_JSON, nullptr), (Json{{"window", "1280x720"}}));
        w.restart();
        EXPECT_EQ(w.app->size(), QSize(1280, 720));
        EXPECT_TRUE(keep_unreadable_aside(paths).empty());
        EXPECT_EQ(kept_aside(paths.SETTINGS_JSON), std::vector<std::string>{c.bytes});
    }
}

TEST(StartFiles, ViewsThatDoNotReadWholeAreKeptAsideAndWhatReadStays) {
    const std::string good = view("A", 35.0, 135.0, 7.0).dump();
    const std::string deep = R"({"name": "深い", "lat": 35, "lon": 135, "zoom": 7, "x": )";
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
        std::vector<std::string> names;  // the views that read and stay
    } cases[] = {
        {"100,000 arrays", nested_json(100000, Nesting::arrays), "が壊れていて読めなかった", {}},
        {"a view 100,000 levels deep",
         R"({"views": [)" + good + "," + deep + nested_json(100000, Nesting::mixed) + "}]}",
         "が壊れていて読めなかった", {}},
        // the file's object, the list, the view and 62 levels in it: one past the bound
        {"a view one level too deep",
         R"({"views": [)" + good + "," + deep + nested_json(core::JSON_MAX_DEPTH - 2, Nesting::objects) + "}]}",
         "が壊れていて読めなかった", {}},
        {"views not a list", R"({"views": )" + good + "}", "の中身の形が違っていた", {}},
        {"a view left out", R"({"views": [)" + good + R"(, {"name": "C", "lat": "35", "lon": 2, "zoom": 3}]})",
         "に、読めない範囲が 1 件あった", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w(STATIONS);
        const core::Paths& paths = w.folder.paths;
        core::write_file_atomic(paths.VIEWS_JSON, c.bytes);
        w.restart();
        const std::string* notice = start_notice(w, "記憶した範囲のファイル（views.json）");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->starts_with(std::string("記憶した範囲のファイル（views.json）") + c.why +
                                        "ぬん。\n元のファイルは views.json.broken-"))
            << *notice;
        EXPECT_EQ(kept_aside(paths.VIEWS_JSON), std::vector<std::string>{c.bytes});
        EXPECT_EQ(menu_names(w), c.names);
        EXPECT_EQ(names(stored_views(w)), c.names);  // written at once: the next start finds them

        save_as(w, "新しい");
        std::vector<std::string> saved = c.names;
        saved.push_back("新しい");
        EXPECT_EQ(names(stored_views(w)), saved);
        EXPECT_EQ(kept_aside(paths.VIEWS_JSON), std::vector<std::string>{c.bytes});
        EXPECT_TRUE(keep_unreadable_aside(paths).empty());
    }
}

// Until the start has kept it aside, or when it could not, nothing writes over a file that does
// not read: not the window, not the first run's or an update's download.
TEST(StartFiles, NoWriterWritesOverAFileThatDoesNotRead) {
    for (const std::string& bytes : {nested_json(100000, Nesting::objects), std::string(R"({"window": )"),
                                     std::string("[1]")}) {
        store::test::Folder folder;
        const core::Paths& paths = folder.paths;
        core::write_file_atomic(paths.SETTINGS_JSON, bytes);
        core::write_file_atomic(paths.VIEWS_JSON, bytes);
        core::Settings settings = core::Settings::load(paths);
        settings.window = "1280x720";
        settings.dataset_url = "http://127.0.0.1:9/data/";
        settings.keep_stamps({{"kotorail_station.json", {"e1", ""}}});
        EXPECT_FALSE(settings.save());
        write_views(paths, Json::array({view("A", 35.0, 135.0, 7.0)}));
        EXPECT_EQ(core::read_file(paths.SETTINGS_JSON), bytes) << bytes.substr(0, 20);
        EXPECT_EQ(core::read_file(paths.VIEWS_JSON), bytes) << bytes.substr(0, 20);
    }
}

// A file the window cannot write (here a folder in its place) was passed over in silence, the
// hint saying the view was kept, or ended the program when the write itself failed.
TEST(StartFiles, AFileTheWindowCannotWriteIsTold) {
    Window w(STATIONS);
    const core::Paths& paths = w.folder.paths;
    const auto errors = [&] {
        std::vector<std::string> out;
        for (const auto& shown : w.dialogs.shown)
            if (shown.kind == "error") out.push_back(shown.text.substr(0, shown.text.find('\n')));
        return out;
    };
    std::filesystem::remove(paths.SETTINGS_JSON);
    std::filesystem::create_directory(paths.SETTINGS_JSON);
    choose_size(w, "1280x720");
    choose_size(w, "1920x1080");  // the same cause: told once
    EXPECT_EQ(errors(), std::vector<std::string>{"設定をファイルに書けなかったぬん。閉じるまでは今の設定のままぬん。"});

    std::filesystem::create_directory(paths.VIEWS_JSON);
    w.dialogs.shown.clear();
    save_as(w, "家");
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "記憶した範囲をファイルに書けなかったぬん。閉じるまではメニューにあるけれど、次の起動では前のままぬん。"});
    EXPECT_EQ(w.hint().find("記憶したぬん"), std::string::npos) << w.hint();
    EXPECT_EQ(menu_names(w), std::vector<std::string>{"家"});
}

// The window wrote its copy of settings.json whole, so a change of the window size after an
// update put the stamps (and address) of the start back, and the next check saw news again.
TEST(StartFiles, TheWindowKeepsWhatTheFetcherWroteSinceTheStart) {
    Window w(STATIONS, {{"dataset_url", "http://127.0.0.1:9/data/"},
                        {"dataset_stamps", {{"kotorail_station.json", {{"etag", "old"}, {"last_modified", ""}}}}}});
    const core::Paths& paths = w.folder.paths;
    core::Settings fetcher = core::Settings::load(paths);
    fetcher.keep_stamps({{"kotorail_station.json", {"new", ""}}});
    fetcher.dataset_url = "http://127.0.0.1:9/other/";
    fetcher.save();
    choose_size(w, "1280x720");
    const core::Settings settings = core::Settings::load(paths);
    EXPECT_EQ(settings.dataset_stamps.at("kotorail_station.json").etag, "new");
    EXPECT_EQ(settings.dataset_url, "http://127.0.0.1:9/other/");
    EXPECT_EQ(settings.window, "1280x720");
}

}  // namespace
}  // namespace pitamaru::ui
