// Before the record database opens: a damaged pitalog.db is named, left as it is, and the newest
// backup that passes the same check is offered in its place.
#pragma once

#include "core/paths.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru::ui {

// True when the start may go on: the file is sound (or missing, or SQLite cannot tell, in which
// case opening it says why), or the user took a backup and it is in place. False when the
// database is damaged and stays so: the user said no, or there was no usable backup; nothing
// has changed then.
bool recover_damaged_database(const core::Paths& paths, Dialogs& dialogs);

}  // namespace pitamaru::ui
