// The station data update as a player goes through it: the bundled sample dataset in the data
// folder, a changed copy of it on a loopback server, the window that tells what will change and
// what becomes of the records, and an update that fails or is called off leaving every file as
// it was.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "support/http_server.hpp"
#include "ui/app.hpp"
#include "ui/station_update_window.hpp"
#include "ui/update_texts.hpp"

namespace pitamaru::ui {
namespace {

namespace fs = std::filesystem;
using test::Window;

const fs::path SAMPLE(SAMPLE_DATASET);

std::string sample(const char* path) { return core::read_file(SAMPLE / path); }

// The sample's stations, changed as a later edition of the dataset might be: 北辰大通 renamed,
// 波ヶ丘 gone, 竹団地 moved about 1.1 km north, 千代原 closed, and a new 新緑町 beside 梅川.
std::string changed_stations() {
    core::Json stations = core::Json::parse(sample("out/main/station.json"));
    core::Json kept = core::Json::array();
    for (core::Json& s : stations) {
        const auto code = s["code"].get<std::int64_t>();
        if (code == 8010101) s["name"] = "北辰大通公園";
        if (code == 8010102) continue;
        if (code == 8010103) s["lat"] = s["lat"].get<double>() + 0.01;
        if (code == 8010104) s["closed"] = true;
        if (code == 8010106) {
            core::Json added = s;
            added["code"] = 8010199;
            added["name"] = "新緑町";
            added["lat"] = s["lat"].get<double>() + 0.005;
            kept.push_back(added);
        }
        kept.push_back(s);
    }
    return kept.dump();
}

// A data folder holding the sample dataset and what it builds, with a few stations taken, and a
// server that offers the changed copy.
struct Update : ::testing::Test {
    pitamaru::test::HttpServer server;
    net::CurlHttpClient http;
    std::unique_ptr<Window> w;

    void SetUp() override {
        serve(changed_stations());
        w = std::make_unique<Window>(std::vector<test::Spec>{}, core::Json{{"dataset_url", server.base_url()}}, &http);
        const core::Paths& paths = w->folder.paths;
        w->app.reset();
        w->store.reset();
        core::write_file_atomic(paths.DATA / "kotorail_station.json", sample("out/main/station.json"));
        core::write_file_atomic(paths.DATA / "kotorail_line.json", sample("out/main/line.json"));
        core::write_file_atomic(paths.DATA / "kotorail_company.csv", sample("src/company.csv"));
        pipeline::build(paths.DATA, [](const std::string&) {});
        w->store = w->folder.open();
        w->store->set_visited({8010101, 8010102, 8010103, 8010104, 8010105}, true);
        w->store->set_edition("sorapo");
        w->store->set_visited({8010101}, true);
        w->store->set_edition("app");
        w->open();
    }

    void serve(const std::string& stations, int company_status = 200) {
        server.route("/out/main/station.json", {.body = stations, .headers = {{"ETag", "\"s2\""}}});
        server.route("/out/main/line.json", {.body = sample("out/main/line.json"), .headers = {{"ETag", "\"l2\""}}});
        server.route("/src/company.csv", {.status = company_status, .body = sample("src/company.csv")});
    }

    // Runs the menu entry; the download window works and closes before it returns.
    StationUpdateWindow* start_update() {
        w->choose({"ファイル"}, "駅データを更新...");
        w->settle();
        return w->app->findChild<StationUpdateWindow*>();
    }

    fs::path temp_folder() const { return w->folder.paths.DATA / "station_update.tmp"; }
};

TEST_F(Update, ShowsTheRecordsFateAndTheChangesThenDoesJustThat) {
    StationUpdateWindow* window = start_update();
    ASSERT_NE(window, nullptr) << (w->dialogs.last("error") ? w->dialogs.last("error")->text : "");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);

    // The taken stations it touches, first: 緑町 keeps its records and is not listed.
    EXPECT_EQ(test::cells(test::part<QTreeWidget>(*window, "update_records")),
              (std::vector<std::vector<std::string>>{
                  {"北辰大通", "北海道", "アプリ版・ソラポ版", "記録はそのまま（駅名は「北辰大通公園」に）"},
                  {"千代原", "北海道", "アプリ版", "記録はそのまま（廃駅になる）"},
                  {"波ヶ丘", "北海道", "アプリ版", "駅データに無い駅として記録ごと残る"},
                  {"竹団地", "北海道", "アプリ版", "記録はそのまま（1.1 km 動く）"},
              }));
    const auto* changes = test::part<QTreeWidget>(*window, "update_changes");
    ASSERT_EQ(changes->topLevelItemCount(), 1);
    const QTreeWidgetItem* pref = changes->topLevelItem(0);
    EXPECT_EQ(pref->text(0).toStdString(), "北海道（5）");
    std::vector<std::vector<std::string>> listed;
    for (int i = 0; i < pref->childCount(); ++i)
        listed.push_back({pref->child(i)->text(0).toStdString(), pref->child(i)->text(1).toStdString(),
                          pref->child(i)->text(2).toStdString()});
    EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{
                          {"新しい駅", "新緑町", ""},
                          {"なくなる駅", "波ヶ丘", ""},
                          {"駅名が変わる", "北辰大通公園", "もとは「北辰大通」"},
                          {"100 m より動く", "竹団地", "1.1 km"},
                          {"廃駅になる", "千代原", ""},
                      }));
    EXPECT_EQ(test::part<QLabel>(*window, "update_counts")->text().toStdString(),
              "駅の数 347 → 347　　新しい駅 1・なくなる駅 1・駅名が変わる 1・100 m より動く 1・廃駅になる 1・"
              "廃駅でなくなる 0・路線が変わる 0");
    // Nothing in use changed yet.
    EXPECT_EQ(w->store->by_id.at(8010101)->name, "北辰大通");

    window->apply();
    w->settle();
    const store::Store& s = *w->store;
    EXPECT_EQ(s.by_id.at(8010101)->name, "北辰大通公園");
    EXPECT_EQ(s.by_id.at(8010102)->extra, 1);
    EXPECT_EQ(s.by_id.at(8010104)->closed, 1);
    EXPECT_TRUE(s.by_id.contains(8010199));
    for (store::StationId id : {8010101, 8010102, 8010103, 8010104, 8010105}) EXPECT_TRUE(s.visited.contains(id)) << id;
    EXPECT_EQ(w->hint(), "駅データを新しくしたぬん（348 駅）");
    // The list shows the new name; the new files are in place with the old pair beside them.
    EXPECT_EQ(w->list()->findItems("北辰大通公園", Qt::MatchExactly, 1).size(), 1);
    const core::Paths& paths = w->folder.paths;
    EXPECT_EQ(core::read_file(paths.DATA / "kotorail_station.json"), changed_stations());
    EXPECT_TRUE(fs::exists(paths.DATA / "stations.json.bak"));
    EXPECT_TRUE(fs::exists(paths.DATA / "voronoi.json.bak"));
    EXPECT_FALSE(fs::exists(temp_folder()));
    const core::Json settings = core::load_json(paths.SETTINGS_JSON, nullptr);
    EXPECT_EQ(settings["dataset_stamps"]["kotorail_station.json"]["etag"], "\"s2\"");
}

TEST_F(Update, ThatFailsOrIsCalledOffLeavesTheDataFolderAsItWas) {
    const struct {
        const char* what;
        std::function<void(Update&)> make;
        bool window;          // the change window comes, and is called off
        const char* error;    // the start of the error box, if one comes
    } cases[] = {
        {"the server fails after the second file", [](Update& t) { t.serve(changed_stations(), 500); }, false,
         "新しい駅データを用意できなかったぬん。今の駅データはそのままぬん。\n\nデータセットのサーバーの調子が悪い"},
        {"the dataset does not build", [](Update& t) { t.serve("[{\"code\": 1}]"); }, false,
         "新しい駅データを用意できなかったぬん。今の駅データはそのままぬん。\n\n取ってきたデータから駅データを作れなかった"},
        {"called off", [](Update&) {}, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(*this);
        w->dialogs.shown.clear();
        const auto before = store::test::files_in(w->folder.paths.DATA);

        StationUpdateWindow* window = start_update();
        EXPECT_EQ(window != nullptr, c.window);
        if (window) {
            window->close();  // as the window's close button, the same as "やめる"
            w->settle();
        }
        const auto* error = w->dialogs.last("error");
        if (c.error) {
            ASSERT_NE(error, nullptr);
            EXPECT_TRUE(error->text.starts_with(c.error)) << error->text;
        } else {
            EXPECT_EQ(error, nullptr);
        }
        EXPECT_EQ(store::test::files_in(w->folder.paths.DATA), before);
        EXPECT_FALSE(fs::exists(temp_folder()));
        EXPECT_EQ(w->store->by_id.at(8010101)->name, "北辰大通");
        serve(changed_stations());
    }
}

TEST_F(Update, StoppedDuringAStalledDownloadChangesNothingAndSaysSo) {
    server.route("/out/main/station.json", {.body = changed_stations(), .stall_after = 1000});
    const auto before = store::test::files_in(w->folder.paths.DATA);
    // Presses "やめる" once the file stalls; the download window is up inside the menu's action.
    bool gone = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (server.stalled() != 1) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* stop = top->isVisible() ? top->findChild<QPushButton*>("stop") : nullptr;
            if (!stop || !stop->isVisible()) continue;
            stop->click();
            gone = !top->isVisible();
            presser.stop();
        }
    });
    presser.start(10);

    EXPECT_EQ(start_update(), nullptr);
    EXPECT_TRUE(gone);
    EXPECT_EQ(w->dialogs.last("error"), nullptr);
    EXPECT_EQ(w->hint(), std::string(UPDATE_STOPPED));
    EXPECT_TRUE(server.wait_stalled(0));
    EXPECT_EQ(store::test::files_in(w->folder.paths.DATA), before);
    EXPECT_FALSE(fs::exists(temp_folder()));
    EXPECT_EQ(w->store->by_id.at(8010101)->name, "北辰大通");
}

// The stamps the update keeps, and whatever else was written into settings.json while the window
// was open, stay through the window's later saves (folding the look section, the size kept as the
// default): the next check for news asks with the new stamps.
TEST_F(Update, TheWindowsLaterSavesKeepTheNewStampsAndWhatOthersWrote) {
    StationUpdateWindow* window = start_update();
    ASSERT_NE(window, nullptr);
    window->apply();
    w->settle();
    const core::Paths& paths = w->folder.paths;
    core::Json edited = core::load_json(paths.SETTINGS_JSON, nullptr);
    ASSERT_EQ(edited["dataset_stamps"]["kotorail_station.json"]["etag"], "\"s2\"");
    edited["check_updates"] = true;
    edited["note"] = "手で書いたぬん";
    core::save_json(paths.SETTINGS_JSON, edited);

    w->click_part("look_button");
    w->choose({"表示", "ウィンドウサイズ"}, "今のサイズを次回からの既定にする");
    const core::Json settings = core::load_json(paths.SETTINGS_JSON, nullptr);
    EXPECT_EQ(settings["dataset_stamps"]["kotorail_line.json"]["etag"], "\"l2\"");
    EXPECT_EQ(settings["dataset_stamps"]["kotorail_station.json"]["etag"], "\"s2\"");
    EXPECT_EQ(settings["check_updates"], true);
    EXPECT_EQ(settings["note"], "手で書いたぬん");
    EXPECT_EQ(settings["look_open"], test::part<QWidget>(*w->app, "look_frame")->isVisible());
    EXPECT_TRUE(settings.contains("window"));
}

}  // namespace
}  // namespace pitamaru::ui
