// The Help menu: the help box, the about window with the data folder, copying its path and
// opening it (through a stand-in, so that no file manager starts).
#include "ui/app.hpp"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app_window.hpp"
#include "ui/about_text.hpp"
#include "ui/data_folder.hpp"
#include "core/text.hpp"

namespace pitamaru::ui {
namespace {

using core::Json;
using test::Window;

const std::vector<test::Spec> STATIONS = {{1, "東京"}};

std::vector<QWidget*> about_windows(const App& app) {
    std::vector<QWidget*> out;
    for (QWidget* w : app.findChildren<QWidget*>("about", Qt::FindDirectChildrenOnly)) out.push_back(w);
    return out;
}

QPushButton* button(const QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

std::vector<std::string> lines(const QString& text) {
    const std::string utf8 = text.toStdString();
    std::vector<std::string> out;
    for (auto l : core::split_lines(utf8)) out.emplace_back(l);
    return out;
}

class About : public ::testing::Test {
protected:
    void SetUp() override {
        folder_opener() = [this](const std::filesystem::path& folder) {
            opened.push_back(folder);
            return opens;
        };
    }
    std::vector<std::filesystem::path> opened;
    bool opens = true;
};

std::string data_path(const Window& w) { return std::filesystem::absolute(w.folder.paths.DATA).string(); }

TEST_F(About, HelpIsOneBoxOfFiftyLines) {
    Window w(STATIONS);
    w.choose({"ヘルプ"}, "使いかた");
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    const auto& box = w.dialogs.shown[0];
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.title, "使いかた");
    const auto help = lines(QString::fromStdString(box.text));
    ASSERT_EQ(help.size(), 50u);
    EXPECT_FALSE(box.text.ends_with('\n'));
    EXPECT_EQ(help.front(), "【地図】");
    EXPECT_EQ(help[1], "  ホイール : ズーム");
    EXPECT_EQ(help.back(), "記録は data/pitalog.db に自動保存されるぬん。");
}

TEST_F(About, WindowShowsTheDataFolderAndTheCreditsReadOnly) {
    // On the bundled sample dataset the window's title and the about box say so.
    const std::string sample = "file:///home/player/pitamaru/samples/dataset/";
    const struct {
        Json settings;
        std::string dataset_line;
        std::string credit_line;
        std::string title;
    } cases[] = {
        {{{"dataset_url", "https://example.org/stations"}},
         "    https://example.org/stations/",
         "    公開の駅データセット （CC BY 4.0）",
         "ぴたまる - アプリ版"},
        {nullptr, "    （settings.json の dataset_url に書いたアドレスぬん）", "    公開の駅データセット （CC BY 4.0）",
         "ぴたまる - アプリ版"},
        {{{"dataset_url", sample}}, "    " + sample, "    " + std::string(SAMPLE_CREDIT),
         "ぴたまる - アプリ版 - サンプルのデータ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataset_line);
        Window w(STATIONS, c.settings);
        EXPECT_EQ(w.app->windowTitle().toStdString(), c.title);
        w.choose({"ヘルプ"}, "このアプリについて");
        w.choose({"ヘルプ"}, "このアプリについて");
        const auto windows = about_windows(*w.app);
        ASSERT_EQ(windows.size(), 2u);  // a new one each time
        QWidget* about = windows[1];
        EXPECT_TRUE(about->isVisible());
        EXPECT_TRUE(about->isWindow());
        EXPECT_EQ(about->windowTitle().toStdString(), "このアプリについて");
        EXPECT_EQ(about->size(), QSize(620, 520));
        std::vector<std::string> labels;
        for (const QLabel* l : about->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
        EXPECT_EQ(labels, (std::vector<std::string>{"ぴたまる", "  v1.0"}));

        auto* area = about->findChild<QPlainTextEdit*>("about_text");
        ASSERT_NE(area, nullptr);
        const QString text = area->toPlainText();
        EXPECT_TRUE(text.endsWith('\n'));
        const auto shown = lines(text);
        ASSERT_EQ(shown.size(), 40u);
        EXPECT_EQ(shown[2], "■ これは非公式のツールぬん");
        EXPECT_EQ(shown[9], c.credit_line);
        EXPECT_EQ(shown[10], c.dataset_line);
        EXPECT_EQ(shown[11], "・背景の地図（陸地の形は Natural Earth のパブリックドメインのデータ）");
        EXPECT_EQ(shown[12], "    地理院タイル（国土地理院）");
        EXPECT_EQ(shown[13], "    https://maps.gsi.go.jp/development/ichiran.html");
        EXPECT_EQ(shown[25], "■ 記録の置き場所");
        EXPECT_EQ(shown[26], data_path(w));
        for (int i : {3, 4}) EXPECT_TRUE(shown[i].ends_with("ぬん。")) << shown[i];

        EXPECT_TRUE(area->isReadOnly());
        area->setFocus();
        QTest::keyClicks(area, "abc");
        QTest::keyClick(area, Qt::Key_Backspace);
        EXPECT_EQ(area->toPlainText(), text);

        button(about, "閉じる")->click();
        w.settle();
        EXPECT_EQ(about_windows(*w.app).size(), 1u);
    }
}

TEST_F(About, CopyPutsOnlyThePathOnTheClipboard) {
    Window w(STATIONS);
    QGuiApplication::clipboard()->setText("前のもの");
    w.choose({"ヘルプ"}, "このアプリについて");
    button(about_windows(*w.app).front(), "記録の置き場所をコピー")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), data_path(w));
    EXPECT_EQ(w.hint(), "記録の置き場所をコピーしたぬん");
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST_F(About, OpeningTheFolderFallsBackToABoxWithThePath) {
    for (bool works : {true, false}) {
        Window w(STATIONS);
        opens = works;
        opened.clear();
        w.choose({"ヘルプ"}, "記録の置き場所をひらく");
        w.choose({"ヘルプ"}, "このアプリについて");
        button(about_windows(*w.app).front(), "フォルダをひらく")->click();

        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0].string(), data_path(w));
        if (works) {
            EXPECT_TRUE(w.dialogs.shown.empty());
            continue;
        }
        ASSERT_EQ(w.dialogs.shown.size(), 2u);
        for (const auto& box : w.dialogs.shown) {
            EXPECT_EQ(box.kind, "info");
            EXPECT_EQ(box.title, "ぴたまる");
            EXPECT_EQ(box.text, "記録はここぬん:\n\n" + data_path(w));
        }
    }
}

}  // namespace
}  // namespace pitamaru::ui
