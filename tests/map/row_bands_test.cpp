// The bands of rows: how many a frame gets, which thread paints each, and a band's failure.
#include "map/frame/row_bands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/platform.hpp"

namespace pitamaru::map {
namespace {

// One band per processor the process may use, within the bound: one processor, one band.
TEST(RowBands, OneBandPerProcessorWithinTheBound) {
    const struct {
        size_t max_bands;
        unsigned processors;
        size_t bands;
    } cases[] = {{4, 1, 1}, {4, 2, 2}, {4, 15, 4}, {1, 8, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(RowBands(c.max_bands, c.processors).bands(), c.bands) << c.max_bands << ", " << c.processors;
    EXPECT_EQ(RowBands(4).bands(), std::min<size_t>(4, core::platform::usable_processors()));
}

// Every band runs once, the first on the calling thread and the others beside it; a band that
// fails is told after every band has ended, and the next run is whole.
TEST(RowBands, EveryBandOnceTheFirstHere) {
    RowBands bands(4, 4);
    std::mutex mutex;
    std::vector<std::pair<size_t, std::thread::id>> ran;
    const auto record = [&](size_t i) {
        const std::lock_guard lock(mutex);
        ran.emplace_back(i, std::this_thread::get_id());
    };
    for (size_t count : {1, 2, 4}) {
        ran.clear();
        bands.run(count, record);
        std::sort(ran.begin(), ran.end());
        ASSERT_EQ(ran.size(), count);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(ran[i].first, i);
            EXPECT_EQ(ran[i].second == std::this_thread::get_id(), i == 0) << count << " bands, band " << i;
        }
    }
    ran.clear();
    EXPECT_THROW(bands.run(4,
                           [&](size_t i) {
                               if (i == 2) throw std::runtime_error("band");
                               record(i);
                           }),
                 std::runtime_error);
    EXPECT_EQ(ran.size(), 3u);
    ran.clear();
    bands.run(4, record);
    EXPECT_EQ(ran.size(), 4u);
}

// The rows split by their work: bands in order, every row in one, about the same work each.
TEST(RowBands, SplitByWork) {
    std::vector<long> work(100, 1);
    std::fill(work.begin() + 50, work.end(), 3);  // the lower half costs three times as much
    const auto bands = split_rows(work, 4);
    ASSERT_EQ(bands.size(), 4u);
    int next = 0;
    for (const auto& [row0, row1] : bands) {
        EXPECT_EQ(row0, next);
        next = row1;
        long sum = 0;
        for (int r = row0; r < row1; ++r) sum += work[static_cast<size_t>(r)];
        EXPECT_NEAR(sum, 50, 3) << row0;
    }
    EXPECT_EQ(next, 100);
    EXPECT_EQ(split_rows(work, 1), (std::vector<std::pair<int, int>>{{0, 100}}));
}

}  // namespace
}  // namespace pitamaru::map
