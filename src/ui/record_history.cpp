// The undo and redo stacks of record changes.
#include "ui/record_history.hpp"

#include <utility>

namespace pitamaru::ui {

// Keeps record changes on two stacks and moves a step between them as it is undone or redone. A
// new step empties the redo stack, while one that changes nothing is dropped and leaves it alone.
// Beyond LIMIT the oldest step goes.
void RecordHistory::_push(RecordStep step) {
    if (step.before == step.after) return;
    done_.push_back(std::move(step));
    if (done_.size() > LIMIT) done_.erase(done_.begin());
    undone_.clear();
}

std::optional<RecordStep> RecordHistory::_take(store::Store& store, std::vector<RecordStep>& from,
                                                std::vector<RecordStep>& to, bool back) {
    if (from.empty()) return std::nullopt;
    const RecordStep& step = from.back();
    // Must come before the move below, because step refers to the element being moved.
    store.put_visit_rows(step.edition, step.ids, back ? step.before : step.after);
    to.push_back(std::move(from.back()));
    from.pop_back();
    return to.back();
}

std::optional<RecordStep> RecordHistory::undo(store::Store& store) { return _take(store, done_, undone_, true); }

std::optional<RecordStep> RecordHistory::redo(store::Store& store) { return _take(store, undone_, done_, false); }

void RecordHistory::clear() {
    done_.clear();
    undone_.clear();
}

}  // namespace pitamaru::ui
