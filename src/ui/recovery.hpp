// Before the record database opens: a damaged, empty or missing pitalog.db is named and the newest
// backup that passes the check is offered in its place; with no backup to use, what SQLite can
// still read of a damaged file is offered instead.
#pragma once

#include "core/paths.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru::ui {

// True when the start may go on: the file is sound, or SQLite cannot tell (opening it says why),
// or a backup or the salvaged records are in place, or the file is empty or missing and either
// there is no backup (a first start: nothing is asked) or the player chose to start afresh.
// False when the database is damaged and stays so: the player said no, or nothing could be put in
// its place; the file is then where it was and the player has been told which file to move away.
bool recover_damaged_database(const core::Paths& paths, Dialogs& dialogs);

}  // namespace pitamaru::ui
