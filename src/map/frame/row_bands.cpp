// Bands of rows on threads of their own: a thread pool of the object's, a latch to wait on.
#include "map/frame/row_bands.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <latch>
#include <mutex>

#include "core/platform.hpp"

namespace pitamaru::map {

namespace {

// The pool hands a band over inside the toolkit's own (uninstrumented) code, where a race checker
// cannot see it. A band's first step is to read this, at an address it knows without its
// captures; the frame adds to it once the bands' jobs are made and before any is handed over (a
// read-modify-write, so that a later frame's addition continues the release sequence). Costs one
// atomic addition a frame.
std::atomic<std::uint64_t> hand_overs{0};

}  // namespace

RowBands::RowBands(size_t max_bands, unsigned processors)
    : bands_(std::clamp<size_t>(processors ? processors : core::platform::usable_processors(), 1,
                                std::clamp<size_t>(max_bands, 1, MAX_HELPERS + 1))) {}

RowBands::~RowBands() = default;  // the pool's end waits for its threads

void RowBands::run(size_t count, const std::function<void(size_t)>& band) {
    if (count == 0) return;
    if (count == 1) {
        band(0);
        return;
    }
    if (!pool_) {
        // Threads that wait between frames: one started anew would cost the frame its start.
        pool_ = std::make_unique<QThreadPool>();
        pool_->setExpiryTimeout(-1);
    }
    pool_->setMaxThreadCount(static_cast<int>(count - 1));
    _keep_helpers_off();
    std::latch done(static_cast<std::ptrdiff_t>(count - 1));
    std::mutex failed_mutex;
    std::exception_ptr failed;
    const auto guarded = [&](size_t i) {
        try {
            band(i);
        } catch (...) {
            const std::lock_guard lock(failed_mutex);
            if (!failed) failed = std::current_exception();
        }
    };
    std::array<std::function<void()>, MAX_HELPERS> jobs;
    for (size_t i = 1; i < count; ++i)
        jobs[i - 1] = [&, i] {
            hand_overs.load(std::memory_order_acquire);
            // made known once per thread: the frame keeps it off its processor from then on
            thread_local bool known = false;
            if (!known) {
                known = true;
                const long id = core::platform::scheduler_thread_id();
                for (auto& h : helpers_) {
                    long none = 0;
                    if (id == 0 || h.compare_exchange_strong(none, id)) break;
                }
            }
            guarded(i);
            done.count_down();
        };
    // After the jobs are made, before any is handed over.
    hand_overs.fetch_add(1, std::memory_order_acq_rel);
    for (size_t i = 1; i < count; ++i) pool_->start(std::move(jobs[i - 1]));
    guarded(0);
    done.wait();
    if (failed) std::rethrow_exception(failed);
}

void RowBands::_keep_helpers_off() {
    size_t known = 0;
    while (known < helpers_.size() && helpers_[known].load(std::memory_order_acquire) != 0) ++known;
    const int cpu = core::platform::current_processor();
    if (cpu < 0 || (cpu == kept_off_ && known == helpers_known_)) return;
    for (size_t i = 0; i < known; ++i)
        core::platform::keep_thread_off(helpers_[i].load(std::memory_order_relaxed), cpu);
    kept_off_ = cpu;
    helpers_known_ = known;
}

std::vector<std::pair<int, int>> split_rows(const std::vector<long>& row_work, size_t count) {
    const int h = static_cast<int>(row_work.size());
    count = std::max<size_t>(count, 1);
    long total = 0;
    for (const long w : row_work) total += w;
    std::vector<std::pair<int, int>> bands;
    bands.reserve(count);
    long done = 0;
    int row = 0;
    for (size_t i = 0; i < count; ++i) {
        const int row0 = row;
        // the band ends where the work done reaches its even share, the last at the last row
        const long goal = static_cast<long>(static_cast<double>(total) * static_cast<double>(i + 1) /
                                            static_cast<double>(count));
        while (row < h && (done < goal || i + 1 == count)) done += row_work[static_cast<size_t>(row++)];
        bands.emplace_back(row0, row);
    }
    return bands;
}

}  // namespace pitamaru::map
