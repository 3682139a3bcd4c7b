// Bands of a frame's rows drawn side by side: one band per processor the process may use (up to
// a bound), the first on the calling thread and each other on a thread kept for the object's life.
// The helper threads' CPU affinity keeps them off the calling thread's processor: a scheduler that
// sees no cache shared between processors wakes a thread on its waker's own, where it would run
// only once the frame waits, one band after the other.
#pragma once
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pitamaru::map {

class RowBands {
public:
    // At most `max_bands` bands; `processors` 0: the processors the process may run on.
    explicit RowBands(size_t max_bands, unsigned processors = 0);
    ~RowBands();  // waits for the threads
    RowBands(const RowBands&) = delete;
    RowBands& operator=(const RowBands&) = delete;

    // How many bands a frame gets: one per processor, at most max_bands (1 with one processor).
    size_t bands() const { return bands_; }
    // Runs band(i) for every i below `count`, band 0 on this thread and the others on the
    // object's threads, and returns when all have ended; the first exception any threw is thrown
    // again then.
    void run(size_t count, const std::function<void(size_t)>& band);

private:
    static constexpr size_t MAX_HELPERS = 8;
    // Keeps the helper threads off the processor this thread runs on (their CPU affinity), set
    // again only when it moved or a helper became known.
    void _keep_helpers_off();

    size_t bands_;
    std::unique_ptr<QThreadPool> pool_;  // made on the first run of several bands
    // The pool's threads by their scheduler ids, as each first ran a band (0: none yet).
    std::array<std::atomic<long>, MAX_HELPERS> helpers_{};
    size_t helpers_known_ = 0;
    int kept_off_ = -1;  // the processor they were last kept off
};

// Splits rows 0 … h − 1 into `count` bands of about the same work, given each row's work:
// [row0, row1) per band, in order, covering every row.
std::vector<std::pair<int, int>> split_rows(const std::vector<long>& row_work, size_t count);

}  // namespace pitamaru::map
