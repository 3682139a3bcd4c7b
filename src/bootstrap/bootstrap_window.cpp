// The first-run window: its look, its poll of the worker's queue, its own event loop.
#include "bootstrap/bootstrap_window.hpp"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "bootstrap/http_failure.hpp"
#include "core/app.hpp"
#include "core/number_format.hpp"
#include "look/style.hpp"
#include "look/text.hpp"

namespace pitamaru::bootstrap {

namespace {

using look::qs;
using look::utf8;
using look::UI_BG;
using look::UI_FG;
using look::UI_SECONDARY;

// Colours of the widget's own, so that the application's style sheet, which paints every text in
// the foreground colour, cannot take the secondary colour from the progress line. Named in the
// rule, so that the buttons and the field inside keep the application's look.
void _paint(QWidget* w, const char* name, const QString& fg) {
    w->setObjectName(QLatin1String(name));
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(UI_BG));
    p.setColor(QPalette::WindowText, QColor(fg));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->setStyleSheet(QStringLiteral("#%1 { color: %2; background-color: %3; }").arg(QLatin1String(name), fg, UI_BG));
}

const char* const NOTICE = "最初に全国の駅データを取ってくるぬん（5MBくらい）。\n少し待ってほしいぬん。";
const char* const NOTICE_ASKING = "最初に全国の駅データを取ってくるぬん（5MBくらい）。\nどこから取ってくるか教えてほしいぬん。";

// A check that failed for another reason than the server's.
const char* const CHECK_FAILED = "そのアドレスを確かめられなかったぬん。アドレスを確かめて、もう一度ためしてほしいぬん。";

// The height of `lines` lines of Japanese in the widget's font: taller than its own line spacing
// where the glyphs come from a fallback font.
int _lines_height(const QWidget* widget, int lines) {
    QStringList sample;
    for (int i = 0; i < lines; ++i) sample << QStringLiteral("駅Ag");
    return widget->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, sample.join(QLatin1Char('\n'))).height() + 4;
}

// Kilobytes, rounded, with thousands grouped.
QString _kb(std::uint64_t bytes) {
    return qs(core::group_thousands(static_cast<std::int64_t>((bytes + 512) / 1024)));
}

}  // namespace

// A check of one address on a thread of its own; the window polls for its outcome.
struct BootstrapWindow::CheckRun {
    net::CancelToken cancel;
    std::mutex mutex;
    bool done = false;
    std::vector<std::string_view> missing;
    std::string problem;  // set when no answer came: what happened, in the program's words
    std::string error;    // and the library's
};

std::string dataset_address(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {};
    for (const char* scheme : {"https://", "http://", "file://"})
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive) && text.size() > int(std::strlen(scheme)))
            return utf8(text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/'));
    const QFileInfo folder(text);
    if (!folder.isDir()) return {};
    // Percent-encoded, so that the address reads the same to every program that takes it.
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(folder.absoluteFilePath()).toEncoded());
    return utf8(url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/'));
}

BootstrapWindow::BootstrapWindow(ProgressQueue& queue, std::function<void(const std::string& url)> start,
                                 std::optional<Asking> asking, std::optional<Words> words)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      queue_(queue),
      start_(std::move(start)),
      asking_(std::move(asking)) {
    setWindowTitle(qs(core::APP_NAME));
    _paint(this, "first_run_window", UI_FG);
    if (words) setWindowModality(Qt::ApplicationModal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Sized by its content and not resizable in either direction.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* frame = new QFrame(this);
    _paint(frame, "first_run", UI_FG);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(0);

    greeting_ = new QLabel(words ? qs(words->greeting) : qs("はじめまして、") + qs(core::APP_NAME) + qs("ぬん"), frame);
    _paint(greeting_, "greeting", UI_FG);
    // bold 14 pt in any family, so the greeting keeps its place above the notice
    greeting_->setFont(look::ui_font(14, true));
    column->addWidget(greeting_, 0, Qt::AlignLeft);

    working_notice_ = words ? qs(words->notice) : qs(NOTICE);
    notice_ = new QLabel(words ? working_notice_ : qs(asking_ ? NOTICE_ASKING : NOTICE), frame);
    _paint(notice_, "notice", UI_FG);
    notice_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addSpacing(8);
    column->addWidget(notice_, 0, Qt::AlignLeft);
    column->addSpacing(14);

    const int line_width = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * PROGRESS_CHARS;
    if (asking_) {
        _build_asking(frame);
        ask_->setFixedWidth(line_width);
        column->addWidget(ask_, 0, Qt::AlignLeft);
    }

    _build_work(frame, line_width);
    work_->setFixedWidth(line_width);
    work_->setVisible(!asking_);
    column->addWidget(work_, 0, Qt::AlignLeft);
}

// The work under way: the progress line, the byte bar with its count, and "やめる".
void BootstrapWindow::_build_work(QWidget* parent, int line_width) {
    work_ = new QWidget(parent);
    _paint(work_, "work", UI_FG);
    auto* work = new QVBoxLayout(work_);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(6);
    progress_ = new QLabel(qs("準備中ぬん..."), work_);
    _paint(progress_, "progress", UI_SECONDARY);
    progress_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progress_->setWordWrap(true);
    // A fixed size of two lines, so that neither a long message nor a plain ASCII one (lower than
    // a line of Japanese, whose glyphs come from a fallback font) makes the window jump, and a
    // long one wraps instead of being cut.
    progress_->setFixedSize(line_width, _lines_height(progress_, 2));
    work->addWidget(progress_, 0, Qt::AlignLeft);

    auto* bytes_row = new QHBoxLayout;
    bytes_row->setSpacing(8);
    bar_ = new QProgressBar(work_);
    bar_->setObjectName("bytes_bar");
    bar_->setTextVisible(false);
    bytes_row->addWidget(bar_, 1);
    received_ = new QLabel(work_);
    _paint(received_, "bytes", UI_SECONDARY);
    received_->setMinimumWidth(QFontMetrics(received_->font()).horizontalAdvance(QStringLiteral("00,000 / 00,000 KB")));
    received_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bytes_row->addWidget(received_);
    work->addLayout(bytes_row);
    // Shown once bytes arrive, in a place kept from the start, so the window does not grow then.
    QSizePolicy keep = bar_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    bar_->setSizePolicy(keep);
    bar_->setVisible(false);
    // Only where the window runs work of its own: a window fed by someone else's queue has none.
    auto* stop_row = new QHBoxLayout;
    stop_row->addStretch(1);
    stop_button_ = new QPushButton(qs("やめる"), work_);
    stop_button_->setObjectName("stop");
    stop_button_->setVisible(static_cast<bool>(start_));
    connect(stop_button_, &QPushButton::clicked, this, [this] { stop(); });
    stop_row->addWidget(stop_button_);
    work->addLayout(stop_row);
}

BootstrapWindow::~BootstrapWindow() {
    if (check_run_) check_run_->cancel.cancel();
    if (checker_.joinable()) checker_.join();
}

void BootstrapWindow::_build_asking(QWidget* parent) {
    ask_ = new QWidget(parent);
    _paint(ask_, "ask", UI_FG);
    auto* column = new QVBoxLayout(ask_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = new QLabel(qs("データセットのアドレス、または写しのあるフォルダ:"), ask_);
    _paint(label, "ask_label", UI_FG);
    column->addWidget(label);
    address_ = new QLineEdit(ask_);
    address_->setObjectName("address");
    address_->setPlaceholderText(qs("https://…/ または フォルダ"));
    column->addWidget(address_);

    auto* row = new QHBoxLayout;
    folder_button_ = new QPushButton(qs("フォルダを選ぶ..."), ask_);
    folder_button_->setObjectName("pick_folder");
    start_button_ = new QPushButton(qs("はじめる"), ask_);
    start_button_->setObjectName("start");
    look::set_role(*start_button_, look::Role::accent);
    start_button_->setDefault(true);
    row->addWidget(folder_button_);
    row->addStretch(1);
    row->addWidget(start_button_);
    column->addLayout(row);

    ask_message_ = new QLabel(ask_);
    _paint(ask_message_, "ask_message", look::UI_TAKEN_ROW);
    ask_message_->setWordWrap(true);
    ask_message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest message, so that the window keeps its size whatever it says.
    ask_message_->setFixedHeight(_lines_height(ask_message_, 3));
    column->addWidget(ask_message_);

    address_->setText(qs(asking_->address));
    _say(qs(asking_->question), qs(asking_->detail));
    folder_button_->setVisible(static_cast<bool>(asking_->pick_folder));
    connect(folder_button_, &QPushButton::clicked, this, [this] { pick_folder(); });
    connect(start_button_, &QPushButton::clicked, this, [this] { submit(); });
    connect(address_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

void BootstrapWindow::pick_folder() {
    if (!asking() || check_run_ || !asking_->pick_folder) return;
    const std::optional<std::string> folder = asking_->pick_folder("データセットの写しがあるフォルダを選ぶぬん");
    if (!folder) return;
    address_->setText(QDir::toNativeSeparators(qs(*folder)));
    submit();
}

void BootstrapWindow::_say(const QString& text, const QString& detail) {
    ask_message_->setText(text);
    ask_message_->setToolTip(detail);
}

void BootstrapWindow::submit() {
    if (!asking() || check_run_) return;
    const std::string url = dataset_address(address_->text());
    if (url.empty()) {
        _say(qs("https:// か file:// で始まるアドレスか、\nあるフォルダを書いてほしいぬん。"));
        return;
    }
    checking_ = url;
    _say(qs("確かめているぬん..."));
    address_->setEnabled(false);
    folder_button_->setEnabled(false);
    start_button_->setEnabled(false);
    check_run_ = std::make_shared<CheckRun>();
    if (checker_.joinable()) checker_.join();  // the last check has ended: its outcome was taken
    checker_ = std::jthread([run = check_run_, check = asking_->check, url] {
        std::vector<std::string_view> missing;
        std::string problem, error;
        try {
            missing = check(url, run->cancel);
        } catch (const net::HttpError& e) {
            problem = http_failure_text(e, AGAIN_LATER);
            error = e.what();
        } catch (const std::exception& e) {
            problem = CHECK_FAILED;
            error = e.what();
        } catch (...) {
            problem = CHECK_FAILED;
        }
        std::lock_guard lock(run->mutex);
        run->missing = std::move(missing);
        run->problem = std::move(problem);
        run->error = std::move(error);
        run->done = true;
    });
    QTimer::singleShot(POLL_INTERVAL, this, [this] { _poll_check(); });
}

void BootstrapWindow::_poll_check() {
    if (!check_run_ || !isVisible()) return;
    // Held before the lock is taken, so that the run (and the mutex in it) outlives the lock even
    // when the checker thread has already let go of its copy.
    const std::shared_ptr<CheckRun> run = check_run_;
    bool done = false;
    {
        std::lock_guard lock(run->mutex);
        done = run->done;
    }
    if (!done) {
        QTimer::singleShot(POLL_INTERVAL, this, [this] { _poll_check(); });
        return;
    }
    check_run_ = nullptr;
    _checked(*run);
}

void BootstrapWindow::_checked(const CheckRun& run) {
    address_->setEnabled(true);
    folder_button_->setEnabled(true);
    start_button_->setEnabled(true);
    if (!run.problem.empty()) {
        _say(qs(run.problem), run.error.empty() ? QString() : qs(details_line(run.error)));
        return;
    }
    if (!run.missing.empty()) {
        QString text = qs("そこには次のファイルが無かったぬん:\n ");
        for (std::string_view file : run.missing) text += QLatin1Char(' ') + qs(file);
        text += qs("\nout と src があるフォルダか、kotorail_station.json・kotorail_line.json・"
                   "kotorail_company.csv\nがあるフォルダ（データフォルダの写し）を教えてほしいぬん。");
        _say(text);
        return;
    }
    _begin();
}

void BootstrapWindow::_begin() {
    started_ = true;
    if (ask_) {
        ask_->setVisible(false);
        notice_->setText(working_notice_);
    }
    work_->setVisible(true);
    if (start_) start_(ask_ ? checking_ : std::string());
    QTimer::singleShot(POLL_INTERVAL, this, [this] { poll(); });
}

void BootstrapWindow::run() {
    QEventLoop loop;
    loop_ = &loop;
    show();
    if (asking_) {
        address_->setFocus();
    } else {
        _begin();
    }
    // A window closed before the loop starts has nothing left to wait for.
    if (isVisible()) loop.exec();
    loop_ = nullptr;
}

void BootstrapWindow::_show_received(const Received& received) {
    bar_->setVisible(true);
    if (received.total > 0) {
        // Kilobytes, so that files of any size fit the bar's int range.
        const int total = static_cast<int>((received.total + 1023) / 1024);
        bar_->setRange(0, total);
        bar_->setValue(static_cast<int>(std::min(received.bytes, received.total) * total / received.total));
        received_->setText(_kb(received.bytes) + QStringLiteral(" / ") + _kb(received.total) + QStringLiteral(" KB"));
    } else {
        bar_->setRange(0, 0);  // moving to and fro: how much is left is not known
        received_->setText(_kb(received.bytes) + QStringLiteral(" KB"));
    }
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
    if (latest) progress_->setText(look::phrases(qs(*latest)));
    if (std::optional<Received> received = queue_.take_received()) _show_received(*received);
    if (finished_) {
        close();
        return;
    }
    if (isVisible()) QTimer::singleShot(POLL_INTERVAL, this, [this] { poll(); });
}

void BootstrapWindow::stop() {
    if (!started_ || finished_) return;
    close();
}

void BootstrapWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A check under way is of no use any more; it ends within moments and is joined on destruction.
    if (check_run_) check_run_->cancel.cancel();
    if (loop_) loop_->quit();
}

}  // namespace pitamaru::bootstrap
