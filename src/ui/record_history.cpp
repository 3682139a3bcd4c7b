// The undo and redo stacks of record changes.
#include "ui/record_history.hpp"

#include <utility>

namespace pitamaru::ui {

void RecordHistory::_push(RecordStep step) {
    if (step.before == step.after) return;
    done_.push_back(std::move(step));
    if (done_.size() > LIMIT) done_.erase(done_.begin());
    undone_.clear();
}

std::optional<RecordStep> RecordHistory::undo(store::Store& store) {
    if (done_.empty()) return std::nullopt;
    const RecordStep& step = done_.back();
    store.put_visit_rows(step.edition, step.ids, step.before);
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return undone_.back();
}

std::optional<RecordStep> RecordHistory::redo(store::Store& store) {
    if (undone_.empty()) return std::nullopt;
    const RecordStep& step = undone_.back();
    store.put_visit_rows(step.edition, step.ids, step.after);
    done_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return done_.back();
}

void RecordHistory::clear() {
    done_.clear();
    undone_.clear();
}

}  // namespace pitamaru::ui
