// The station data update before it happens: first what becomes of the records of the taken
// stations it touches, then what the new station master changes, by prefecture. Nothing changes
// until the player says "更新する"; every other window waits meanwhile, so that what it shows
// stays true.
#pragma once
#include <QWidget>

#include "store/master_changes.hpp"
#include "store/store.hpp"
#include "ui/update_texts.hpp"

class QCloseEvent;
class QTreeWidget;

namespace pitamaru::ui {

class StationUpdateWindow : public QWidget {
    Q_OBJECT
public:
    StationUpdateWindow(const store::MasterChanges& changes, const store::MasterOutcome& outcome, QWidget* parent);

    // As a click on "更新する" and on "やめる": each says `chosen` (once) and closes the window.
    void apply();
    void cancel();

signals:
    // Said once: true for "更新する", false for "やめる" or a window closed otherwise.
    void chosen(bool apply);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _fill_records(const std::vector<AffectedRecord>& affected);
    void _fill_changes(const store::MasterChanges& changes);
    void _choose(bool apply);

    QTreeWidget* records_;
    QTreeWidget* changes_;
    bool chosen_ = false;
};

}  // namespace pitamaru::ui
