// The first-run worker on the test's own thread: the order of what it puts on the queue, the
// outcome it records, and the error text the user will read.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/first_run_worker.hpp"
#include "core/atomic_file.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "pipeline/fetcher.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::bootstrap {
namespace {

namespace fs = std::filesystem;

std::vector<ProgressItem> drain(ProgressQueue& queue) {
    std::vector<ProgressItem> items;
    while (auto item = queue.try_take()) items.push_back(*item);
    return items;
}

template <typename E>
std::exception_ptr thrown(E e) {
    return std::make_exception_ptr(std::move(e));
}

TEST(ErrorText, NamesTheKindBeforeTheMessage) {
    const struct {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {thrown(net::HttpError(0, "Couldn't connect to server: http://127.0.0.1:9/x")),
         "HttpError: Couldn't connect to server: http://127.0.0.1:9/x"},
        {thrown(net::status_error(404, "http://h/out/main/line.json")),
         "HttpError: HTTP 404: http://h/out/main/line.json"},
        {thrown(pipeline::FetchError("駅データの取得先が決まっていないぬん。")),
         "FetchError: 駅データの取得先が決まっていないぬん。"},
        {thrown(pipeline::BuildError("駅のデータ(kotorail_station.json)が無いぬん。")),
         "BuildError: 駅のデータ(kotorail_station.json)が無いぬん。"},
        {thrown(core::FileError("/d/stations.json: No space left on device")),
         "FileError: /d/stations.json: No space left on device"},
        {thrown(std::out_of_range("index 7")), "out_of_range: index 7"},
        {thrown(std::bad_alloc()), std::string("bad_alloc: ") + std::bad_alloc().what()},
        {thrown(42), "UnknownError: "},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.error), c.text);

    const std::string fs_text = error_text(thrown(
        fs::filesystem_error("cannot create directory", fs::path("/x"), std::make_error_code(std::errc::permission_denied))));
    EXPECT_TRUE(fs_text.starts_with("FileError: ")) << fs_text;
    EXPECT_NE(fs_text.find("/x"), std::string::npos) << fs_text;
}

struct Worker : ::testing::Test {
    test::TempDir dir;
    FirstRunState state;
};

TEST_F(Worker, CreatesTheFolderRunsTheJobAndEndsTheQueue) {
    const fs::path data = dir / "a" / "b" / "data";
    fs::path seen;
    run_worker(state, data,
               [&](const fs::path& d, const std::string&, const core::Log& log, const pipeline::FileBytes& on_bytes, const net::CancelToken&) {
                   seen = d;
                   EXPECT_TRUE(fs::is_directory(d));
                   log("one");
                   on_bytes(1, 100, 4000);
                   on_bytes(1, 2000, 4000);
                   log("two");
               });
    EXPECT_EQ(seen, data);
    const FirstRunResult result = state.result();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, "");

    const auto items = drain(state.queue);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].message, "one");
    EXPECT_FALSE(items[0].end);
    EXPECT_EQ(items[1].message, "two");
    EXPECT_TRUE(items[2].end);
    EXPECT_EQ(items[2].message, "");
    // Of the byte counts only the latest waits for the window.
    EXPECT_EQ(state.queue.take_received(), (Received{1, 2000, 4000}));
    EXPECT_FALSE(state.queue.take_received());
}

TEST_F(Worker, AFailedJobIsRecordedAndTheMarkerStillComesLast) {
    run_worker(state, dir.path(), [](const fs::path&, const std::string&, const core::Log& log, const pipeline::FileBytes&, const net::CancelToken&) {
        log("1/3 kotorail_station.json をダウンロード中ぬん...");
        throw net::status_error(503, "http://h/out/main/station.json");
    });
    const FirstRunResult result = state.result();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "HttpError: HTTP 503: http://h/out/main/station.json");

    const auto items = drain(state.queue);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].message, "1/3 kotorail_station.json をダウンロード中ぬん...");
    EXPECT_TRUE(items[1].end);
}

TEST_F(Worker, AFolderThatCannotBeMadeFailsBeforeTheJob) {
    dir.write("blocker", "a file where the data folder's parent should be");
    bool ran = false;
    run_worker(state, dir / "blocker" / "data",
               [&](const fs::path&, const std::string&, const core::Log&, const pipeline::FileBytes&, const net::CancelToken&) { ran = true; });
    EXPECT_FALSE(ran);
    const FirstRunResult result = state.result();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.starts_with("FileError: ")) << result.error;
    EXPECT_NE(result.error.find("blocker"), std::string::npos) << result.error;

    const auto items = drain(state.queue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].end);
}

TEST_F(Worker, ItsThreadIsTheStatesLastOwnerWhileItRuns) {
    auto shared = std::make_shared<FirstRunState>();
    std::weak_ptr<FirstRunState> watch = shared;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread worker = start_worker(std::move(shared), dir.path(),
                                      [released](const fs::path&, const std::string&, const core::Log& log, const pipeline::FileBytes&, const net::CancelToken&) {
                                          released.wait();
                                          log("still here");
                                      });
    // Nobody but the worker holds the state now (as after a window closed early).
    EXPECT_FALSE(watch.expired());
    release.set_value();
    worker.join();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace pitamaru::bootstrap
