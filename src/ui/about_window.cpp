// The about window's layout and buttons.
#include "ui/about_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "core/app.hpp"
#include "core/settings.hpp"
#include "look/style.hpp"
#include "look/text.hpp"
#include "look/widgets.hpp"
#include "ui/about_text.hpp"
#include "ui/data_folder.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

using look::qs;

AboutWindow::AboutWindow(const core::Paths& paths, Dialogs& dialogs, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("about");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("このアプリについて");
    look::set_window_background(*this);
    look::fit_on_screen(*this, {620, 520});

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 14);
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    auto* name = new QLabel(qs(core::APP_NAME));
    name->setFont(look::ui_font(16, true));
    auto* version = look::secondary_label(qs("  v" + std::string(core::APP_VERSION)));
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
    text->setFont(look::ui_font(10));
    text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; padding: 10px 12px; }")
            .arg(look::UI_PANEL, look::UI_FG));
    const std::string dataset = core::Settings::load(paths).dataset_url;
    text->setPlainText(qs(about_text(data_path(paths), dataset, is_sample_dataset(dataset))));
    col->addWidget(text, 1);
    col->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    connect(look::add_button(buttons, "記録の置き場所をコピー"), &QPushButton::clicked, this, [this, paths] {
        copy_data_path(paths);
        emit path_copied();
    });
    connect(look::add_button(buttons, "フォルダをひらく"), &QPushButton::clicked, this,
            [paths, &dialogs] { open_data_folder(paths, dialogs); });
    buttons->addStretch();
    connect(look::add_button(buttons, "閉じる"), &QPushButton::clicked, this, &QWidget::close);
    col->addLayout(buttons);
}

}  // namespace pitamaru::ui
