// The help text, the about window and opening the data folder.
#include "ui/app.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <system_error>

#include "core/app.hpp"
#include "core/paths.hpp"
#include "pipeline/fetcher.hpp"
#include "ui/about_text.hpp"
#include "ui/style.hpp"

namespace pitamaru::ui {

namespace {

// The length goes along because a string_view need not end in a null character; the cast turns it
// into Qt's signed size type.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The data folder as the user would type it: absolute, also when PITAMARU_DATA is relative.
std::filesystem::path _data_folder(const core::Paths& paths) {
    // With an error code, absolute reports failure through ec instead of throwing, and the
    // configured path is then returned as it stands.
    std::error_code ec;
    auto full = std::filesystem::absolute(paths.DATA, ec);
    return ec ? paths.DATA : full;
}

// The about text, the clipboard and the fallback message take the folder from here, so all of them
// show the same spelling.
std::string _data_path(const core::Paths& paths) { return core::path_to_utf8(_data_folder(paths)); }

}  // namespace

// The opener is built at the first call and handed out by reference, so one assigned through that
// reference serves every later call.
App::FolderOpener& App::folder_opener() {
    static FolderOpener open = [](const std::filesystem::path& folder) {
        // fromLocalFile builds a file URL from a plain path, so spaces and Japanese characters
        // need no escaping here. The bool decides whether open_data_dir falls back to a message.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(qs(core::path_to_utf8(folder))));
    };
    return open;
}

void App::show_help() { dialogs.info("使いかた", std::string(HELP_TEXT)); }

void App::show_about() {
    // a new window each time; it goes away with the main window or when closed
    auto* about = new QWidget(this, Qt::Window);
    about->setObjectName("about");
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle("このアプリについて");
    set_window_background(*about);
    about->resize(620, 520);

    auto* col = new QVBoxLayout(about);
    col->setContentsMargins(16, 16, 16, 14);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    auto* name = new QLabel(qs(core::APP_NAME));
    name->setFont(ui_font(16, true));
    auto* version = new QLabel(qs("  v" + std::string(core::APP_VERSION)));
    version->setObjectName(SECONDARY);
    head->addWidget(name, 0, Qt::AlignBottom);
    head->addWidget(version, 0, Qt::AlignBottom);
    head->addStretch();
    col->addLayout(head);
    col->addSpacing(4 + 8);

    auto* text = new QPlainTextEdit;
    text->setObjectName("about_text");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setFont(ui_font(10));
    // Both colours go into one arg call: %1 becomes the panel colour and %2 the text colour.
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; padding: 10px 12px; }")
            .arg(UI_PANEL, UI_FG));
    // The text is put together once, when the window opens; a later change of the dataset address
    // shows only in a newly opened window.
    text->setPlainText(qs(about_text(_data_path(store.paths), pipeline::dataset_url(store.paths.DATA))));
    // The stretch of 1 gives the text whatever height a resize adds, while the heading and the
    // buttons keep theirs.
    col->addWidget(text, 1);
    col->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* copy = new QPushButton("記録の置き場所をコピー");
    auto* open = new QPushButton("フォルダをひらく");
    auto* close = new QPushButton("閉じる");
    connect(copy, &QPushButton::clicked, this, [this] { copy_paths(); });
    connect(open, &QPushButton::clicked, this, [this] { open_data_dir(); });
    // Closing is also what frees the window and its children, through the delete-on-close
    // attribute set above.
    connect(close, &QPushButton::clicked, about, &QWidget::close);
    buttons->addWidget(copy);
    buttons->addWidget(open);
    buttons->addStretch();
    buttons->addWidget(close);
    col->addLayout(buttons);

    about->show();
}

void App::copy_paths() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qs(_data_path(store.paths)));
    set_hint("記録の置き場所をコピーしたぬん");
}

void App::open_data_dir() {
    // An opened folder needs no words; only when the opener returns false does the box show the
    // path, so that the user can go there by hand.
    if (folder_opener()(_data_folder(store.paths))) return;
    dialogs.info(std::string(core::APP_NAME), "記録はここぬん:\n\n" + _data_path(store.paths));
}

}  // namespace pitamaru::ui
