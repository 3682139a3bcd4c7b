// The first-run worker's messages on their way to the window: a thread-safe first-in first-out
// queue of progress texts, ended by a marker that the worker always puts last, and beside it the
// latest count of bytes received.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace pitamaru::bootstrap {

struct ProgressItem {
    std::string message;  // empty for the marker
    bool end = false;     // the end-of-work marker: the worker has finished, well or not
};

// Bytes of the dataset file `number` received so far, of `total` (0 while unknown).
struct Received {
    std::size_t number = 0;
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    bool operator==(const Received&) const = default;
};

class ProgressQueue {
public:
    void put(const std::string& message);
    void put_end();
    // The oldest item, without waiting; nullopt when the queue is empty.
    std::optional<ProgressItem> try_take();

    // Counts come far more often than the window looks: only the latest one is kept.
    void put_received(Received received);
    // The count put since the last take, if any.
    std::optional<Received> take_received();

private:
    std::mutex mutex_;
    std::deque<ProgressItem> items_;
    std::optional<Received> received_;
};

}  // namespace pitamaru::bootstrap
