// Qt's standard dialogs behind the seam, and reading and writing the files the user chose.
#include "ui/dialogs.hpp"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "core/app.hpp"
#include "core/atomic_file.hpp"
#include "look/text.hpp"

namespace pitamaru::ui {

namespace {

// A file that cannot be opened or written ends the command with its reason; nothing changes.
constexpr std::string_view READ_FAILED = "ファイルを読めなかったぬん。\n";
constexpr std::string_view WRITE_FAILED = "ファイルに書き出せなかったぬん。\n";

}  // namespace

std::optional<std::string> read_file_or_tell(Dialogs& dialogs, const std::filesystem::path& path) {
    try {
        return core::read_file(path);
    } catch (const core::FileError& e) {
        dialogs.error(std::string(core::APP_NAME), std::string(READ_FAILED) + e.what());
        return std::nullopt;
    }
}

bool write_file_or_tell(Dialogs& dialogs, const std::filesystem::path& path, std::string_view bytes) {
    try {
        core::write_file_atomic(path, bytes);
        return true;
    } catch (const core::FileError& e) {
        dialogs.error(std::string(core::APP_NAME), std::string(WRITE_FAILED) + e.what());
        return false;
    }
}

void QtDialogs::info(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, look::qs(title), look::qs(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, look::qs(title), look::qs(text));
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    return QMessageBox::question(parent_, look::qs(title), look::qs(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::vector<std::string> QtDialogs::open_files(const std::string& title, const std::string& filters) {
    std::vector<std::string> out;
    for (const QString& f : QFileDialog::getOpenFileNames(parent_, look::qs(title), QString(), look::qs(filters)))
        out.push_back(look::utf8(f));
    return out;
}

std::optional<std::string> QtDialogs::open_file(const std::string& title, const std::string& filters) {
    const QString f = QFileDialog::getOpenFileName(parent_, look::qs(title), QString(), look::qs(filters));
    if (f.isEmpty()) return std::nullopt;
    return look::utf8(f);
}

std::optional<std::string> QtDialogs::save_file(const std::string& title, const std::string& default_name,
                                                const std::string& default_suffix, const std::string& filters) {
    QFileDialog dialog(parent_, look::qs(title), QString(), look::qs(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(look::qs(default_suffix));
    dialog.selectFile(look::qs(default_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return look::utf8(dialog.selectedFiles().front());
}

std::optional<std::string> QtDialogs::ask_text(const std::string& title, const std::string& prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, look::qs(title), look::qs(prompt), QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return look::utf8(text);
}

}  // namespace pitamaru::ui
