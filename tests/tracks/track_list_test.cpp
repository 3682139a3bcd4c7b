// The GPS log list without an event loop: its workers' news reach an owner through the post
// hook alone, and the owner takes it in on its own thread.
#include "tracks/track_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::tracks {
namespace {

namespace fs = std::filesystem;

const std::string WALK = "<gpx><wpt lat=\"35.1\" lon=\"139.2\"/><wpt lat=\"35.3\" lon=\"139.4\"/></gpx>";
const std::string RIDE = "lat,lon\n34.6,135.5\n34.7,135.6\n34.8,135.7\n";

// An owner with a thread of its own: a post wakes it, and it takes the news in there.
struct Owner {
    test::TempDir dir;
    core::Paths paths = core::Paths::in(dir.path());
    std::mutex mutex;
    std::condition_variable posted_cv;
    bool posted = false;
    std::thread::id worker_posted_from;
    TrackList list{paths, [this] {
                       const std::lock_guard lock(mutex);
                       posted = true;
                       worker_posted_from = std::this_thread::get_id();
                       posted_cv.notify_all();
                   }};

    // Takes in the news after each post until `done` holds, or a generous limit passes.
    bool take_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            std::unique_lock lock(mutex);
            if (!posted_cv.wait_until(lock, limit, [this] { return posted; })) return false;
            posted = false;
            lock.unlock();
            list.take_news();
        }
        return true;
    }
};

TEST(TrackList, TheOwnerTakesInTheStartsLogsAndAnImportOnItsOwnThread) {
    Owner o;
    fs::create_directories(o.paths.TRACKS_DIR);
    core::write_file_atomic(o.paths.TRACKS_DIR / "walk.gpx", WALK);
    std::vector<std::thread::id> loaded_on;
    o.list.on_loaded = [&] { loaded_on.push_back(std::this_thread::get_id()); };
    o.list.load_all();  // the copy no entry names is listed and read on the reader thread
    ASSERT_TRUE(o.take_until([&] { return !o.list.tracks.empty() && o.list.tracks[0].loaded; }));
    EXPECT_EQ(loaded_on, std::vector<std::thread::id>{std::this_thread::get_id()});
    {
        const std::lock_guard lock(o.mutex);
        EXPECT_NE(o.worker_posted_from, std::this_thread::get_id());
    }

    const fs::path ride = o.dir.write("in/ride.csv", RIDE);
    std::vector<std::string> imported;
    bool ended = false;
    o.list.on_imported = [&](const fs::path& src, const AddResult& r) {
        imported.push_back(core::path_to_utf8(src.filename()) + (r ? "" : ": " + r.error));
    };
    o.list.on_import_done = [&](bool stopped) { ended = !stopped; };
    ASSERT_TRUE(o.list.import_files({ride}));
    ASSERT_TRUE(o.take_until([&] { return ended; }));
    EXPECT_EQ(imported, std::vector<std::string>{"ride.csv"});
    ASSERT_EQ(o.list.tracks.size(), 2u);
    EXPECT_EQ(o.list.tracks[1].name, "ride");
    EXPECT_EQ(o.list.tracks[1].count, 3u);
    EXPECT_FALSE(o.list.importing());
}

}  // namespace
}  // namespace pitamaru::tracks
