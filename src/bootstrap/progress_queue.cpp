// The queue between the first-run worker and its window.
#include "bootstrap/progress_queue.hpp"

#include <utility>

namespace pitamaru::bootstrap {

void ProgressQueue::put(const std::string& message) {
    std::lock_guard lock(mutex_);
    items_.push_back({message, false});
}

void ProgressQueue::put_end() {
    std::lock_guard lock(mutex_);
    // The marker queues behind the messages already put, so the reader sees those first.
    items_.push_back({{}, true});
}

std::optional<ProgressItem> ProgressQueue::try_take() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    ProgressItem item = std::move(items_.front());
    items_.pop_front();
    return item;
}

void ProgressQueue::put_received(Received received) {
    std::lock_guard lock(mutex_);
    // Overwrites a count not yet taken: after 100 and then 250 bytes, the reader gets 250 only.
    received_ = received;
}

std::optional<Received> ProgressQueue::take_received() {
    std::lock_guard lock(mutex_);
    // Taking also clears the count, so a second take without a new put gives nullopt.
    return std::exchange(received_, std::nullopt);
}

}  // namespace pitamaru::bootstrap
