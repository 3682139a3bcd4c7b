// The first-run window: its look, its poll of the worker's queue, its own event loop.
#include "bootstrap/bootstrap_window.hpp"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "core/app.hpp"
#include "look/style.hpp"
#include "look/text.hpp"

namespace pitamaru::bootstrap {

namespace {

using look::qs;
using look::UI_BG;
using look::UI_FG;
using look::UI_SECONDARY;

// Colours of the widget's own, so that the application's style sheet, which paints every text in
// the foreground colour, cannot take the secondary colour from the progress line.
void _paint(QWidget* w, const QString& fg) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(UI_BG));
    p.setColor(QPalette::WindowText, QColor(fg));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->setStyleSheet(QStringLiteral("color: %1; background-color: %2;").arg(fg, UI_BG));
}

}  // namespace

BootstrapWindow::BootstrapWindow(ProgressQueue& queue)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), queue_(queue) {
    setWindowTitle(qs(core::APP_NAME));
    _paint(this, UI_FG);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Sized by its content and not resizable in either direction.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* frame = new QFrame(this);
    _paint(frame, UI_FG);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(0);

    greeting_ = new QLabel(qs("はじめまして、") + qs(core::APP_NAME) + qs("ぬん"), frame);
    greeting_->setObjectName("greeting");
    _paint(greeting_, UI_FG);
    // bold 14 pt in any family, so the greeting keeps its place above the notice
    greeting_->setFont(look::ui_font(14, true));
    column->addWidget(greeting_, 0, Qt::AlignLeft);

    notice_ = new QLabel(qs("最初に全国の駅データを取ってくるぬん（5MBくらい）。\n少し待ってほしいぬん。"), frame);
    notice_->setObjectName("notice");
    _paint(notice_, UI_FG);
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addSpacing(8);
    column->addWidget(notice_, 0, Qt::AlignLeft);
    column->addSpacing(14);

    progress_ = new QLabel(qs("準備中ぬん..."), frame);
    progress_->setObjectName("progress");
    _paint(progress_, UI_SECONDARY);
    progress_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A fixed size, so that neither a long message nor a plain ASCII one (lower than a line of
    // Japanese, whose glyphs come from a fallback font) makes the window jump.
    progress_->setFixedSize(QFontMetrics(progress_->font()).horizontalAdvance(QLatin1Char('0')) * PROGRESS_CHARS,
                            progress_->sizeHint().height());
    column->addWidget(progress_, 0, Qt::AlignLeft);
}

void BootstrapWindow::run() {
    QEventLoop loop;
    loop_ = &loop;
    show();
    QTimer::singleShot(POLL_INTERVAL, this, [this] { poll(); });
    // A window closed before the loop starts has nothing left to wait for.
    if (isVisible()) loop.exec();
    loop_ = nullptr;
}

void BootstrapWindow::poll() {
    if (finished_) return;
    std::optional<std::string> latest;
    while (std::optional<ProgressItem> item = queue_.try_take()) {
        if (item->end) {
            finished_ = true;
            break;
        }
        latest = std::move(item->message);
    }
    // Only the latest message of a burst is ever visible, so only it is drawn.
    if (latest) progress_->setText(qs(*latest));
    if (finished_) {
        close();
        return;
    }
    if (isVisible()) QTimer::singleShot(POLL_INTERVAL, this, [this] { poll(); });
}

void BootstrapWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (loop_) loop_->quit();
}

}  // namespace pitamaru::bootstrap
