// The first-run window: what the user sees, and how the poll turns the worker's queue into the
// progress line and closes the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <QTimer>

#include "bootstrap/bootstrap_window.hpp"
#include "core/app.hpp"
#include "support/temp_dir.hpp"

namespace pitamaru::bootstrap {
namespace {

namespace fs = std::filesystem;

// The window's lines, as a test finds them by name.
QLabel* line(const BootstrapWindow& window, const char* name) { return window.findChild<QLabel*>(name); }
QLabel* greeting(const BootstrapWindow& window) { return line(window, "greeting"); }
QLabel* notice(const BootstrapWindow& window) { return line(window, "notice"); }
QLabel* progress(const BootstrapWindow& window) { return line(window, "progress"); }

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A label's text as read, without the joiners that keep its phrases together.
QString read(const QLabel* label) { return label->text().remove(QChar(0x2060)); }

// Pixels of exactly this colour in the widget as drawn.
int pixels_of(QWidget* widget, const char* colour) {
    const QImage image = widget->grab().toImage();
    const QRgb want = QColor(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == want;
    return n;
}

TEST(WindowLook, GreetsExplainsAndStartsWithThePreparingLine) {
    // The program sets its style sheet on the application before this window exists; one that
    // paints every text alike must not reach the window's own colours.
    for (const char* app_style : {"", "QWidget { background: white; color: black; } QLabel { background: transparent; }"}) {
        SCOPED_TRACE(app_style);
        qApp->setStyleSheet(QString::fromLatin1(app_style));
        ProgressQueue queue;
        BootstrapWindow window(queue);
        window.show();
        QApplication::processEvents();

        EXPECT_EQ(window.windowTitle(), q("ぴたまる"));
        EXPECT_EQ(greeting(window)->text(), q("はじめまして、ぴたまるぬん"));
        EXPECT_EQ(notice(window)->text(),
                  q("最初に全国の駅データを取ってくるぬん（5MBくらい）。\n少し待ってほしいぬん。"));
        EXPECT_EQ(read(progress(window)), q("準備中ぬん..."));
        EXPECT_EQ(greeting(window)->font().pointSize(), 14);
        EXPECT_TRUE(greeting(window)->font().bold());

        EXPECT_EQ(pixels_of(&window, "#ffffff"), 0);
        EXPECT_GT(pixels_of(&window, "#161b22"), window.width() * window.height() / 2);
        EXPECT_GT(pixels_of(greeting(window), "#d7dee8"), 0);
        EXPECT_GT(pixels_of(notice(window), "#d7dee8"), 0);
        EXPECT_GT(pixels_of(progress(window), "#8a97a8"), 0);
        EXPECT_EQ(pixels_of(progress(window), "#d7dee8"), 0);

        // Not resizable, and neither a long message nor an ASCII one changes its size.
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        const QSize before = window.size();
        for (const QString& text : {QString(200, QLatin1Char('x')), q("1/3 kotorail_station.json (12,345 bytes)")}) {
            progress(window)->setText(text);
            QApplication::processEvents();
            EXPECT_EQ(window.size(), before) << text.toStdString();
        }
        const int zero = QFontMetrics(progress(window)->font()).horizontalAdvance(QLatin1Char('0'));
        EXPECT_EQ(progress(window)->width(), 52 * zero);
    }
    qApp->setStyleSheet({});
}

struct Window : ::testing::Test {
    ProgressQueue queue;
    BootstrapWindow window{queue};
};

TEST_F(Window, APollShowsOnlyTheLatestOfSeveralMessages) {
    window.show();
    queue.put("1/3 kotorail_station.json をダウンロード中ぬん...");
    queue.put("1/3 kotorail_station.json (12,345 bytes)");
    queue.put("2/3 kotorail_line.json をダウンロード中ぬん...");
    window.poll();
    EXPECT_EQ(read(progress(window)), q("2/3 kotorail_line.json をダウンロード中ぬん..."));
    EXPECT_FALSE(queue.try_take());

    window.poll();  // nothing new: the line stays
    EXPECT_EQ(read(progress(window)), q("2/3 kotorail_line.json をダウンロード中ぬん..."));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.finished());
}

TEST_F(Window, ClosesItselfOnTheEndMarkerWithoutShowingIt) {
    queue.put("路線と会社を読み込み中ぬん...");
    queue.put("-> 347 駅");
    queue.put_end();
    // run() returns only when the window has closed; the first poll finds everything.
    window.run();
    EXPECT_TRUE(window.finished());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(read(progress(window)), q("-> 347 駅"));
}

TEST_F(Window, KeepsPollingUntilTheMarkerArrives) {
    // The worker's messages arrive while the window's loop runs: one now, the rest later.
    queue.put("1/3 kotorail_station.json は取得済みぬん");
    QTimer::singleShot(400, &window, [this] {
        EXPECT_EQ(read(progress(window)), q("1/3 kotorail_station.json は取得済みぬん"));
        queue.put("3/3 kotorail_company.csv は取得済みぬん");
        queue.put_end();
    });
    window.run();
    EXPECT_TRUE(window.finished());
    EXPECT_EQ(read(progress(window)), q("3/3 kotorail_company.csv は取得済みぬん"));
}

TEST_F(Window, ABarShowsTheBytesOfTheDownloadUnderWay) {
    window.show();
    auto* bar = window.findChild<QProgressBar*>("bytes_bar");
    const QSize before = window.size();
    queue.put("1/3 kotorail_station.json をダウンロード中ぬん...");
    queue.put_received({1, 1000 * 1024, 4000 * 1024});
    queue.put_received({1, 2048 * 1024, 4096 * 1024});
    window.poll();
    EXPECT_EQ(line(window, "bytes")->text(), q("2,048 / 4,096 KB"));
    EXPECT_EQ(bar->maximum(), 4096);
    EXPECT_EQ(bar->value(), 2048);
    // A server that does not say the size: the bar moves to and fro and the count still grows.
    queue.put_received({2, 1536, 0});
    window.poll();
    EXPECT_EQ(line(window, "bytes")->text(), q("2 KB"));
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(window.size(), before);
}

TEST(DatasetAddress, TakesWebAndFileAddressesAndFolders) {
    test::TempDir dir;
    fs::create_directories(dir / "駅 データ");
    const std::string folder = (dir / "駅 データ").string();
    const struct {
        std::string typed;
        std::string address;
    } cases[] = {
        {"https://example.org/kotorail", "https://example.org/kotorail/"},
        {"  HTTP://127.0.0.1:8080/d/ ", "HTTP://127.0.0.1:8080/d/"},
        {"file:///srv/dataset/", "file:///srv/dataset/"},
        // percent-encoded, as curl and every other reader of settings.json take it
        {folder, "file://" + dir.path().string() + "/%E9%A7%85%20%E3%83%87%E3%83%BC%E3%82%BF/"},
        {(dir / "nowhere").string(), ""},
        {"ftp://example.org/", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dataset_address(QString::fromStdString(c.typed)), c.address) << c.typed;
}

TEST(StopButton, IsShownOnlyWhileThereIsWorkToStop) {
    ProgressQueue queue;
    int started = 0;
    const auto start = [&](const std::string&) { ++started; };
    const auto stop_shown = [](const BootstrapWindow& window) {
        const auto* stop = window.findChild<QPushButton*>("stop");
        return stop && stop->isVisible();
    };
    // Fed by a queue of someone else's: nothing of its own to stop.
    BootstrapWindow fed(queue);
    fed.show();
    EXPECT_FALSE(stop_shown(fed));

    // Asking for the address: nothing runs yet, and the window's own close button is the way out.
    BootstrapWindow asking(queue, start, Asking{fs::path("data"), {}});
    asking.show();
    EXPECT_TRUE(asking.asking());
    EXPECT_FALSE(stop_shown(asking));

    // At work: shown; pressed, the window goes at once, the work not finished.
    BootstrapWindow working(queue, start);
    QTimer::singleShot(0, &working, [&] {
        EXPECT_TRUE(stop_shown(working));
        working.findChild<QPushButton*>("stop")->click();
        EXPECT_FALSE(working.isVisible());
    });
    working.run();
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(working.finished());
    EXPECT_FALSE(working.isVisible());
}

TEST_F(Window, ClosedByTheUserItIsNotFinished) {
    QTimer::singleShot(0, &window, [this] { window.close(); });
    window.run();
    EXPECT_FALSE(window.finished());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(read(progress(window)), q("準備中ぬん..."));
}

}  // namespace
}  // namespace pitamaru::bootstrap
