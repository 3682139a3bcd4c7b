// The look every window shares, set up as the program does at start: the toolkit's own texts in
// Japanese (the file dialogs' included), and drop-down lists that open 24 rows high at most.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "look/style.hpp"
#include "look/text.hpp"
#include "look/translations.hpp"
#include "look/widgets.hpp"
#include "support/temp_dir.hpp"
#include "ui/dialogs.hpp"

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

// The Windows package holds Qt's translations as windeployqt leaves them: the modules' files
// joined into one qt_ja.qm in a "translations" folder beside the program.
TEST(ToolkitTexts, TheJoinedFileBesideTheProgramIsFound) {
    const QString qtbase = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
    if (!QFileInfo::exists(qtbase))
        GTEST_SKIP() << "Qt's Japanese translations (qtbase_ja.qm, qt6-translations-l10n) are not installed";
    test::TempDir beside;
    // One file with every text of its own, as the joined one is.
    ASSERT_TRUE(QFile::copy(qtbase, look::qs((beside / "qt_ja.qm").string())));
    EXPECT_TRUE(look::use_japanese_toolkit_texts(*QCoreApplication::instance(), {look::qs(beside.path().string())}));
}

// What the folder picker showed for one folder in it, read before it was closed.
struct PickerSeen {
    bool found = false;
    QString type_header, date_header, type, date, choose, cancel;
    QString date_format;
};

// Opens the program's folder picker (the one Qt draws itself) on `dir` and reads the row of
// `name` once the picker has listed it.
PickerSeen read_folder_picker(const std::filesystem::path& dir, const QString& name) {
    PickerSeen seen;
    const QDeadlineTimer give_up(10000);
    QTimer look_in;
    look_in.setInterval(5);
    QObject::connect(&look_in, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        const QString wanted = look::qs(dir.string());
        if (QDir(dialog->directory()) != QDir(wanted)) dialog->setDirectory(wanted);
        auto* tree = dialog->findChild<QTreeView*>("treeView");
        const QAbstractItemModel* model = tree ? tree->model() : nullptr;
        for (int row = 0; model && row < model->rowCount(tree->rootIndex()); ++row) {
            const QModelIndex at = model->index(row, 0, tree->rootIndex());
            if (at.data().toString() != name) continue;
            seen.found = true;
            seen.type_header = model->headerData(2, Qt::Horizontal).toString();
            seen.date_header = model->headerData(3, Qt::Horizontal).toString();
            seen.type = at.siblingAtColumn(2).data().toString();
            seen.date = at.siblingAtColumn(3).data().toString();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            seen.choose = buttons->button(QDialogButtonBox::Open)->text();
            seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        }
        if (seen.found || give_up.hasExpired()) dialog->reject();
    });
    look_in.start();
    ui::QtDialogs dialogs;
    EXPECT_EQ(dialogs.open_folder("フォルダを選ぶぬん"), std::nullopt);
    seen.date_format = QLocale().dateTimeFormat(QLocale::ShortFormat);
    return seen;
}

TEST(ToolkitTexts, FolderPickerIsJapanese) {
    if (!look::use_japanese_toolkit_texts(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Japanese translations (qtbase_ja.qm, qt6-translations-l10n) are not installed";
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    test::TempDir dir;
    const std::filesystem::path folder = dir / "記録";
    std::filesystem::create_directory(folder);
    const QDateTime changed(QDate(2024, 3, 5), QTime(14, 7));
    std::filesystem::last_write_time(
        folder, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(changed.toSecsSinceEpoch()))));

    const PickerSeen seen = read_folder_picker(dir.path(), QString::fromUtf8("記録"));
    ASSERT_TRUE(seen.found) << "the picker never listed the folder";
    const struct {
        const char* what;
        QString shown;
        const char* japanese;
    } cases[] = {{"type column", seen.type, "フォルダー"},
                 {"date column", seen.date, "2024/03/05 14:07"},
                 {"type heading", seen.type_header, "タイプ"},
                 {"date heading", seen.date_header, "更新日"},
                 {"choose button", seen.choose, "選択"},
                 {"cancel button", seen.cancel, "キャンセル"}};
    for (const auto& c : cases)
        EXPECT_TRUE(c.shown.startsWith(QString::fromUtf8(c.japanese)))
            << c.what << ": " << c.shown.toStdString();
    EXPECT_EQ(seen.date_format.toStdString(), "yyyy/MM/dd H:mm");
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
