// Every window and box of the program on the screen it runs on (run by windows.sh under Xvfb at
// 1280 x 720 and at 1920 x 1080): the main window on the bundled sample dataset, then each
// secondary window and box the menus open, with the real dialogs. Each must lie within the
// screen's available area; each is saved as a PNG in E2E_OUT, named after the screen size.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json_file.hpp"
#include "core/paths.hpp"
#include "look/style.hpp"
#include "look/translations.hpp"
#include "map/view/map_view.hpp"
#include "net/http_client.hpp"
#include "pipeline/builder.hpp"
#include "pipeline/fetcher.hpp"
#include "store/store.hpp"
#include "support/temp_dir.hpp"
#include "ui/app.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru {
namespace {

namespace fs = std::filesystem;

QString out_dir() {
    const QByteArray dir = qgetenv("E2E_OUT");
    return dir.isEmpty() ? QDir::currentPath() : QString::fromUtf8(dir);
}

QString screen_name() {
    const QSize s = QGuiApplication::primaryScreen()->size();
    return QString("%1x%2").arg(s.width()).arg(s.height());
}

// Within the screen's available area, and saved as a picture.
void expect_fits(QWidget& window, const QString& name) {
    const QRect frame = window.frameGeometry();
    const QRect room = window.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(frame)) << name.toStdString() << ": " << frame.width() << "x" << frame.height() << "+"
                                      << frame.x() << "+" << frame.y() << " on " << room.width() << "x"
                                      << room.height();
    window.grab().save(out_dir() + "/" + screen_name() + "-" + name + ".png");
}

QAction* entry(QMenuBar& bar, const QString& menu, const QString& text) {
    for (QAction* m : bar.actions())
        if (m->menu() && m->text().startsWith(menu))
            for (QAction* a : m->menu()->actions()) {
                if (a->text() == text) return a;
                if (a->menu())
                    for (QAction* b : a->menu()->actions())
                        if (b->text() == text) return b;
            }
    return nullptr;
}

TEST(WindowsFit, EveryWindowAndBoxFitsTheScreen) {
    // as the program's start sets the application up
    look::apply_style(*qApp);
    look::use_japanese_toolkit_texts(*qApp);
    test::TempDir dir;
    const fs::path data = dir.path();
    core::save_json(data / "settings.json", core::Json{{"dataset_url", "file://" + std::string(SAMPLE_DATASET) + "/"},
                                                       {"tile_url", "http://127.0.0.1:9"}});
    net::CurlHttpClient http;
    ASSERT_TRUE(pipeline::fetch(http, data, [](const std::string&) {}));
    pipeline::build(data, [](const std::string&) {});
    store::Store store(core::Paths::in(data));
    store.open();
    ui::QtDialogs dialogs;
    ui::App window(store, dialogs, nullptr);
    dialogs.set_owner(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto* map = window.findChild<map::MapView*>();
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->render_count() > 0 && !map->pending(); }, 20000));
    expect_fits(window, "main");

    // Boxes are modal: whatever one opens is looked at and closed with Escape (No, cancel).
    int boxes = 0;
    QString current;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        expect_fits(*modal, current + "-box" + QString::number(++boxes));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    closer.start(400);

    const struct {
        const char* menu;
        const char* text;
        const char* name;
    } entries[] = {
        {"ファイル", "CSVから取得済みを取り込む...", "import-csv"},
        {"ファイル", "取得済みをCSVに書き出す...", "export-csv"},
        {"ファイル", "地図を画像で保存...", "save-picture"},
        {"ファイル", "駅データを再読み込み(stations.json)", "reimport"},
        {"ファイル", "駅データに無い駅を整理...", "extra-stations"},
        {"ファイル", "除外した駅を見る/戻す...", "excluded"},
        {"ファイル", "GPSログを読み込む...(GPX / CSV)", "import-gps"},
        {"ファイル", "GPSログの一覧...", "gps-logs"},
        {"表示", "いまの範囲を記憶...", "save-view"},
        {"表示", "都道府県別の達成ぐあい...", "pref-stats"},
        {"表示", "路線ごとの進み具合...", "line-stats"},
        {"ヘルプ", "使いかた", "help"},
        {"ヘルプ", "このアプリについて", "about"},
    };
    for (const auto& e : entries) {
        QAction* action = entry(*window.menuBar(), QString::fromUtf8(e.menu), QString::fromUtf8(e.text));
        ASSERT_NE(action, nullptr) << e.text;
        const QWidgetList before = QApplication::topLevelWidgets();
        const std::set<QWidget*> had(before.begin(), before.end());
        current = e.name;
        boxes = 0;
        const auto opened = [&] {
            std::vector<QWidget*> out;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!had.contains(w) && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                    out.push_back(w);
            return out;
        };
        action->trigger();
        // Each entry opens a window or a box; a box is looked at and closed by `closer`.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (boxes > 0 || !opened().empty()) && !QApplication::activeModalWidget(); },
                                    20000))
            << e.text;
        for (QWidget* w : opened()) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << e.text;
            expect_fits(*w, e.name);
            w->close();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened().empty(); }, 20000)) << e.text;
    }
    closer.stop();
}

}  // namespace
}  // namespace pitamaru
