// The about window: name and version, the credits and notes, where the records are kept, with
// buttons to copy that path and to open the folder.
#pragma once
#include <QWidget>

#include "core/paths.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru::ui {

class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // A new window each time, a child of `parent` (object name "about").
    AboutWindow(const core::Paths& paths, Dialogs& dialogs, QWidget* parent);

signals:
    // The data folder's path is on the clipboard: the opener says so.
    void path_copied();
};

}  // namespace pitamaru::ui
