// Undo and redo of the changes of records made in a session: each step keeps the rows of the
// stations it touched as they were before and after, so that going back and forth puts back
// exactly those records, their times included, in the edition the change was made in.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace pitamaru::ui {

struct RecordStep {
    std::string what;  // for the menu and the hint line: "東京を取得済みに", "CSVの取り込み"
    std::string edition;
    std::vector<store::StationId> ids;
    std::vector<store::VisitRow> before, after;
};

class RecordHistory {
public:
    // Steps kept; the oldest goes first.
    static constexpr std::size_t LIMIT = 100;

    // Runs `change` (which changes the records of `ids` in the current edition) as one step;
    // a change that changed nothing is no step. What `change` throws passes through, and what it
    // changed before it threw is still a step.
    template <class F>
    void record(store::Store& store, std::string what, const std::vector<store::StationId>& ids, F&& change) {
        RecordStep step{std::move(what), store.edition, ids, store.visit_rows(store.edition, ids), {}};
        struct Finish {
            RecordHistory& history;
            store::Store& store;
            RecordStep& step;
            ~Finish() {
                try {
                    step.after = store.visit_rows(step.edition, step.ids);
                } catch (...) {
                    return;  // the database cannot be read: nothing to go back to
                }
                history._push(std::move(step));
            }
        } finish{*this, store, step};
        change();
    }

    // The step undo() or redo() would take, for the menu entries.
    const RecordStep* next_undo() const { return done_.empty() ? nullptr : &done_.back(); }
    const RecordStep* next_redo() const { return undone_.empty() ? nullptr : &undone_.back(); }
    // Puts the records of the last step back as they were before it (after it, for redo);
    // returns the step, or nullopt when there is none. Throws what the store throws, the step
    // then staying where it was.
    std::optional<RecordStep> undo(store::Store& store);
    std::optional<RecordStep> redo(store::Store& store);
    // After a change of the station table (a re-import, an exclusion), the steps may name
    // stations that are gone: they are forgotten.
    void clear();

private:
    void _push(RecordStep step);
    // Puts the last step of `from` back to its rows before (back) or after it, and moves it to `to`.
    static std::optional<RecordStep> _take(store::Store& store, std::vector<RecordStep>& from,
                                           std::vector<RecordStep>& to, bool back);

    std::vector<RecordStep> done_, undone_;
};

}  // namespace pitamaru::ui
