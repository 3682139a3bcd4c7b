// Qt's standard dialogs behind the seam.
#include "ui/dialogs.hpp"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace pitamaru::ui {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void QtDialogs::info(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, q(title), q(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, q(title), q(text));
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    return QMessageBox::question(parent_, q(title), q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::vector<std::string> QtDialogs::open_files(const std::string& title, const std::string& filters) {
    std::vector<std::string> out;
    for (const QString& f : QFileDialog::getOpenFileNames(parent_, q(title), QString(), q(filters)))
        out.push_back(f.toStdString());
    return out;
}

std::optional<std::string> QtDialogs::open_file(const std::string& title, const std::string& filters) {
    const QString f = QFileDialog::getOpenFileName(parent_, q(title), QString(), q(filters));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> QtDialogs::save_file(const std::string& title, const std::string& default_name,
                                                const std::string& default_suffix, const std::string& filters) {
    QFileDialog dialog(parent_, q(title), QString(), q(filters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(q(default_suffix));
    dialog.selectFile(q(default_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtDialogs::ask_text(const std::string& title, const std::string& prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, q(title), q(prompt), QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

}  // namespace pitamaru::ui
