// The look every window shares, set up as the program does at start: the toolkit's own texts in
// Japanese, and drop-down lists that open 24 rows high at most.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/style.hpp"
#include "look/translations.hpp"
#include "look/widgets.hpp"

namespace pitamaru {
namespace {

TEST(ToolkitTexts, StandardButtonsAreJapanese) {
    ASSERT_TRUE(look::use_japanese_toolkit_texts(*QCoreApplication::instance()))
        << "Qt's Japanese translations (qt6-translations-l10n) are not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                             QDialogButtonBox::Cancel);
    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {{QDialogButtonBox::Yes, "はい"}, {QDialogButtonBox::No, "いいえ"},
                 {QDialogButtonBox::Ok, "OK"}, {QDialogButtonBox::Cancel, "キャンセル"}};
    for (const auto& c : cases)
        EXPECT_TRUE(buttons.button(c.button)->text().startsWith(QString::fromUtf8(c.text)))
            << buttons.button(c.button)->text().toStdString();
}

TEST(Look, DropDownListsOpenTwentyFourRowsHighAtMost) {
    look::apply_style(*qApp);
    std::vector<std::string> entries;
    for (int i = 0; i < 60; ++i) entries.push_back("駅" + std::to_string(i));
    std::unique_ptr<QComboBox> box(look::choice_box(entries));
    box->show();
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = box->view();
    const int row = view->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    EXPECT_LE(view->height(), 25 * row) << view->height() << " px for rows of " << row;
    EXPECT_GE(view->height(), 20 * row) << view->height() << " px for rows of " << row;
    box->hidePopup();
}

}  // namespace
}  // namespace pitamaru
