/*
 * Runs fetch, missing_at, missing_here and dataset_freshness against a local HTTP server and
 * temporary folders. The fixture routes three bodies on the server and writes the server's address
 * to settings.json in the data folder, where fetch looks it up. Tests then replace routes, plant
 * local files or change the address before a call, and afterwards read back the files, the
 * progress messages and the server's request log. The log and the message list grow across calls
 * within a test, so a later count includes the earlier calls unless the test clears the list.
 */
#include "pipeline/fetcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/json_file.hpp"
#include "core/settings.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::pipeline {
namespace {

using test::HttpServer;
using test::TempDir;

// The bodies are longer than the thousand bytes up to which a local file counts as missing, so a
// fetched one is present on the next run. Their lengths differ so that byte counts cannot be mixed
// up.
const std::string STATIONS(5000, 's');
const std::string LINES(1500, 'l');
const std::string COMPANIES(1200, 'c');

// gtest builds a new fixture for each test, so routes, files and messages do not carry over.
// settings.json lives in dir beside the fetched files and is one of the entries when a test counts
// the folder.
struct Fetch : ::testing::Test {
    HttpServer server;
    TempDir dir;
    net::CurlHttpClient http;
    std::vector<std::string> messages;

    void SetUp() override {
        server.route("/out/main/station.json", {.body = STATIONS});
        server.route("/out/main/line.json", {.body = LINES});
        server.route("/src/company.csv", {.body = COMPANIES});
        // base_url ends in a slash, so the dataset's relative paths can be appended to it as they
        // are.
        set_url(server.base_url());
    }
    void set_url(const std::string& url) {
        core::save_json(dir / "settings.json", core::Json{{"dataset_url", url}});
    }
    bool run(bool force = false) {
        return fetch(http, dir.path(), [this](const std::string& m) { messages.push_back(m); }, {.force = force});
    }
    std::string file(const char* name) { return core::read_file(dir / name); }
};

TEST_F(Fetch, DownloadsTheThreeFilesInOrderWithTheUserAgent) {
    EXPECT_TRUE(run());
    EXPECT_EQ(file("kotorail_station.json"), STATIONS);
    EXPECT_EQ(file("kotorail_line.json"), LINES);
    EXPECT_EQ(file("kotorail_company.csv"), COMPANIES);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "1/3 kotorail_station.json をダウンロード中ぬん...",
                            "1/3 kotorail_station.json (5,000 bytes)",
                            "2/3 kotorail_line.json をダウンロード中ぬん...",
                            "2/3 kotorail_line.json (1,500 bytes)",
                            "3/3 kotorail_company.csv をダウンロード中ぬん...",
                            "3/3 kotorail_company.csv (1,200 bytes)",
                        }));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, "/out/main/station.json");
    EXPECT_EQ(reqs[2].path, "/src/company.csv");
    for (const auto& r : reqs) EXPECT_EQ(r.headers.at("user-agent"), "pitamaru/1.0 (personal hobby tool)");

    // A second run asks nothing.
    messages.clear();
    EXPECT_TRUE(run());
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(messages, (std::vector<std::string>{"1/3 kotorail_station.json は取得済みぬん",
                                                  "2/3 kotorail_line.json は取得済みぬん",
                                                  "3/3 kotorail_company.csv は取得済みぬん"}));
}

TEST_F(Fetch, ReportsEachFilesBytesUnderItsNumber) {
    // A report overwrites the one before it for the same file number, so only the final one is
    // compared and the number of steps in between does not matter.
    std::map<std::size_t, std::pair<std::uint64_t, std::uint64_t>> last;
    EXPECT_TRUE(fetch(http, dir.path(), [](const std::string&) {},
                      {.on_bytes = [&](std::size_t number, std::uint64_t got, std::uint64_t total) {
                          last[number] = {got, total};
                      }}));
    // Numbers start at 1, as in the messages, and the last report must have received equal to
    // total, such as 5000 of 5000 for the first file.
    const std::map<std::size_t, std::pair<std::uint64_t, std::uint64_t>> whole = {
        {1, {STATIONS.size(), STATIONS.size()}}, {2, {LINES.size(), LINES.size()}}, {3, {COMPANIES.size(), COMPANIES.size()}}};
    EXPECT_EQ(last, whole);
}

// Before an address is kept it is asked which files it holds, without downloading them.
TEST_F(Fetch, TellsWhichFilesAnAddressOrAFolderLacks) {
    // The folder lacks only line.json and the partial server has nothing but line.json, so the two
    // lists of missing files complement each other.
    TempDir src;
    src.write("out/main/station.json", STATIONS);
    src.write("src/company.csv", COMPANIES);
    HttpServer partial;
    partial.route("/d/out/main/line.json", {.body = LINES});
    const struct {
        std::string url;
        std::vector<std::string_view> missing;
    } cases[] = {
        {server.base_url(), {}},
        {partial.base_url() + "d/", {"out/main/station.json", "src/company.csv"}},
        {"file://" + src.path().string() + "/", {"out/main/line.json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(missing_at(http, c.url), c.missing);
    }
    for (const auto& r : server.requests()) EXPECT_EQ(r.method, "HEAD");
    // An address that gives no answer throws instead of returning three missing files, so a caller
    // can tell a dead server from a wrong address.
    EXPECT_THROW(missing_at(http, "http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/"), net::HttpError);

    // Here: a file of a thousand bytes or less is as good as missing.
    EXPECT_EQ(missing_here(dir.path()).size(), 3u);
    core::write_file_atomic(dir / "kotorail_line.json", LINES);
    core::write_file_atomic(dir / "kotorail_company.csv", std::string(1000, 'c'));
    // The company file exists but has exactly 1000 bytes, so it is listed; line.json with 1500 is
    // not. missing_here gives local names where missing_at gives the dataset's paths.
    EXPECT_EQ(missing_here(dir.path()), (std::vector<std::string_view>{"kotorail_station.json", "kotorail_company.csv"}));
}

// After a download the server's stamps are kept; a later check asks with them, fetching no body.
TEST_F(Fetch, TellsWhetherTheDatasetChangedSinceItsDownload) {
    // The three files cover the kinds of stamp: only an ETag, both headers, and only
    // Last-Modified. Calling this again with another tag stands for a new station.json; the body
    // stays the same, so only the tag can reveal it.
    const auto stamped = [&](const std::string& etag) {
        server.route("/out/main/station.json", {.body = STATIONS, .headers = {{"ETag", etag}}});
        server.route("/out/main/line.json", {.body = LINES, .headers = {{"ETag", "\"l\""}, {"Last-Modified", "Mon, 14 Dec 2026 09:00:00 GMT"}}});
        server.route("/src/company.csv", {.body = COMPANIES, .headers = {{"Last-Modified", "Mon, 14 Dec 2026 09:00:00 GMT"}}});
    };
    stamped("\"s1\"");
    DatasetStamps stamps;
    EXPECT_TRUE(fetch(http, dir.path(), [](const std::string&) {}, {.stamps = &stamps}));
    EXPECT_EQ(stamps["kotorail_station.json"], (FileStamp{"\"s1\"", ""}));
    EXPECT_EQ(stamps["kotorail_company.csv"], (FileStamp{"", "Mon, 14 Dec 2026 09:00:00 GMT"}));
    core::Settings settings = core::Settings::load(core::Paths::in(dir.path()));
    settings.keep_stamps(stamps);
    settings.save();
    const core::Settings again = core::Settings::load(core::Paths::in(dir.path()));
    EXPECT_EQ(again.dataset_stamps, stamps);
    EXPECT_EQ(again.dataset_url, server.base_url());  // the other settings stay

    const size_t asked = server.requests().size();
    // This server does not judge the conditions itself, so the result has to come from comparing
    // the returned stamps with the kept ones.
    EXPECT_EQ(dataset_freshness(http, server.base_url(), stamps), Freshness::same);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), asked + 3);
    EXPECT_EQ(requests[asked].method, "HEAD");
    EXPECT_EQ(requests[asked].headers.at("if-none-match"), "\"s1\"");
    EXPECT_EQ(requests[asked + 2].headers.at("if-modified-since"), "Mon, 14 Dec 2026 09:00:00 GMT");

    stamped("\"s2\"");
    EXPECT_EQ(dataset_freshness(http, server.base_url(), stamps), Freshness::changed);
    // A server that answers the conditions itself
    server.route("/out/main/station.json", {.status = 304});
    // The 304 alone settles it for station.json, although the answer carries no stamp to compare.
    EXPECT_EQ(dataset_freshness(http, server.base_url(), stamps), Freshness::same);
    // With no stamps there is nothing to compare, so the result is unknown rather than changed.
    EXPECT_EQ(dataset_freshness(http, server.base_url(), {}), Freshness::unknown);
    // A file that is not there, or a server in trouble, is no news of the dataset: it is told as it is.
    for (int status : {404, 503}) {
        // The other two files still answer as unchanged, so the error of the last one must not be
        // hidden by the good results before it.
        server.route("/src/company.csv", {.status = status});
        try {
            dataset_freshness(http, server.base_url(), stamps);
            ADD_FAILURE() << "no error for " << status;
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.kind, net::HttpFailure::status);
            EXPECT_EQ(e.status, status);
        }
    }
    EXPECT_THROW(dataset_freshness(http, "http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/", stamps),
                 net::HttpError);

    // A local copy: its files' times are its stamps.
    TempDir src;
    src.write("out/main/station.json", STATIONS);
    src.write("out/main/line.json", LINES);
    src.write("src/company.csv", COMPANIES);
    // dir already holds the three files and fetch would skip them, which is why a fresh data
    // folder is used.
    TempDir here;
    const std::string url = "file://" + src.path().string() + "/";
    core::save_json(here / "settings.json", core::Json{{"dataset_url", url}});
    DatasetStamps local;
    EXPECT_TRUE(fetch(http, here.path(), [](const std::string&) {}, {.stamps = &local}));
    EXPECT_EQ(dataset_freshness(http, url, local), Freshness::same);
    // Only the time moves, by 30 hours; the bytes stay as they were, so the change is told from
    // the time alone.
    std::filesystem::last_write_time(src / "src/company.csv",
                                     std::filesystem::last_write_time(src / "src/company.csv") + std::chrono::hours(30));
    EXPECT_EQ(dataset_freshness(http, url, local), Freshness::changed);
}

TEST_F(Fetch, KeepsTheAddressBesideTheOtherSettings) {
    core::save_json(dir / "settings.json", core::Json{{"tile_url", "http://127.0.0.1/{z}"}, {"dataset_url", "old/"}});
    core::Settings kept = core::Settings::load(core::Paths::in(dir.path()));
    kept.dataset_url = "file:///data/kotorail/";
    kept.save();
    const core::Json settings = core::load_json(dir / "settings.json", nullptr);
    EXPECT_EQ(settings["tile_url"], "http://127.0.0.1/{z}");
    EXPECT_EQ(core::Settings::load(core::Paths::in(dir.path())).dataset_url, "file:///data/kotorail/");
}

TEST_F(Fetch, RefetchesFilesOfAThousandBytesOrLessAndForce) {
    dir.write("kotorail_station.json", std::string(1000, 'x'));  // exactly the limit: fetched
    dir.write("kotorail_line.json", std::string(1001, 'x'));     // above it: kept
    dir.write("kotorail_company.csv", "");                       // empty: fetched
    run();
    EXPECT_EQ(file("kotorail_station.json"), STATIONS);
    EXPECT_EQ(file("kotorail_line.json"), std::string(1001, 'x'));
    EXPECT_EQ(file("kotorail_company.csv"), COMPANIES);
    EXPECT_EQ(server.requests().size(), 2u);

    run(/*force=*/true);
    EXPECT_EQ(file("kotorail_line.json"), LINES);
    // force ignores the sizes and asks for the three files again: 2 + 3 = 5.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(Fetch, ErrorStatusStopsAtThatFileAndKeepsTheOthers) {
    server.route("/out/main/line.json", {.status = 404, .body = "gone"});
    // Three bytes count as missing, so fetch would replace this file if it went on after the
    // failure of file 2.
    dir.write("kotorail_company.csv", "old");
    try {
        run();
        FAIL() << "no error";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.status, 404);
        EXPECT_EQ(std::string(e.what()), "HTTP 404: " + server.base_url() + "out/main/line.json");
    }
    EXPECT_EQ(file("kotorail_station.json"), STATIONS);
    EXPECT_FALSE(std::filesystem::exists(dir / "kotorail_line.json"));
    EXPECT_EQ(file("kotorail_company.csv"), "old");
    EXPECT_EQ(messages.back(), "2/3 kotorail_line.json をダウンロード中ぬん...");
}

TEST_F(Fetch, AServerInTroubleIsNotTakenForAnAddressWithoutTheFiles) {
    for (int status : {500, 503, 429}) {
        SCOPED_TRACE(status);
        server.route("/out/main/line.json", {.status = status});
        try {
            // For these statuses missing_at throws; listing line.json as missing would make a good
            // address look wrong while the server is overloaded.
            missing_at(http, server.base_url());
            ADD_FAILURE() << "no error";
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.kind, net::HttpFailure::status);
            EXPECT_EQ(e.status, status);
        }
    }
    server.route("/out/main/line.json", {.status = 403});
    // A 403, unlike the three statuses above, counts as the file not being there.
    EXPECT_EQ(missing_at(http, server.base_url()), (std::vector<std::string_view>{"out/main/line.json"}));
}

TEST_F(Fetch, AFileThatStallsIsGivenUpAfterTheIdleWaitAndLeavesNothing) {
    // The server sends 2000 of the 5000 bytes and then goes silent with the connection open.
    server.route("/out/main/station.json", {.body = STATIONS, .stall_after = 2000});
    try {
        fetch(http, dir.path(), [](const std::string&) {}, {.timeouts = {std::chrono::seconds(5), std::chrono::seconds(1)}});
        ADD_FAILURE() << "no error";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind, net::HttpFailure::stalled) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "kotorail_station.json"));
    EXPECT_EQ(server.requests().size(), 1u);
    // The client hung up rather than holding the connection.
    EXPECT_TRUE(server.wait_stalled(0));
}

TEST_F(Fetch, CutOffBodyLeavesNoFileThatCountsAsPresent) {
    // 3000 of 5000 bytes is above the thousand-byte limit. Written straight to the final name, the
    // torn file would count as present and later runs would skip it.
    server.route("/out/main/station.json", {.body = STATIONS, .cut_after = 3000});
    dir.write("kotorail_station.json", "older copy");
    EXPECT_THROW(run(), net::HttpError);
    EXPECT_EQ(file("kotorail_station.json"), "older copy");
    // Two entries also means that no partial download stays in the folder under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // + settings

    server.route("/out/main/station.json", {.body = STATIONS});
    EXPECT_TRUE(run());
    EXPECT_EQ(file("kotorail_station.json"), STATIONS);
}

TEST_F(Fetch, AFilePastItsOwnLimitIsRefusedAndTheOlderCopyKept) {
    ASSERT_TRUE(run());
    for (const DatasetFile& f : FILES) {
        SCOPED_TRACE(f.local);
        const std::string route = "/" + std::string(f.remote);
        const std::string local(f.local);
        // One byte over is the smallest body that must be refused.
        server.route(route, {.body = std::string(f.max_bytes + 1, 'x')});
        dir.write(local, "older copy");  // small enough to count as missing
        try {
            run(/*force=*/true);
            ADD_FAILURE() << "no error";
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.status, 0);
            EXPECT_EQ(std::string(e.what()),
                      "larger than " + std::to_string(f.max_bytes) + " bytes: " + server.base_url() + std::string(f.remote));
        }
        EXPECT_EQ(file(local.c_str()), "older copy");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // the three + settings
        // The next round is forced and asks from the first file again, so this one must be back
        // within its limit or that round would stop here and name the wrong file.
        server.route(route, {.body = "small again"});
    }
}

TEST_F(Fetch, ARaisedTokenAsksNothing) {
    net::CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(fetch(http, dir.path(), [](const std::string&) {}, {.cancel = &cancel}), net::Cancelled);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "kotorail_station.json"));
}

TEST_F(Fetch, RefusedConnectionIsRaised) {
    set_url("http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/");
    EXPECT_THROW(run(), net::HttpError);
    EXPECT_FALSE(std::filesystem::exists(dir / "kotorail_station.json"));
}

TEST_F(Fetch, CreatesMissingFoldersAndNeedsTheAddressOnlyToDownload) {
    TempDir other;
    const auto nested = other / "a/b/data";
    std::filesystem::create_directories(nested.parent_path());
    EXPECT_THROW(fetch(http, nested, [](const std::string&) {}), FetchError);  // no settings there
    // The folder exists although the call threw, so it is created before the address is looked up.
    EXPECT_TRUE(std::filesystem::is_directory(nested));

    core::save_json(nested / "settings.json", core::Json{{"dataset_url", server.base_url()}});
    EXPECT_TRUE(fetch(http, nested, [](const std::string&) {}));
    EXPECT_EQ(core::read_file(nested / "kotorail_line.json"), LINES);

    // Every file present: no address is needed at all.
    std::filesystem::remove(nested / "settings.json");
    EXPECT_TRUE(fetch(http, nested, [](const std::string&) {}));
}

TEST_F(Fetch, MissingAddressNamesTheSetting) {
    set_url("");
    try {
        run();
        FAIL() << "no error";
    } catch (const FetchError& e) {
        EXPECT_NE(std::string(e.what()).find("\"dataset_url\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("settings.json"), std::string::npos) << e.what();
    }
    // The address is checked before the first progress message, so this failure leaves no 1/3 line
    // behind.
    EXPECT_TRUE(messages.empty());
}

// A copy of a data folder (the tools' own `data`, another install's) holds the files under the
// names the program keeps them by; a folder of the dataset's own layout is read first.
TEST_F(Fetch, ReadsAFolderThatHoldsTheFilesUnderTheProgramsNames) {
    TempDir kept;
    kept.write("kotorail_station.json", STATIONS);
    kept.write("kotorail_line.json", LINES);
    kept.write("kotorail_company.csv", COMPANIES);
    // line.json now exists twice: 2000 bytes of L in the dataset's layout and 1500 of l under the
    // program's name. The content shows which one was read.
    kept.write("out/main/line.json", std::string(2000, 'L'));
    const std::string url = "file://" + kept.path().string() + "/";
    EXPECT_TRUE(missing_at(http, url).empty());
    set_url(url);
    DatasetStamps stamps;
    EXPECT_TRUE(fetch(http, dir.path(), [](const std::string&) {}, {.stamps = &stamps}));
    EXPECT_EQ(file("kotorail_station.json"), STATIONS);
    EXPECT_EQ(file("kotorail_line.json"), std::string(2000, 'L'));
    EXPECT_EQ(file("kotorail_company.csv"), COMPANIES);
    // The check must settle on the same copy as the download did; comparing with the time of the
    // other line.json could report a change.
    EXPECT_EQ(dataset_freshness(http, url, stamps), Freshness::same);
    // A folder without them is still told by the dataset's own paths.
    TempDir empty;
    EXPECT_EQ(missing_at(http, "file://" + empty.path().string() + "/").size(), 3u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Fetch, ReadsAFileAddressWithoutTrailingSlash) {
    TempDir src;
    src.write("out/main/station.json", STATIONS);
    src.write("out/main/line.json", LINES);
    src.write("src/company.csv", COMPANIES);
    // Plain joining would run the folder's name into out/main/station.json, so the slash has to be
    // supplied when the address is used.
    set_url("file://" + src.path().string());
    EXPECT_TRUE(run());
    EXPECT_EQ(file("kotorail_company.csv"), COMPANIES);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace pitamaru::pipeline
