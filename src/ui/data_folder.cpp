// The data folder's path, the clipboard and the file manager.
#include "ui/data_folder.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <system_error>

#include "core/app.hpp"
#include "look/text.hpp"

namespace pitamaru::ui {

// A relative DATA is resolved against the current working directory. The error_code overload
// reports failure without throwing a filesystem_error, and then the path comes back as configured,
// possibly still relative.
std::filesystem::path data_folder(const core::Paths& paths) {
    std::error_code ec;
    auto full = std::filesystem::absolute(paths.DATA, ec);
    return ec ? paths.DATA : full;
}

std::string data_path(const core::Paths& paths) { return core::path_to_utf8(data_folder(paths)); }

// Hands out a reference to one function-local static, so assigning through it changes the opener
// for later open_data_folder calls until it is assigned again.
FolderOpener& folder_opener() {
    static FolderOpener open = [](const std::filesystem::path& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(look::qs(core::path_to_utf8(folder))));
    };
    return open;
}

void open_data_folder(const core::Paths& paths, Dialogs& dialogs) {
    if (folder_opener()(data_folder(paths))) return;
    dialogs.info(std::string(core::APP_NAME), "記録はここぬん:\n\n" + data_path(paths));
}

void copy_data_path(const core::Paths& paths) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(look::qs(data_path(paths)));
}

}  // namespace pitamaru::ui
