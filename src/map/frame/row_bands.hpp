// Bands of a frame's rows drawn side by side: one band per processor the process may use (up to
// a bound), the first on the calling thread and each other on a thread kept for the object's life.
#pragma once
#include <QThreadPool>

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
    size_t bands_;
    std::unique_ptr<QThreadPool> pool_;  // made on the first run of several bands
};

// Splits rows 0 … h − 1 into `count` bands of about the same work, given each row's work:
// [row0, row1) per band, in order, covering every row.
std::vector<std::pair<int, int>> split_rows(const std::vector<long>& row_work, size_t count);

}  // namespace pitamaru::map
