// The real dialogs as a user meets them: Return on a question that removes something answers No,
// and a long message shows in a box that fits the screen and scrolls.
#include "ui/dialogs.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace pitamaru::ui {
namespace {

// Runs `look` on the modal box once it shows, then closes it with Return.
void when_shown(std::function<void(QWidget&)> look) {
    QTimer::singleShot(50, [look] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        look(*box);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

TEST(QtDialogsTest, ReturnGivesTheQuestionsDefaultAnswer) {
    QtDialogs dialogs;
    for (const auto answer : {Dialogs::Default::yes, Dialogs::Default::no}) {
        when_shown([](QWidget& box) { ASSERT_NE(qobject_cast<QMessageBox*>(&box), nullptr); });
        EXPECT_EQ(dialogs.ask_yes_no("確認", "「walk」を消すぬん。いいぬん？", answer), answer == Dialogs::Default::yes);
    }
}

TEST(QtDialogsTest, ALongMessageFitsTheScreenAndScrolls) {
    QtDialogs dialogs;
    std::string text;
    for (int i = 0; i < 50; ++i) text += "使いかたの " + std::to_string(i) + " 行目ぬん\n";
    int height = 0, room = 0;
    bool scrolls = false;
    when_shown([&](QWidget& box) {
        height = box.frameGeometry().height();
        room = box.screen()->availableGeometry().height();
        auto* body = box.findChild<QPlainTextEdit*>();
        ASSERT_NE(body, nullptr);
        scrolls = body->isReadOnly() && body->toPlainText().toStdString() == text;
    });
    dialogs.info("使いかた", text);
    EXPECT_GT(height, 0);
    EXPECT_LE(height, room);
    EXPECT_TRUE(scrolls);
}

}  // namespace
}  // namespace pitamaru::ui
