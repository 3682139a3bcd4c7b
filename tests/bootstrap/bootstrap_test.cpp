// The whole first start as the program runs it: window, worker, fetch and build into a real data
// folder, and the one error box on failure. Error boxes are recorded instead of shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bootstrap/bootstrap.hpp"
#include "bootstrap/bootstrap_window.hpp"
#include "core/app.hpp"
#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "store/master_file.hpp"
#include "store/store.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::bootstrap {
namespace {

namespace fs = std::filesystem;

const char* const DATASET_FILES[] = {"kotorail_station.json", "kotorail_line.json", "kotorail_company.csv"};

struct Shown {
    std::string title, text;
};

struct FirstStart : ::testing::Test {
    net::CurlHttpClient http;
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir / "data");
    std::vector<Shown> shown;
    ShowError record = [this](const std::string& title, const std::string& text) { shown.push_back({title, text}); };

    // A window that never closes by itself would hang the test; this turns that into a failure.
    QTimer watchdog;
    bool watchdog_fired = false;

    void SetUp() override {
        fs::create_directories(paths.DATA);
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            watchdog_fired = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->close();
        });
        watchdog.start(std::chrono::seconds(60));
    }
    void TearDown() override { EXPECT_FALSE(watchdog_fired) << "the first-run window did not close by itself"; }

    void set_dataset_url(const std::string& url) {
        core::save_json(paths.SETTINGS_JSON, core::Json{{"dataset_url", url}});
    }
};

std::string sample_url() { return "file://" + fs::path(SAMPLE_DATASET).string() + "/"; }

TEST_F(FirstStart, BuildsTheStationMasterAndShowsNoError) {
    const struct {
        const char* name;
        std::function<void(FirstStart&)> prepare;
    } cases[] = {
        {"downloaded from a file:// dataset", [](FirstStart& t) { t.set_dataset_url(sample_url()); }},
        // No address at all: the run only succeeds when nothing is downloaded.
        {"dataset files already present",
         [](FirstStart& t) {
             const fs::path sample(SAMPLE_DATASET);
             fs::copy_file(sample / "out/main/station.json", t.paths.DATA / "kotorail_station.json");
             fs::copy_file(sample / "out/main/line.json", t.paths.DATA / "kotorail_line.json");
             fs::copy_file(sample / "src/company.csv", t.paths.DATA / "kotorail_company.csv");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        c.prepare(*this);

        EXPECT_TRUE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
        EXPECT_TRUE(shown.empty()) << shown.front().text;
        for (const char* name : DATASET_FILES) EXPECT_GT(fs::file_size(paths.DATA / name), 1000u) << name;
        EXPECT_EQ(core::load_json(paths.STATIONS_JSON, nullptr)["count"], 347);
        EXPECT_EQ(core::load_json(paths.VORONOI_JSON, nullptr)["count"], 347);
        // The window is gone once the function returns.
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(FirstStart, AFailureSaysWhatToDoAboutItsCauseWithTheErrorsKindAndMessage) {
    const int closed = test::HttpServer::closed_port();
    test::HttpServer server;  // answers 404 for what it does not hold
    const struct {
        const char* name;
        std::function<void(FirstStart&)> prepare;
        std::string kind;     // what follows the fixed text and the advice
        std::string message;  // a piece of the error's message
        std::string advice;   // a piece of what the box tells the user to do
        bool folder_made;
    } cases[] = {
        {"connection refused",
         [closed](FirstStart& t) { t.set_dataset_url("http://127.0.0.1:" + std::to_string(closed) + "/"); },
         "HttpError: ", "127.0.0.1:" + std::to_string(closed), "ネット", true},
        // A refusal of another kind than a wrong address's ends the start as before.
        {"a server that fails",
         [&server](FirstStart& t) {
             server.route("/busy/out/main/station.json", {.status = 503});
             t.set_dataset_url(server.base_url() + "busy/");
         },
         "HttpError: ", "HTTP 503", "調子が悪い", true},
        // Stored but unreadable: larger than a failed download, so the fetcher keeps them.
        {"unreadable dataset files",
         [](FirstStart& t) {
             for (const char* name : DATASET_FILES) core::write_file_atomic(t.paths.DATA / name, std::string(1500, '#'));
         },
         "BuildError: ", "kotorail_", "駅データを作れなかった", true},
        {"data folder cannot be made",
         [](FirstStart& t) {
             t.dir.write("blocker", "a file where a folder should be");
             t.paths = core::Paths::in(t.dir / "blocker" / "data");
         },
         "FileError: ", "blocker", "ディスクの空き", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        c.prepare(*this);

        EXPECT_FALSE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, core::APP_NAME);
        const std::string& text = shown[0].text;
        ASSERT_TRUE(text.starts_with(FAILURE_TEXT)) << text;
        const size_t error_at = text.find("\n\n", FAILURE_TEXT.size());
        ASSERT_NE(error_at, std::string::npos) << text;
        const std::string advice = text.substr(FAILURE_TEXT.size(), error_at - FAILURE_TEXT.size());
        EXPECT_NE(advice.find(c.advice), std::string::npos) << advice;
        // the network is blamed only when no server answered
        EXPECT_EQ(advice.find("ネット") != std::string::npos, c.kind == "HttpError: " && c.advice == "ネット") << advice;
        EXPECT_TRUE(text.substr(error_at + 2).starts_with("詳しく: " + c.kind)) << text;
        EXPECT_NE(text.find(c.message, error_at), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(paths.STATIONS_JSON));
        EXPECT_EQ(fs::is_directory(paths.DATA), c.folder_made);
        paths = core::Paths::in(dir / "data");
    }
}

// Runs the event loop until `done` holds, for at most twenty seconds; whether it came to hold.
bool wait_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The first-run window once it is on screen, or nullptr when it never comes.
BootstrapWindow* shown_window() {
    BootstrapWindow* window = nullptr;
    wait_until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (window = dynamic_cast<BootstrapWindow*>(w))) return true;
        return false;
    });
    return window;
}

TEST_F(FirstStart, WithoutAnAddressTheWindowAsksChecksAndKeepsIt) {
    test::HttpServer server;
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::HttpServer::closed_port()) + "/";
    QString said, detail;
    bool steps_done = false;
    // Plays the user once the window is up: three addresses that do not serve, then a folder.
    QTimer::singleShot(0, [&] {
        BootstrapWindow* window = shown_window();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->asking());
        auto* address = window->findChild<QLineEdit*>("address");
        auto* message = window->findChild<QLabel*>("ask_message");
        const auto answer_to = [&](const std::string& typed) {
            message->clear();
            address->setText(QString::fromStdString(typed));
            window->submit();
            EXPECT_TRUE(wait_until([&] { return !message->text().isEmpty() && address->isEnabled(); })) << typed;
            said = message->text();
            detail = message->toolTip();
        };
        answer_to("dataset");
        EXPECT_TRUE(said.contains("https://")) << said.toStdString();
        answer_to(server.base_url() + "nothing/");
        EXPECT_TRUE(said.contains(QString::fromUtf8("無かった")) && said.contains("out/main/station.json") &&
                    said.contains("src/company.csv"))
            << said.toStdString();
        answer_to(refused);
        EXPECT_TRUE(said.contains(QString::fromUtf8("返事が無かった"))) << said.toStdString();
        EXPECT_TRUE(detail.contains("127.0.0.1")) << detail.toStdString();
        EXPECT_TRUE(window->asking());
        EXPECT_FALSE(fs::exists(paths.SETTINGS_JSON));

        // The folder button: the folder chosen stands for its file:// address.
        window->findChild<QPushButton*>("pick_folder")->click();
        EXPECT_TRUE(wait_until([&] { return !window->asking(); }));
        steps_done = true;
    });
    std::vector<std::string> asked;
    const PickFolder pick = [&](const std::string& title) -> std::optional<std::string> {
        asked.push_back(title);
        return fs::path(SAMPLE_DATASET).string();
    };
    EXPECT_TRUE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record, pick));
    EXPECT_TRUE(steps_done);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    EXPECT_EQ(core::load_json(paths.SETTINGS_JSON, nullptr)["dataset_url"], sample_url());
    EXPECT_EQ(core::load_json(paths.STATIONS_JSON, nullptr)["count"], 347);
}

// A copy of another install's data folder, or the tools' `data`, holds the files under the names
// the program keeps them by: the folder picked is taken as it is.
TEST_F(FirstStart, AFolderPickedThatHoldsTheFilesAsTheProgramKeepsThemIsTaken) {
    const fs::path copy = dir / "tools data";
    fs::create_directories(copy);
    const fs::path sample(SAMPLE_DATASET);
    fs::copy_file(sample / "out/main/station.json", copy / "kotorail_station.json");
    fs::copy_file(sample / "out/main/line.json", copy / "kotorail_line.json");
    fs::copy_file(sample / "src/company.csv", copy / "kotorail_company.csv");
    QString said;
    QTimer::singleShot(0, [&] {
        BootstrapWindow* window = shown_window();
        ASSERT_TRUE(window);
        window->findChild<QPushButton*>("pick_folder")->click();
        auto* message = window->findChild<QLabel*>("ask_message");
        // Refused, the window says why and waits for another answer: it is closed then.
        if (!wait_until([&] { return !window->asking() || message->text().contains(QString::fromUtf8("無かった")); }) ||
            window->asking()) {
            said = message->text();
            window->close();
        }
    });
    const PickFolder pick = [&](const std::string&) -> std::optional<std::string> { return copy.string(); };
    EXPECT_TRUE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record, pick)) << said.toStdString();
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    EXPECT_EQ(core::load_json(paths.STATIONS_JSON, nullptr)["count"], 347);
    for (const char* name : DATASET_FILES)
        EXPECT_EQ(core::read_file(paths.DATA / name), core::read_file(copy / name)) << name;
}

// The sample dataset on the loopback server, its station file as given.
void serve_sample(test::HttpServer& server, test::HttpServer::Reply station) {
    const fs::path sample(SAMPLE_DATASET);
    server.route("/out/main/station.json", std::move(station));
    server.route("/out/main/line.json", {.body = core::read_file(sample / "out/main/line.json")});
    server.route("/src/company.csv", {.body = core::read_file(sample / "src/company.csv")});
}

std::string sample_stations() { return core::read_file(fs::path(SAMPLE_DATASET) / "out/main/station.json"); }

// The GET requests the server had for `path`.
long gets_of(const test::HttpServer& server, const std::string& path) {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [&](const auto& r) { return r.method == "GET" && r.path == path; });
}

// The files in `folder` set aside from `name`, which carry the day and time in their names.
std::vector<fs::path> set_aside_from(const fs::path& folder, const std::string& name) {
    const std::regex kept(std::regex_replace(name, std::regex("\\."), "\\.") + R"(\.broken-\d{8}-\d{6}(-\d+)?)");
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), kept)) found.push_back(entry.path());
    return found;
}

TEST_F(FirstStart, AFileTheBuildCannotReadIsSetAsideAndDownloadedAgainAtTheNextStart) {
    test::HttpServer server;
    const std::string whole = sample_stations();
    const std::string cut = whole.substr(0, whole.size() / 2);
    serve_sample(server, {.body = cut});
    set_dataset_url(server.base_url());

    EXPECT_FALSE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
    const std::vector<fs::path> kept = set_aside_from(paths.DATA, "kotorail_station.json");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(core::read_file(kept[0]), cut);
    EXPECT_FALSE(fs::exists(paths.DATA / "kotorail_station.json"));
    // The box names the file the build could not read and where it went.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find(kept[0].filename().string()), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("BuildError: "), std::string::npos) << shown[0].text;

    // The next start: the server has the whole file now.
    serve_sample(server, {.body = whole});
    EXPECT_TRUE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
    EXPECT_EQ(shown.size(), 1u) << shown.back().text;
    EXPECT_EQ(core::load_json(paths.STATIONS_JSON, nullptr)["count"], 347);
    // Only the file set aside was downloaded again; the one set aside is still there.
    EXPECT_EQ(gets_of(server, "/out/main/station.json"), 2);
    EXPECT_EQ(gets_of(server, "/out/main/line.json"), 1);
    EXPECT_EQ(gets_of(server, "/src/company.csv"), 1);
    EXPECT_EQ(core::read_file(kept[0]), cut);
}

// Plays the user at every first-run window that asks for the address: notes the question and the
// address written in, and answers with the next of `answers` (none left: closes the window).
struct Player {
    std::vector<std::string> answers;
    std::vector<QString> questions, details, written;
    QTimer timer;
    BootstrapWindow* answered = nullptr;  // the window last answered, until it stops asking

    explicit Player(std::vector<std::string> given) : answers(std::move(given)) {
        QObject::connect(&timer, &QTimer::timeout, [this] { _look(); });
        timer.start(10);
    }
    void _look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = dynamic_cast<BootstrapWindow*>(w);
            if (!window || !window->isVisible() || !window->asking() || window == answered) continue;
            auto* address = window->findChild<QLineEdit*>("address");
            if (!address->isEnabled()) continue;  // a check under way
            questions.push_back(window->findChild<QLabel*>("ask_message")->text());
            details.push_back(window->findChild<QLabel*>("ask_message")->toolTip());
            written.push_back(address->text());
            if (answers.empty()) {
                window->close();
                return;
            }
            answered = window;
            address->setText(QString::fromStdString(answers.front()));
            answers.erase(answers.begin());
            window->submit();
        }
    }
};

TEST_F(FirstStart, AnAddressWhoseServerHasNoSuchFilesIsAskedForAgain) {
    test::HttpServer server;
    const std::string cases[] = {server.base_url() + "nothing/", "file:///no/such/dataset/"};
    for (const std::string& wrong : cases) {
        SCOPED_TRACE(wrong);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        set_dataset_url(wrong);
        Player player({fs::path(SAMPLE_DATASET).string()});

        EXPECT_TRUE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
        EXPECT_TRUE(shown.empty()) << shown.front().text;
        ASSERT_EQ(player.questions.size(), 1u);
        // The question says which address failed and how, with the address written in to be mended;
        // the status line is the detail's.
        EXPECT_TRUE(player.questions[0].contains(QString::fromStdString(wrong)) &&
                    player.questions[0].contains(QString::fromUtf8("ファイルが無かった")))
            << player.questions[0].toStdString();
        EXPECT_FALSE(player.questions[0].contains("HTTP")) << player.questions[0].toStdString();
        EXPECT_TRUE(player.details[0].startsWith(QString::fromUtf8("詳しく: ")) && player.details[0].contains("404"))
            << player.details[0].toStdString();
        EXPECT_EQ(player.written[0], QString::fromStdString(wrong));
        EXPECT_EQ(core::load_json(paths.SETTINGS_JSON, nullptr)["dataset_url"], sample_url());
        EXPECT_EQ(core::load_json(paths.STATIONS_JSON, nullptr)["count"], 347);
    }
}

TEST_F(FirstStart, ATypedAddressIsKeptOnlyOnceItsDownloadSucceeded) {
    const std::string whole = sample_stations();
    const struct {
        const char* name;
        test::HttpServer::Reply station;
        bool ok;
    } cases[] = {
        // The check asks for the files' status only, so a body cut short passes it.
        {"the download is cut short", {.body = whole, .cut_after = 2000}, false},
        {"the download succeeds", {.body = whole}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        test::HttpServer server;
        serve_sample(server, c.station);
        Player player({server.base_url()});

        EXPECT_EQ(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record), c.ok);
        EXPECT_EQ(shown.size(), c.ok ? 0u : 1u);
        EXPECT_EQ(player.questions.size(), 1u);
        const core::Json settings = core::load_json(paths.SETTINGS_JSON, core::Json::object());
        EXPECT_EQ(settings.contains("dataset_url"), c.ok) << settings.dump();
        if (c.ok) {
            EXPECT_EQ(settings["dataset_url"], server.base_url());
        }
    }
}

TEST_F(FirstStart, AStationMasterThatCannotBeReadIsMadeAgainAndTheStoreOpensWithItsRecords) {
    const struct {
        const char* name;
        bool dataset_here;
        std::string greeting;  // what the window says while it works
    } cases[] = {
        {"beside the dataset files: nothing is downloaded", true, std::string(REBUILD_GREETING)},
        {"without them: downloaded as at the first start", false, "はじめまして、ぴたまるぬん"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        const fs::path sample(SAMPLE_DATASET);
        fs::copy_file(sample / "out/main/station.json", paths.DATA / "kotorail_station.json");
        fs::copy_file(sample / "out/main/line.json", paths.DATA / "kotorail_line.json");
        fs::copy_file(sample / "src/company.csv", paths.DATA / "kotorail_company.csv");
        pipeline::build(paths.DATA, {});
        store::StationId taken = 0;
        {
            store::Store store(paths);
            store.open();
            taken = store.stations.front().id;
            store.set_visited({taken}, true);
        }
        const std::string master = core::read_file(paths.STATIONS_JSON);
        const std::string damaged = master.substr(0, master.size() / 3);
        core::write_file_atomic(paths.STATIONS_JSON, damaged);
        if (!c.dataset_here)
            for (const char* name : DATASET_FILES) fs::remove(paths.DATA / name);
        test::HttpServer server;
        serve_sample(server, {.body = sample_stations()});
        set_dataset_url(server.base_url());

        // The window is up until its first poll at the least, so a look every few milliseconds sees it.
        std::set<std::string> greetings;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && dynamic_cast<BootstrapWindow*>(w))
                    greetings.insert(w->findChild<QLabel*>("greeting")->text().toStdString());
        });
        look.start(5);
        store::Store store(paths);
        std::vector<Shown> told;
        const ShowError tell = [&](const std::string& title, const std::string& text) { told.push_back({title, text}); };
        EXPECT_TRUE(open_mending_master(paths, [&] { store.open(); }, [&] { return store::master_reads(paths.STATIONS_JSON); },
                                        fetch_and_build(http), check_dataset(http), record, tell));
        EXPECT_TRUE(shown.empty()) << shown.front().text;
        EXPECT_EQ(greetings, std::set<std::string>{c.greeting});
        EXPECT_EQ(store.stations.size(), 347u);
        EXPECT_TRUE(store.visited.contains(taken));
        EXPECT_EQ(server.requests().size(), c.dataset_here ? 0u : 3u);
        const std::vector<fs::path> kept = set_aside_from(paths.DATA, "stations.json");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(core::read_file(kept[0]), damaged);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].title, core::APP_NAME);
        EXPECT_NE(told[0].text.find(kept[0].filename().string()), std::string::npos) << told[0].text;
    }
}

TEST_F(FirstStart, AFailureToOpenThatIsNotTheMastersLeavesTheMasterAlone) {
    fs::copy_file(fs::path(SAMPLE_DATASET) / "out/main/station.json", paths.DATA / "kotorail_station.json");
    fs::copy_file(fs::path(SAMPLE_DATASET) / "out/main/line.json", paths.DATA / "kotorail_line.json");
    fs::copy_file(fs::path(SAMPLE_DATASET) / "src/company.csv", paths.DATA / "kotorail_company.csv");
    pipeline::build(paths.DATA, {});
    const std::string master = core::read_file(paths.STATIONS_JSON);
    const auto open = [] { throw store::StoreError("database is locked"); };
    EXPECT_THROW(open_mending_master(paths, open, [&] { return store::master_reads(paths.STATIONS_JSON); }, fetch_and_build(http),
                                     check_dataset(http), record, record),
                 store::StoreError);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(core::read_file(paths.STATIONS_JSON), master);
    EXPECT_TRUE(set_aside_from(paths.DATA, "stations.json").empty());
}

// A job that works until it is told to stop, then keeps logging and fails.
struct LateJob {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    // Set when the job stopped waiting on its own: nobody raised its token.
    bool gave_up = false;

    void wait_for_cancel(const net::CancelToken& cancel) {
        std::unique_lock lock(mutex);
        started = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancel.cancelled() && std::chrono::steady_clock::now() < until)
            cv.wait_for(lock, std::chrono::milliseconds(5));
        gave_up = !cancel.cancelled();
    }
    bool gave_up_waiting() {
        std::lock_guard lock(mutex);
        return gave_up;
    }
    bool has_started() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// Fulfils its promise when the last copy of the job holding it is destroyed: for the worker
// thread that happens after it has recorded the outcome and put the end marker.
struct Farewell {
    std::promise<void> gone;
    ~Farewell() { gone.set_value(); }
};

// Closes the first-run window, as the user does, once `ready` says the work is under way.
struct Closer {
    QTimer timer;
    explicit Closer(std::function<bool()> ready) {
        QObject::connect(&timer, &QTimer::timeout, [ready = std::move(ready)] {
            if (!ready()) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QString::fromUtf8("ぴたまる")) w->close();
        });
        timer.start(10);
    }
};

TEST_F(FirstStart, AWindowClosedEarlyCancelsTheJobAndWaitsForTheWorker) {
    auto late = std::make_shared<LateJob>();
    auto farewell = std::make_shared<Farewell>();
    std::future<void> worker_gone = farewell->gone.get_future();
    bool ok = true;
    set_dataset_url("file:///never/asked/");
    {
        Job job = [late, farewell](const fs::path&, const std::string&, const core::Log& log, const pipeline::FileBytes&,
                                   const net::CancelToken& cancel) {
            late->wait_for_cancel(cancel);
            for (int i = 0; i < 1000; ++i) log("late message " + std::to_string(i));
            throw pipeline::BuildError("built too late");
        };
        farewell.reset();
        Closer closer([&] { return late->has_started(); });
        ok = bootstrap_stations(paths, job, check_dataset(http), record);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, core::APP_NAME);
    // The worker had recorded nothing when the window closed.
    EXPECT_EQ(shown[0].text, std::string(FAILURE_TEXT) + std::string(CLOSED_EARLY));

    // The worker was told to stop and had ended, its copy of the job with it, before the call returned.
    EXPECT_EQ(worker_gone.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(late->gave_up_waiting());
}

TEST_F(FirstStart, AWindowClosedMidDownloadEndsTheTransferAndKeepsNothing) {
    test::HttpServer server;
    server.route("/out/main/station.json", {.body = std::string(100000, 's'), .stall_after = 1000});
    set_dataset_url(server.base_url());
    {
        Closer closer([&] { return server.stalled() == 1; });
        EXPECT_FALSE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, std::string(FAILURE_TEXT) + std::string(CLOSED_EARLY));
    // The client hung up instead of waiting out the server's silence, and asked for nothing more.
    EXPECT_TRUE(server.wait_stalled(0));
    EXPECT_EQ(server.requests().size(), 1u);
    // Only the settings: no part of the file and nothing built.
    EXPECT_EQ(std::distance(fs::directory_iterator(paths.DATA), {}), 1);
}

// The first start's fetch with an idle wait of a second instead of half a minute, so that a
// stalled file is given up on soon.
Job quick_fetch(net::HttpClient& http) {
    return [&http](const fs::path& data, const std::string& url, const core::Log& log, const pipeline::FileBytes& on_bytes,
                   const net::CancelToken& cancel) {
        pipeline::fetch(http, data, log,
                        {.cancel = &cancel, .on_bytes = on_bytes, .url = url,
                         .timeouts = {std::chrono::seconds(5), std::chrono::seconds(1)}});
    };
}

// Words of the library (English) outside the "詳しく:" lines; the names of the settings file
// and its key are the program's own.
std::string english_outside_details(const std::string& text) {
    std::string rest = std::regex_replace(text, std::regex("詳しく: [^\n]*"), "");
    rest = std::regex_replace(rest, std::regex("settings\\.json|dataset_url"), "");
    std::smatch word;
    return std::regex_search(rest, word, std::regex("[A-Za-z]{2,}")) ? word.str() : std::string();
}

TEST_F(FirstStart, EachFailureOfTheServerIsToldApartInJapaneseWithTheLibrarysWordsBelow) {
    test::HttpServer server;
    server.route("/stalls/out/main/station.json", {.body = std::string(100000, 's'), .stall_after = 1000});
    server.route("/500/out/main/station.json", {.status = 500});
    server.route("/503/out/main/station.json", {.status = 503});
    const struct {
        const char* name;
        std::string url;
        const char* said;    // a piece of what the player reads first
        const char* detail;  // a piece of the "詳しく:" line
    } cases[] = {
        {"a file that stalls", server.base_url() + "stalls/", "途中で返事をしなくなった", "stalls/out/main/station.json"},
        {"no such file", server.base_url() + "none/", "ファイルが無かった", "HTTP 404"},
        {"a server error", server.base_url() + "500/", "調子が悪い", "HTTP 500"},
        {"a server unavailable", server.base_url() + "503/", "調子が悪い", "HTTP 503"},
        {"nobody at the port", "http://127.0.0.1:" + std::to_string(test::HttpServer::closed_port()) + "/", "返事が無かった",
         "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // At the first start a missing file asks for the address again instead (tested above).
        for (const bool update : {false, true}) {
            if (!update && std::string(c.detail) == "HTTP 404") continue;
            SCOPED_TRACE(std::string(c.name) + (update ? " (update)" : " (first start)"));
            fs::remove_all(paths.DATA);
            fs::create_directories(paths.DATA);
            set_dataset_url(c.url);
            shown.clear();
            if (update) {
                EXPECT_EQ(fetch_with_progress(paths.DATA, quick_fetch(http), {"g", "n"}, record), Fetched::failed);
            } else {
                EXPECT_FALSE(bootstrap_stations(paths, quick_fetch(http), check_dataset(http), record));
            }
            ASSERT_EQ(shown.size(), 1u);
            const std::string& text = shown[0].text;
            EXPECT_TRUE(text.starts_with(update ? UPDATE_FAILURE_TEXT : FAILURE_TEXT)) << text;
            const size_t details = text.rfind("\n詳しく: HttpError: ");
            ASSERT_NE(details, std::string::npos) << text;
            EXPECT_NE(text.substr(0, details).find(c.said), std::string::npos) << text;
            EXPECT_NE(text.find(c.detail, details), std::string::npos) << text;
            EXPECT_EQ(english_outside_details(text), "") << text;
            EXPECT_EQ(std::distance(fs::directory_iterator(paths.DATA), {}), 1);  // the settings alone
        }
    }
}

// Presses "やめる" once `ready` says the work is under way; notes whether the window was gone
// at once.
struct Stopper {
    QTimer timer;
    int pressed = 0;
    bool gone = false;
    explicit Stopper(std::function<bool()> ready) {
        QObject::connect(&timer, &QTimer::timeout, [this, ready = std::move(ready)] {
            if (pressed || !ready()) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = dynamic_cast<BootstrapWindow*>(w);
                if (!window || !window->isVisible()) continue;
                auto* stop = window->findChild<QPushButton*>("stop");
                if (!stop || !stop->isVisible()) continue;
                stop->click();
                ++pressed;
                gone = !window->isVisible();
            }
        });
        timer.start(10);
    }
};

TEST_F(FirstStart, TheStopButtonEndsAStalledDownloadAtOnceAndKeepsNothing) {
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "first start");
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        test::HttpServer server;
        server.route("/out/main/station.json", {.body = std::string(100000, 's'), .stall_after = 1000});
        set_dataset_url(server.base_url());
        {
            Stopper stopper([&] { return server.stalled() == 1; });
            if (update) {
                EXPECT_EQ(fetch_with_progress(paths.DATA, fetch_and_build(http), {"g", "n"}, record), Fetched::stopped);
            } else {
                EXPECT_FALSE(bootstrap_stations(paths, fetch_and_build(http), check_dataset(http), record));
            }
            EXPECT_EQ(stopper.pressed, 1);
            EXPECT_TRUE(stopper.gone);
        }
        // At the first start the program ends as when the window is closed; an update says nothing.
        if (update) {
            EXPECT_TRUE(shown.empty()) << shown.front().text;
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, std::string(FAILURE_TEXT) + std::string(CLOSED_EARLY));
        }
        // The client hung up at once and asked for nothing more; no part of the file was kept.
        EXPECT_TRUE(server.wait_stalled(0));
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(std::distance(fs::directory_iterator(paths.DATA), {}), 1);
    }
}

TEST_F(FirstStart, AWindowClosedDuringTheBuildStopsItAndLeavesNoStationData) {
    auto stamps = std::make_shared<pipeline::DatasetStamps>();
    const struct {
        const char* name;
        Job job;
        bool dataset_here;
    } cases[] = {
        {"the first start, its dataset files here", fetch_and_build(http), true},
        {"a later update's download and build", fetch_and_build_anew(http, sample_url(), stamps), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(paths.DATA);
        fs::create_directories(paths.DATA);
        shown.clear();
        if (c.dataset_here) {
            const fs::path sample(SAMPLE_DATASET);
            fs::copy_file(sample / "out/main/station.json", paths.DATA / "kotorail_station.json");
            fs::copy_file(sample / "out/main/line.json", paths.DATA / "kotorail_line.json");
            fs::copy_file(sample / "src/company.csv", paths.DATA / "kotorail_company.csv");
        } else {
            set_dataset_url(sample_url());  // nothing to ask
        }
        // The build is held as it begins on the stations, until the window has gone and raised
        // the token; then it goes on by itself.
        auto late = std::make_shared<LateJob>();
        Job held = [late, inner = c.job](const fs::path& data, const std::string& url, const core::Log& log,
                                         const pipeline::FileBytes& on_bytes, const net::CancelToken& cancel) {
            inner(data, url,
                  [&](const std::string& m) {
                      log(m);
                      if (m == "駅を読み込み中ぬん...") late->wait_for_cancel(cancel);
                  },
                  on_bytes, cancel);
        };
        {
            Closer closer([&] { return late->has_started(); });
            EXPECT_FALSE(bootstrap_stations(paths, held, check_dataset(http), record));
        }
        EXPECT_FALSE(late->gave_up_waiting());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string(FAILURE_TEXT) + std::string(CLOSED_EARLY));
        // The dataset files and nothing of the build: no station data, no temporary file.
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(paths.DATA)) files.insert(entry.path().filename().string());
        std::set<std::string> expected(std::begin(DATASET_FILES), std::end(DATASET_FILES));
        if (!c.dataset_here) expected.insert("settings.json");
        EXPECT_EQ(files, expected);
    }
}

}  // namespace
}  // namespace pitamaru::bootstrap
