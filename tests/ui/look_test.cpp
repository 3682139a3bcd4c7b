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
#include <functional>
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

// What a file picker showed for one entry in it, read before it was closed.
struct PickerSeen {
    bool found = false;
    QString type_header, date_header, size, type, date, accept, cancel;
};

// Opens one of the program's pickers (the one Qt draws itself) through `open`, turns it to `dir`
// and reads the row of `name` once the picker has listed it.
PickerSeen read_picker(const std::function<void(ui::QtDialogs&)>& open, const std::filesystem::path& dir,
                       const QString& name) {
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
            seen.size = at.siblingAtColumn(1).data().toString();
            seen.type = at.siblingAtColumn(2).data().toString();
            seen.date = at.siblingAtColumn(3).data().toString();
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            seen.accept = buttons->button(QDialogButtonBox::Open)->text();
            seen.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        }
        if (seen.found || give_up.hasExpired()) dialog->reject();
    });
    look_in.start();
    ui::QtDialogs dialogs;
    open(dialogs);
    return seen;
}

TEST(ToolkitTexts, FilePickersAreJapanese) {
    if (!look::use_japanese_toolkit_texts(*QCoreApplication::instance()))
        GTEST_SKIP() << "Qt's Japanese translations (qtbase_ja.qm, qt6-translations-l10n) are not installed";
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    EXPECT_EQ(QLocale().dateTimeFormat(QLocale::ShortFormat).toStdString(), "yyyy/MM/dd H:mm");
    test::TempDir dir;
    const std::filesystem::path folder = dir / "記録";
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = dir.write("visited.csv", std::string(100, 'x'));
    const std::chrono::sys_seconds changed(std::chrono::seconds(
        QDateTime(QDate(2024, 3, 5), QTime(14, 7)).toSecsSinceEpoch()));  // local time
    for (const auto& p : {folder, file})
        std::filesystem::last_write_time(p, std::chrono::file_clock::from_sys(changed));

    // "" where a column is not the point: a folder has no size, a file type's name is the system's.
    const struct {
        const char* picker;
        std::function<void(ui::QtDialogs&)> open;
        const char* name;
        const char* size;
        const char* type;
        const char* accept;
    } pickers[] = {
        {"folder", [](ui::QtDialogs& d) { EXPECT_EQ(d.open_folder("フォルダを選ぶぬん"), std::nullopt); }, "記録", "",
         "フォルダー", "選択"},
        {"file", [](ui::QtDialogs& d) { EXPECT_EQ(d.open_file("CSVを選ぶぬん", "CSV (*.csv)"), std::nullopt); },
         "visited.csv", "100 バイト", "", "開く"},
    };
    for (const auto& p : pickers) {
        const PickerSeen seen = read_picker(p.open, dir.path(), QString::fromUtf8(p.name));
        ASSERT_TRUE(seen.found) << "the " << p.picker << " picker never listed " << p.name;
        const struct {
            const char* what;
            QString shown;
            const char* japanese;
        } cases[] = {{"size column", seen.size, p.size},
                     {"type column", seen.type, p.type},
                     {"date column", seen.date, "2024/03/05 14:07"},
                     {"type heading", seen.type_header, "タイプ"},
                     {"date heading", seen.date_header, "更新日"},
                     {"accept button", seen.accept, p.accept},
                     {"cancel button", seen.cancel, "キャンセル"}};
        for (const auto& c : cases)
            EXPECT_TRUE(c.shown.startsWith(QString::fromUtf8(c.japanese)))
                << p.picker << " picker, " << c.what << ": " << c.shown.toStdString();
    }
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
