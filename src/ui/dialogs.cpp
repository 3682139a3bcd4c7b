// Qt's standard dialogs behind the seam, and reading and writing the files the user chose.
#include "ui/dialogs.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/atomic_file.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "look/file_dialogs.hpp"
#include "look/text.hpp"

namespace pitamaru::ui {

namespace {

// A file that cannot be opened or written ends the command with its reason; nothing changes.
constexpr std::string_view READ_FAILED =
    "ファイルを読めなかったぬん。\nファイルがまだあるか、ほかのプログラムが開いたままでないか確かめてほしいぬん。\n詳しく: ";
constexpr std::string_view WRITE_FAILED = "ファイルに書き出せなかったぬん。\n";

// The picked files, none when cancelled; the dialog Qt draws itself writes dates and sizes in
// Japanese (one the system draws has its own).
QStringList _chosen(QFileDialog& dialog) {
    look::use_japanese_columns(dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace

std::optional<std::string> read_file_or_tell(Dialogs& dialogs, const std::filesystem::path& path,
                                             std::uintmax_t max_bytes, std::string_view kind) {
    const std::string title(core::APP_NAME);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be told leaves the reading to say what is wrong.
    if (!ec && size > max_bytes) {
        dialogs.error(title, fmt::format("ファイルが大きすぎて{}として読めないぬん（{}。読めるのは {} までぬん）。\n"
                                         "選んだファイルが合っているか確かめてほしいぬん。\nファイル: {}",
                                         kind, core::size_in_mb(size), core::size_in_mb(max_bytes),
                                         core::path_to_utf8(path)));
        return std::nullopt;
    }
    try {
        return core::read_file(path);
    } catch (const core::FileError& e) {
        dialogs.error(title, std::string(READ_FAILED) + e.what());
    }
    return std::nullopt;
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
    if (_long(text)) return _show_long(title, text);
    QMessageBox::information(parent_, look::qs(title), look::qs(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    if (_long(text)) return _show_long(title, text);
    QMessageBox::critical(parent_, look::qs(title), look::qs(text));
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text, Default answer) {
    const auto def = answer == Default::no ? QMessageBox::No : QMessageBox::Yes;
    return QMessageBox::question(parent_, look::qs(title), look::qs(text), QMessageBox::Yes | QMessageBox::No, def) ==
           QMessageBox::Yes;
}

bool QtDialogs::_long(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') >= LONG_MESSAGE_LINES;
}

void QtDialogs::_show_long(const std::string& title, const std::string& text) {
    QDialog box(parent_);
    box.setObjectName("long_message");
    box.setWindowTitle(look::qs(title));
    auto* col = new QVBoxLayout(&box);
    auto* body = new QPlainTextEdit(look::qs(text));
    body->setReadOnly(true);
    body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    col->addWidget(body);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    col->addWidget(buttons);
    // As tall as the text, but within the screen with room for the title bar and the task bar.
    const QFontMetrics fm(body->font());
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    const QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 100 : 600;
    int widest = 0;
    for (const QString& line : look::qs(text).split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    box.resize(std::min(widest + 60, 900), std::min(lines * fm.lineSpacing() + 90, room));
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

std::vector<std::string> QtDialogs::open_files(const std::string& title, const std::string& filters) {
    QFileDialog dialog(parent_, look::qs(title), QString(), look::qs(filters));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    std::vector<std::string> out;
    for (const QString& f : _chosen(dialog)) out.push_back(look::utf8(f));
    return out;
}

std::optional<std::string> QtDialogs::open_file(const std::string& title, const std::string& filters) {
    QFileDialog dialog(parent_, look::qs(title), QString(), look::qs(filters));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList chosen = _chosen(dialog);
    if (chosen.isEmpty()) return std::nullopt;
    return look::utf8(chosen.front());
}

std::optional<std::string> QtDialogs::open_folder(const std::string& title) {
    QFileDialog dialog(parent_, look::qs(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = _chosen(dialog);
    if (chosen.isEmpty()) return std::nullopt;
    return look::utf8(chosen.front());
}

std::optional<std::string> QtDialogs::save_file(const std::string& title, const std::string& default_name,
                                                const std::string& default_suffix, const std::string& filters) {
    auto saving = save_file_choosing(title, default_name, default_suffix, filters);
    if (!saving) return std::nullopt;
    return std::move(saving->path);
}

std::optional<Dialogs::Saving> QtDialogs::save_file_choosing(const std::string& title, const std::string& default_name,
                                                             const std::string& default_suffix,
                                                             const std::string& filters) {
    QFileDialog dialog(parent_, look::qs(title), QString(), look::qs(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(look::qs(default_suffix));
    dialog.selectFile(look::qs(default_name));
    look::use_japanese_columns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const int filter = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    return Saving{look::utf8(dialog.selectedFiles().front()), std::max(0, filter)};
}

std::optional<std::string> QtDialogs::ask_text(const std::string& title, const std::string& prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, look::qs(title), look::qs(prompt), QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return look::utf8(text);
}

}  // namespace pitamaru::ui
