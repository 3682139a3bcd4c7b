// The first-run worker's messages on their way to the window: a thread-safe first-in first-out
// queue of progress texts, ended by a marker that the worker always puts last.
#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace pitamaru::bootstrap {

struct ProgressItem {
    std::string message;  // empty for the marker
    bool end = false;     // the end-of-work marker: the worker has finished, well or not
};

class ProgressQueue {
public:
    void put(const std::string& message);
    void put_end();
    // The oldest item, without waiting; nullopt when the queue is empty.
    std::optional<ProgressItem> try_take();

private:
    std::mutex mutex_;
    std::deque<ProgressItem> items_;
};

}  // namespace pitamaru::bootstrap
