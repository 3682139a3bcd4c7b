// The main window as a user drives it: real widgets under the offscreen platform, a real store on
// a temporary folder, scripted dialogs.
#include "ui/app.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <fmt/format.h>

#include "app_window.hpp"
#include "db_trouble.hpp"
#include "ui/saved_views.hpp"
#include "ui/status_texts.hpp"
#include "core/atomic_file.hpp"
#include "core/settings.hpp"
#include "map/logs/track_store.hpp"
#include "map/areas/voronoi_layer.hpp"
#include "pipeline/fetcher.hpp"
#include "store/master_file.hpp"
#include "support/http_server.hpp"

namespace pitamaru::ui {
namespace {

using test::Spec;
using test::Window;

// Ids run from 1 to n and each name ends in its id, so many(31) holds 駅1 to 駅31. Tests that get an
// id from elsewhere find the row by building the name the same way.
std::vector<Spec> many(int n, const std::string& pref = "東京都") {
    std::vector<Spec> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, "駅" + std::to_string(i), pref});
    return out;
}

TEST(App, StartsWithTitlePanelValuesAndLookSection) {
    Window w({{1, "東京"}, {2, "札幌", "北海道"}});
    EXPECT_EQ(w.app->windowTitle().toStdString(), "ぴたまる - アプリ版");
    EXPECT_EQ(w.search()->text(), "");
    EXPECT_EQ(w.choices("pref")->currentText().toStdString(), "(すべて)");
    EXPECT_TRUE(w.button("すべて")->isChecked());
    for (const char* ticked : {"現役の駅", "廃駅", "絞り込んだ駅以外を地図で暗くする"})
        EXPECT_TRUE(w.button(ticked)->isChecked()) << ticked;
    // isVisible() is true only when every parent widget is shown too, so this checks what the user
    // really sees and not just a flag on the frame.
    const auto look_open = [](const Window& win) { return test::part<QFrame>(*win.app, "look_frame")->isVisible(); };
    const auto look_label = [](const Window& win) {
        return test::part<QAbstractButton>(*win.app, "look_button")->text().toStdString();
    };
    EXPECT_TRUE(look_open(w));
    EXPECT_EQ(look_label(w), "▼ 地図の見た目");
    EXPECT_EQ(w.app->size(), QSize(1360, 860));
    // The list does not follow the ids: 札 (U+672D) sorts before 東 (U+6771), so station 2 comes
    // first.
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"札幌", "東京"}));
    EXPECT_EQ(w.hint(), std::string(HINT_DEFAULT));
    EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 0 / 2 駅 (0.00%)   のこり 2 駅"));

    // With no look_open setting the window size decides: open at 1360x860 above, closed at
    // 1280x720 here. A stored look_open overrides the size, as the forced window shows.
    Window small({{1, "東京"}}, {{"window", "1280x720"}});
    EXPECT_FALSE(look_open(small));
    EXPECT_EQ(look_label(small), "▶ 地図の見た目");
    Window forced({{1, "東京"}}, {{"window", "1280x720"}, {"look_open", true}});
    EXPECT_TRUE(look_open(forced));

    // toggling the section stores its state
    small.click_part("look_button");
    EXPECT_TRUE(look_open(small));
    // Read from the file while the window is still open, so the click itself must have saved the
    // state; saving only on close would fail here.
    EXPECT_EQ(core::load_json(small.folder.paths.SETTINGS_JSON, nullptr)["look_open"], true);
}

TEST(App, SearchRanksAndJumps) {
    Window w({{1, "東京"}, {2, "東京テレポート"}, {3, "新東京", "東京都", "しんとうきょう"}, {4, "神田"}});
    w.type("東京駅");
    // Plain name order would put 新東京 first (新 is U+65B0, 東 is U+6771). This order shows the
    // ranking instead: the exact name, then names that begin with the text, then names that
    // contain it. None of the names has the typed 駅, so the suffix must not block a match.
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"東京", "東京テレポート", "新東京"}));
    w.clear_search();
    w.type("とうきょう");
    EXPECT_EQ(w.rows(), std::vector<std::string>{"新東京"});  // through the reading

    // Return jumps to the match: station 3 is selected and the map zooms to at least 11. The focus
    // stays in the box so that the user can go on typing.
    QTest::keyClick(w.search(), Qt::Key_Return);
    test::settle();
    EXPECT_EQ(w.map().selected, 3);
    EXPECT_GE(w.map().zoom, 11.0);
    EXPECT_TRUE(w.search()->hasFocus());

    w.clear_search();
    w.type("存在しない");
    // With no row left there is nothing to jump to, and Return must answer with a hint.
    QTest::keyClick(w.search(), Qt::Key_Return);
    EXPECT_EQ(w.hint(), "その名前の駅は見つからないぬん");
}

TEST(App, EscapeClearsTheSearchInTheBoxAndTheSelectionElsewhere) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.select_row(0);
    ASSERT_EQ(w.map().selected, 1);  // 東京 (U+6771) sorts before 神田 (U+795E)
    w.type("東");
    QTest::keyClick(w.search(), Qt::Key_Escape);
    test::settle();
    EXPECT_EQ(w.search()->text(), "");
    EXPECT_TRUE(w.map().selected.has_value());  // the search box consumed Esc

    // The focus moves to the list so that the next Esc does not end in the search box. There it
    // has its other meaning: it drops the selection on the map and in the list and brings back the
    // default hint.
    w.select_row(0);
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_Escape);
    test::settle();
    EXPECT_FALSE(w.map().selected.has_value());
    EXPECT_TRUE(w.list()->selectedItems().isEmpty());
    EXPECT_EQ(w.hint(), std::string(HINT_DEFAULT));

    QTest::keyClick(w.list(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.search()->hasFocus());
}

TEST(App, SpaceAndReturnInTheListToggleTheSelection) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.list()->setFocus();
    // Ctrl+A takes both rows, so one key press acts on the selection as a whole: Space brings the
    // visited count from 0 to 2, and Return brings it back to 0.
    QTest::keyClick(w.list(), Qt::Key_A, Qt::ControlModifier);
    test::settle();
    QTest::keyClick(w.list(), Qt::Key_Space);
    EXPECT_EQ(w.store->visited.size(), 2u);
    QTest::keyClick(w.list(), Qt::Key_Return);
    EXPECT_TRUE(w.store->visited.empty());
}

TEST(App, ADailyCopyThatCannotBeMadeIsToldOnceAndTheMarksStay) {
    Window w({{1, "東京"}, {2, "神田"}});
    // A plain file named backups stops a folder of that name from being made, so the daily copy
    // fails while the record file itself stays writable.
    w.folder.dir.write("backups", "a file where the folder belongs");
    // The second mark is the point of the loop: both marks must be stored, yet only the first may
    // open a dialog.
    for (int row : {0, 1}) {
        w.select_row(row);
        QTest::keyClick(w.list(), Qt::Key_Space);
    }
    EXPECT_EQ(w.store->visited.size(), 2u);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].kind, "error");
    // Only the fixed start and end of the message are compared; the cause between them is left
    // open.
    EXPECT_TRUE(w.dialogs.shown[0].text.starts_with("バックアップを作れなかったぬん: ")) << w.dialogs.shown[0].text;
    EXPECT_TRUE(w.dialogs.shown[0].text.ends_with("\n記録そのものは保存してあるぬん。")) << w.dialogs.shown[0].text;
}

TEST(App, BulkMarkingAsksAbove30AndCountsWhatChanged) {
    // The limit is tested on both sides: 30 rows are marked without a question, 31 rows ask first.
    for (int n : {30, 31}) {
        Window w(many(n));
        // One station is marked beforehand so that the two counts differ. With 31 rows the
        // question speaks of all 31, while the hint afterwards reports the 30 that really changed.
        w.store->set_visited({1}, true);
        w.dialogs.yes_no = {true};
        w.click_part("bulk_button");
        EXPECT_EQ(w.dialogs.shown.size(), n > 30 ? 1u : 0u) << n;
        if (n > 30) {
            EXPECT_EQ(w.dialogs.shown[0].text, "31 駅をまとめて取得済みにするぬん。いいぬん？");
        }
        EXPECT_EQ(w.store->visited.size(), static_cast<size_t>(n));
        EXPECT_EQ(w.hint(), std::to_string(n - 1) + " 駅を取得済みにしたぬん");
    }
    Window declined(many(31));
    declined.click_part("bulk_button");  // no answer scripted: No
    EXPECT_TRUE(declined.store->visited.empty());
}

TEST(App, MarkingFollowsTheStatusModeAndTheRows) {
    Window w({{1, "東京"}, {2, "神田"}});
    // Under this filter a station that gets marked no longer belongs in the list, so the rows must
    // drop from 2 to 1 at once, without another click on the filter.
    w.click("未取得のみ");
    EXPECT_EQ(w.rows().size(), 2u);
    w.select_row(0);
    w.click("選択を取得済みに");
    EXPECT_EQ(w.rows().size(), 1u);
    EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 1 / 2 駅 (50.00%)   のこり 1 駅"));

    w.click("すべて");
    // An empty selection must lead to a dialog that asks for one, not to a silent no-op.
    w.list()->clearSelection();
    w.click("選択を取得済みに");
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, "一覧で駅を選んでほしいぬん。");
}

// The hint line's station details and the status line's prefecture follow every change at once.
TEST(App, HintAndStatusLinesFollowTheChanges) {
    Window w({{1, "東京"}, {2, "神田"}, {3, "大阪", "大阪府"}});
    w.select_row(0);
    EXPECT_TRUE(w.hint().ends_with("未取得")) << w.hint();
    w.click("選択を取得済みに");
    EXPECT_TRUE(w.hint().ends_with("取得済み")) << w.hint();
    EXPECT_FALSE(w.hint().ends_with("未取得")) << w.hint();
    // The selection survives the switch, but the hint has to be read again for the new edition:
    // the same station goes from 取得済み to 未取得.
    w.click("ソラポ版");  // the other edition has no records yet
    EXPECT_TRUE(w.hint().ends_with("未取得")) << w.hint();
    w.click("アプリ版");

    w.pick("pref", "大阪府");
    EXPECT_NE(w.status().find("大阪府 "), std::string::npos) << w.status();
    w.pick("pref", "(すべて)");
    EXPECT_EQ(w.status().find("大阪府"), std::string::npos) << w.status();
}

// The menus open from the keyboard: Alt with the access key, F10 for the first menu.
TEST(App, MenusOpenFromTheKeyboard) {
    Window w({{1, "東京"}});
    // Qt delivers shortcuts only to the active window, so the keys below need this first.
    w.app->activateWindow();
    QMenuBar* bar = w.app->menuBar();
    std::vector<std::string> titles;
    for (QAction* a : bar->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"ファイル(&F)", "編集(&E)", "表示(&V)", "ヘルプ(&H)"}));
    // Popups can be stacked, hence the loop until none is left. The active action is cleared as
    // well; otherwise the next check could pass on the menu opened before.
    const auto close_menus = [&] {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        bar->setActiveAction(nullptr);
        test::settle();
    };
    QTest::keyClick(w.app.get(), Qt::Key_F10);
    test::settle();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->text().toStdString(), "ファイル(&F)");
    close_menus();

    w.search()->setFocus();
    // The key goes to the search box on purpose: the access key must win over text entry, so the
    // View menu opens and no "v" lands in the box.
    QTest::keyClick(w.search(), Qt::Key_V, Qt::AltModifier);
    test::settle();
    EXPECT_TRUE(w.search()->text().isEmpty()) << w.search()->text().toStdString();
    ASSERT_NE(bar->activeAction(), nullptr);
    EXPECT_EQ(bar->activeAction()->text().toStdString(), "表示(&V)");
    close_menus();
}

// Tab walks the panel from top to bottom, and left to right within a row, before it leaves it.
TEST(App, TabFollowsThePanelTopToBottom) {
    Window w({{1, "東京"}, {2, "神田"}});
    QWidget* panel = test::part<QScrollArea>(*w.app, "panel_scroll")->widget();
    // Every control the panel shows that takes focus from the keyboard.
    std::vector<QWidget*> controls;
    // isVisibleTo(panel) looks only at the parents up to the panel. Widgets with a focus proxy are
    // left out because they pass the focus on to another widget and never hold it themselves.
    for (QWidget* c : panel->findChildren<QWidget*>())
        if (c->isVisibleTo(panel) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !c->focusProxy())
            controls.push_back(c);
    // Guards the rest of the test: with no controls found, the minimum below would be an invalid
    // iterator and the order check would have nothing to compare.
    ASSERT_GT(controls.size(), 10u);
    // A control's place is the middle of its left edge, with y first so that pairs compare top to
    // bottom and then left to right. A control 20 pixels high at x 30, y 100 gives (110, 30).
    // Using the centre lets controls of different heights in one row compare as level.
    const auto place = [&](QWidget* c) {
        const QPoint at = c->mapTo(panel, QPoint(0, c->height() / 2));
        return std::pair{at.y(), at.x()};
    };
    // The order Tab takes, from the first control on.
    std::vector<QWidget*> walked;
    QWidget* first = *std::min_element(controls.begin(), controls.end(),
                                       [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    // The focus chain is a ring through every widget of the window, including ones that Tab skips.
    // The walk passes over widgets outside the set and ends when all controls are found, or when
    // one comes round again, which would leave the count short.
    for (QWidget* c = first; walked.size() < controls.size(); c = c->nextInFocusChain()) {
        if (std::find(controls.begin(), controls.end(), c) == controls.end()) continue;
        if (std::find(walked.begin(), walked.end(), c) != walked.end()) break;
        walked.push_back(c);
    }
    EXPECT_EQ(walked.size(), controls.size());
    // Each step is judged against the one before. Centres at y 100 and 103 count as one row, so x
    // must grow; centres at 100 and 110 are different rows, so moving down is enough.
    for (size_t i = 1; i < walked.size(); ++i) {
        const auto [y0, x0] = place(walked[i - 1]);
        const auto [y1, x1] = place(walked[i]);
        // within one row (centres within a few pixels) left to right, else downwards
        const bool next = std::abs(y1 - y0) <= 4 ? x1 > x0 : y1 > y0;
        EXPECT_TRUE(next) << walked[i - 1]->objectName().toStdString() << " " << walked[i - 1]->metaObject()->className()
                          << " (" << y0 << "," << x0 << ") then " << walked[i]->objectName().toStdString() << " "
                          << walked[i]->metaObject()->className() << " (" << y1 << "," << x1 << ")";
    }
}

// Undo and redo from the 編集 menu and the keys put the records back exactly, times included.
TEST(App, UndoAndRedoPutTheRecordsBackWithTheirTimes) {
    Window w({{1, "東京"}, {2, "神田"}, {3, "大阪", "大阪府"}});
    // Marked through the store and not through the window, so no undo step is recorded, and the
    // entry in the 編集 menu must still be disabled.
    w.store->set_visited({2}, true);
    // A time that no mark made during the test can carry. If undo rebuilt the record by marking 神田
    // again, the time would differ and the comparison would fail.
    w.store->conn->exec("UPDATE visit SET visited_at='2020-01-01 08:00:00'");
    const auto times = [&] { return w.store->visit_rows("app", {1, 2, 3}); };
    const auto before = times();
    EXPECT_FALSE(test::entry(w.menu({"編集"}), "元に戻す")->isEnabled());

    // the bulk button marks the two others; undo leaves 神田 with its own time
    w.click_part("bulk_button");
    // Kept so that redo can be compared with the first marking, times and all; marking the
    // stations afresh is not enough.
    const auto after = times();
    ASSERT_EQ(after.size(), 3u);
    // The step is named after the 3 rows the button worked on, although 神田 was marked already and
    // only two records are new. Undo must remove just those two.
    w.choose({"編集"}, "元に戻す: 3 駅を取得済みに");
    EXPECT_EQ(times(), before);
    EXPECT_EQ(w.store->visited, (std::unordered_set<store::StationId>{2}));
    EXPECT_EQ(w.hint(), "「3 駅を取得済みに」を元に戻したぬん");
    EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 1 / 3 駅")) << w.status();

    // Ctrl+Y, and Ctrl+Shift+Z after another undo, put the same records back
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_Y, Qt::ControlModifier);
    test::settle();
    EXPECT_EQ(times(), after);
    QTest::keyClick(w.list(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.list(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    test::settle();
    EXPECT_EQ(times(), after);

    // a change after an undo drops what could have been redone
    w.choose({"編集"}, "元に戻す: 3 駅を取得済みに");
    // The row is looked up by the name in column 1, so the test does not depend on where the list
    // sorts 大阪.
    const auto rows = test::cells(*w.app);
    const auto osaka = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[1] == "大阪"; });
    ASSERT_NE(osaka, rows.end());
    w.select_row(static_cast<int>(osaka - rows.begin()));
    w.click("選択を取得済みに");
    EXPECT_FALSE(test::entry(w.menu({"編集"}), "やり直す")->isEnabled());
    EXPECT_TRUE(test::entry(w.menu({"編集"}), "元に戻す: 大阪を取得済みに")->isEnabled());
}

TEST(App, ListSelectionCentresTheMapAndMapPicksSelectTheRow) {
    Window w({{1, "東京"}, {2, "神田"}});
    // Picking a row zooms in only from far out: 7.9 is raised to 10.5, while exactly 8.0 is left
    // alone.
    w.map().zoom = 7.9;
    w.select_row(1);
    EXPECT_EQ(w.map().zoom, 10.5);
    w.map().zoom = 8.0;
    w.select_row(0);
    EXPECT_EQ(w.map().zoom, 8.0);

    // a right click on 東京's dot flips it and selects its row
    w.select_row(1);
    const store::Station& tokyo = *w.store->by_id.at(1);
    // The view is taken after select_row, because choosing a row moves the map; pixels worked out
    // from an earlier view would miss the dot.
    const map::View view = w.map().view();
    const QPoint at(static_cast<int>(view.screen_x(tokyo.wx, view._wp())),
                    static_cast<int>(view.screen_y(tokyo.wy, view._wp())));
    QTest::mouseClick(&w.map(), Qt::RightButton, {}, at);
    test::settle();
    EXPECT_TRUE(w.store->visited.contains(1));
    ASSERT_EQ(w.list()->selectedItems().size(), 1);
    EXPECT_EQ(w.list()->selectedItems().front()->text(1).toStdString(), "東京");
    EXPECT_TRUE(w.hint().ends_with("取得済み")) << w.hint();
    // the everyday slip, undone
    w.choose({"編集"}, "元に戻す: 東京を取得済みに");
    EXPECT_FALSE(w.store->visited.contains(1));
    EXPECT_TRUE(w.hint().ends_with("を元に戻したぬん")) << w.hint();
}

// The row of a station by its name.
int row_named(const Window& w, const std::string& name) {
    // Column 1 holds the name. The index is good only until the list is filtered or sorted again,
    // so callers look it up just before use. Throwing names the missing station, where a returned
    // -1 would fail later and less clearly.
    for (int i = 0; i < w.list()->topLevelItemCount(); ++i)
        if (w.list()->topLevelItem(i)->text(1).toStdString() == name) return i;
    throw std::runtime_error("no row " + name);
}

// A mark that the record file refuses (a full disk, a file another program is writing) is told
// once, in Japanese, with what to do; the record, its row, the counts and the undo menu stay as
// they were, and the file has no record of it.
TEST(App, AMarkTheFileRefusesIsToldOnceInJapaneseAndChangesNothing) {
    using store::test::InTrouble;
    using store::test::Trouble;
    const struct {
        Trouble trouble;
        const char* cause;
    } cases[] = {
        {Trouble::full, "ディスクがいっぱいで、記録を書き込めなかったぬん。"},
        {Trouble::locked, "記録のファイル（pitalog.db）を、ほかのプログラムが使っているぬん。"},
    };
    for (const auto& c : cases) {
        const std::string kind = store::test::trouble_name(c.trouble);
        Window w(many(static_cast<int>(InTrouble::FULL_AFTER)));
        // The last station is marked while the file still accepts writes. This leaves a known top
        // step in the undo menu, which the refused mark must not replace.
        const std::string last = "駅" + std::to_string(InTrouble::FULL_AFTER);
        w.select_row(row_named(w, last));
        w.click("選択を取得済みに");  // a step the undo menu names
        // Declared outside the block because the final query needs it after InTrouble has been
        // destroyed.
        store::StationId next = 0;
        {
            InTrouble trouble(*w.store, c.trouble);
            next = trouble.next;
            const std::string name = "駅" + std::to_string(next);
            const int row = row_named(w, name);
            w.select_row(row);
            // The window catches up with the marks that filled the file (a change of nothing needs no page).
            if (c.trouble == Trouble::full) w.click("選択を未取得に");
            // Taken after the catch-up click, so that the comparison below sees only what the
            // refused mark did. The dialogs are cleared for the same reason.
            const std::string status = w.status();
            w.dialogs.shown.clear();
            w.click("選択を取得済みに");

            ASSERT_EQ(w.dialogs.shown.size(), 1u) << kind;
            const auto& box = w.dialogs.shown[0];
            EXPECT_EQ(box.kind, "error") << kind;
            EXPECT_EQ(box.title, "ぴたまる") << kind;
            // The order of the message matters to the reader: which step failed, that the records
            // are unchanged, and then the cause. The technical details come later, after 詳しく.
            EXPECT_TRUE(box.text.starts_with("「" + name + "を取得済みに」はできなかったぬん。記録は前のままぬん。\n" +
                                             c.cause + "\n"))
                << box.text;
            EXPECT_NE(box.text.find("\n詳しく: "), std::string::npos) << box.text;
            EXPECT_FALSE(w.store->visited.contains(next)) << kind;
            // Column 0 shows the mark; an empty text means the row was not drawn as visited ahead
            // of the write.
            EXPECT_EQ(w.list()->topLevelItem(row)->text(0).toStdString(), "") << kind;
            EXPECT_EQ(w.status(), status) << kind;
            EXPECT_TRUE(w.hint().ends_with("未取得")) << w.hint();
            EXPECT_TRUE(test::entry(w.menu({"編集"}), QString::fromStdString("元に戻す: " + last + "を取得済みに"))->isEnabled())
                << kind;
        }
        // The check on visited above covers the copy in memory; this query covers the table, once
        // the trouble is over.
        EXPECT_TRUE(store::test::rows(*w.store, "SELECT * FROM visit WHERE station_id=" + std::to_string(next)).empty())
            << kind;
    }
}

// An edition switch while another program writes the file is told, and the window stays on the
// edition it showed: its choice, title, counts and records.
TEST(App, AnEditionSwitchTheFileRefusesLeavesTheWindowOnItsEdition) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.select_row(0);
    w.click("選択を取得済みに");
    const std::string status = w.status();
    {
        // The lock lasts only for the one click, so the checks below run with the file free again.
        store::test::InTrouble lock(*w.store, store::test::Trouble::locked);
        w.click("ソラポ版");
    }
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.dialogs.shown[0].text.starts_with(
        "ソラポ版に切り替えられなかったぬん。アプリ版の記録のままぬん。\n記録のファイル（pitalog.db）を、ほかのプログラムが使っているぬん。\n"))
        << w.dialogs.shown[0].text;
    // The click had already moved the choice to the other edition, so the window must actively put
    // it back.
    EXPECT_TRUE(w.button("アプリ版")->isChecked());
    EXPECT_EQ(w.app->windowTitle().toStdString(), "ぴたまる - アプリ版");
    EXPECT_EQ(w.status(), status);
    // The one mark belongs to the app edition; the other edition has none, so 0 here would mean
    // its records had been loaded.
    EXPECT_EQ(w.store->visited.size(), 1u);
}

TEST(App, EditionSwitchChangesTitleMarksAndStatus) {
    Window w({{1, "東京"}, {2, "神田"}});
    // Marks are kept per edition: this one must be missing from the other edition's count (0 of 2)
    // and be there again after switching back (1 of 2).
    w.store->set_visited({1}, true);
    w.click("ソラポ版");
    EXPECT_EQ(w.app->windowTitle().toStdString(), "ぴたまる - ソラポ版");
    EXPECT_TRUE(w.status().starts_with("[ソラポ版]  全国 0 / 2 駅"));
    w.click("アプリ版");
    EXPECT_TRUE(w.status().starts_with("[アプリ版]  全国 1 / 2 駅"));
}

TEST(App, AreaLoadFailureUntickesTheBox) {
    Window w({{1, "東京"}});
    // no voronoi.json and no dataset to build it from
    w.click("駅の領域（勢力圏）で塗る");
    // The box and the map must agree: a tick left standing would promise areas that the map does
    // not draw.
    EXPECT_FALSE(w.button("駅の領域（勢力圏）で塗る")->isChecked());
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].kind, "error");
    EXPECT_FALSE(w.map().show_areas);
}

TEST(App, LookSwitchesSetTheMapsEmphasisAndColours) {
    Window w({{1, "東京"}});
    // The box starts ticked, so the first click turns it off and hands the emphasis to the visited
    // stations; the second gives it back to the unvisited ones.
    w.click("未取得の駅を目立たせる（水色で大きく）");
    EXPECT_EQ(w.map().emphasis, map::Emphasis::visited);
    w.click("未取得の駅を目立たせる（水色で大きく）");
    EXPECT_EQ(w.map().emphasis, map::Emphasis::unvisited);
    w.click("属性");
    EXPECT_EQ(w.map().mode, map::ColourMode::attr);
    w.choose({"表示"}, "地図の色: ぬりつぶし");  // the menu's way: the radio button follows
    EXPECT_EQ(w.map().mode, map::ColourMode::visit);
    EXPECT_TRUE(w.button("ぬりつぶし")->isChecked());
}

TEST(App, TileAndLogSwitchesTurnTheirLayersOffAndOn) {
    Window w({{1, "東京"}});
    const struct {
        const char* box;
        // A pointer to member lets one loop read a different flag of the map for each box. Both
        // layers start switched on, so the first click turns them off.
        bool map::MapView::*shown;
    } cases[] = {
        {"背景に地図を出す（地理院タイル）", &map::MapView::show_map},
        {"GPSログの軌跡を出す", &map::MapView::show_tracks},
    };
    for (const auto& c : cases) {
        w.click(c.box);
        EXPECT_FALSE(w.map().*c.shown) << c.box;
        w.click(c.box);
        EXPECT_TRUE(w.map().*c.shown) << c.box;
    }
}

// The map's look comes back as the player left it; areas that no longer load are told once and
// kept off.
TEST(App, LookSwitchesComeBackAtTheNextStart) {
    Window w({{1, "東京"}});
    const auto areas_file = [&] {
        core::write_file_atomic(w.folder.paths.VORONOI_JSON,
                                R"({"count":1,"polygons":{"1":[[138.9,34.9],[139.1,34.9],[139.1,35.1],[138.9,35.1],[138.9,34.9]]}})");
    };
    // The file must be there before the first box is clicked, or the load would fail and the box
    // would untick itself.
    areas_file();
    const QString boxes[] = {"駅の領域（勢力圏）で塗る", "\u3000└ 海の上まで塗る（空白を作らない）",
                             "背景に地図を出す（地理院タイル）", "GPSログの軌跡を出す", "未取得の駅を目立たせる（水色で大きく）"};
    for (const QString& box : boxes) w.click(box);
    w.click("属性");
    // Packs the whole look into one string, so that a single comparison covers the boxes and the
    // map behind them. In "10000 truetruefalsefalse visited attr" only the areas box is ticked;
    // areas are shown with a positive max_deg because the sea box is off, and the tile and track
    // layers are hidden.
    const auto look = [&] {
        std::string out;
        for (const QString& box : boxes) out += w.button(box)->isChecked() ? '1' : '0';
        const map::MapView& m = w.map();
        return fmt::format("{} {}{}{}{} {} {}", out, m.show_areas, m.areas.max_deg > 0, m.show_map, m.show_tracks,
                           m.emphasis == map::Emphasis::visited ? "visited" : "unvisited",
                           w.button("属性")->isChecked() && m.mode == map::ColourMode::attr ? "attr" : "visit");
    };
    const std::string changed = "10000 truetruefalsefalse visited attr";
    ASSERT_EQ(look(), changed);
    w.restart();
    // The areas may come on only some time after the window opens, so the test waits for them
    // before it compares the look.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.map().show_areas; }, 10000));
    EXPECT_EQ(look(), changed);
    EXPECT_TRUE(w.dialogs.shown.empty());

    // With the file gone the saved tick can no longer be honoured. Only the areas digit and flag
    // may change; the other choices must survive the failure.
    std::filesystem::remove(w.folder.paths.VORONOI_JSON);
    w.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs.shown.empty(); }, 10000));
    EXPECT_EQ(w.dialogs.shown[0].kind, "error");
    EXPECT_EQ(look(), "00000 falsetruefalsefalse visited attr");
    w.dialogs.shown.clear();
    // The failure must have been saved as "off": the file is still missing, yet this start has to
    // stay silent.
    w.restart();
    w.settle();
    EXPECT_TRUE(w.dialogs.shown.empty());
}

TEST(App, WindowTestsSendTilesToAClosedLoopbackPort) {
    Window w({{1, "東京"}});
    EXPECT_TRUE(w.tile_url.starts_with("http://127.0.0.1:")) << w.tile_url;
    ASSERT_TRUE(w.map().tiles);
    EXPECT_EQ(w.map().tiles->URL, w.tile_url + "xyz/pale/{z}/{x}/{y}.png");
}

TEST(App, DownloadsNoTileWithoutAClientHandedIn) {
    // Declared before the window so that it outlives it, since locals are destroyed in reverse
    // order. The tile address points here, so any download would show up as a request.
    pitamaru::test::HttpServer tiles;
    Window w({{1, "東京"}, {2, "札幌", "北海道"}}, {{"tile_url", tiles.base_url()}});
    // The first frame asks for every visible tile; a download it started would still be running,
    // or done with its request counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.map().render_count() > 0 && !w.map().pending(); }, 10000));
    ASSERT_TRUE(w.map().tiles);
    EXPECT_FALSE(w.map().tiles->downloading());
    EXPECT_TRUE(tiles.requests().empty());
}

// Every reader of the program's JSON files takes what it wrote just as well with the byte-order
// mark an editor such as Notepad puts before it when the player saves a hand edit.
TEST(JsonFiles, EveryFileReadsTheSameWithAByteOrderMark) {
    test::Folder f;
    f.master({{1, "東京"}, {2, "神田"}});
    const core::Paths& paths = f.paths;
    const auto walk = f.dir.write("walk.gpx", "<gpx><trk><trkseg><trkpt lat=\"35\" lon=\"139\"><time>2024-05-06T07:00:00Z"
                                              "</time></trkpt><trkpt lat=\"35.1\" lon=\"139.1\"/></trkseg></trk></gpx>");
    // Each case writes its file, then reads it into a short string. A reader that fails gives a
    // different string, so the mismatch itself says what went wrong. All cases share one folder,
    // and files from earlier cases stay in place for later ones.
    const struct {
        const char* file;
        std::function<void()> write;
        std::function<std::string()> read;
        std::string expected;
    } cases[] = {
        {"settings.json",
         [&] {
             core::save_json(paths.SETTINGS_JSON,
                             {{"zoom", 7.5},
                              {"dataset_url", "http://127.0.0.1:9/data"},
                              {"dataset_stamps", {{"kotorail_station.json", {{"etag", "e1"}, {"last_modified", ""}}}}}});
         },
         [&] {
             // The address is saved without a slash at the end and read back with one, hence
             // "data/" in the expected text.
             const core::Settings settings = core::Settings::load(paths);
             return fmt::format("{} {} {}", core::load_json(paths.SETTINGS_JSON, nullptr)["zoom"].dump(),
                                settings.dataset_url, settings.dataset_stamps.at("kotorail_station.json").etag);
         },
         "7.5 http://127.0.0.1:9/data/ e1"},
        {"views.json",
         [&] { write_views(paths, core::Json::array({{{"name", "家"}, {"lat", 35.0}, {"lon", 139.0}, {"zoom", 10.0}}})); },
         [&] {
             const core::Json views = read_views(paths, 0, 20);
             return views.empty() ? std::string("none") : view_name(views[0]);
         },
         "家"},
        {"tracks.json", [&] { ASSERT_TRUE(map::TrackStore(paths).add(walk)); },
         [&] {
             // A fresh store on every read, so nothing is answered from memory. Loading must be
             // waited for before counting, and zero notices means the log was taken without
             // complaint.
             map::TrackStore ts(paths);
             ts.load_all();
             ts.wait_loaded();
             return fmt::format("{} logs, {} notices", ts.tracks.size(), ts.notices.size());
         },
         "1 logs, 0 notices"},
        {"excluded_stations.json", [&] { f.open()->exclude_stations({2}); },
         [&] { return std::to_string(f.open()->excluded.entries.size()) + " excluded"; }, "1 excluded"},
        {"voronoi.json",
         [&] {
             core::write_file_atomic(paths.VORONOI_JSON,
                                     R"({"count":1,"polygons":{"1":[[138.9,34.9],[139.1,34.9],[139.1,35.1],[138.9,35.1],[138.9,34.9]]}})");
         },
         [&] {
             map::VoronoiLayer layer(paths);
             return layer.ensure_loaded(*f.open()) ? std::to_string(layer.polys.size()) + " areas" : layer.error;
         },
         "1 areas"},
        {"stations.json", [] {},
         [&] {
             // An exception becomes the result text, so the case fails with the reason and the
             // loop goes on. Both stations are still expected, although an earlier case excluded
             // station 2: the exclusion does not alter the master file.
             try {
                 return std::to_string(store::read_master_file(paths.STATIONS_JSON).size()) + " stations from " +
                        store::master_source_tag(paths.STATIONS_JSON);
             } catch (const std::exception& e) {
                 return std::string(e.what());
             }
         },
         "2 stations from " + store::test::SOURCE},
    };
    for (const auto& c : cases) {
        c.write();
        const std::filesystem::path file = paths.DATA / c.file;
        // The plain file is read first to show that the expected text is right, so a failure after
        // the mark is added can only come from the mark.
        EXPECT_EQ(c.read(), c.expected) << c.file;
        // The mark is put in front of the bytes already on disk. Calling write again here would
        // produce a file without it.
        core::write_file_atomic(file, "\xEF\xBB\xBF" + core::read_file(file));
        EXPECT_EQ(c.read(), c.expected) << c.file << " with a byte-order mark";
    }
}

}  // namespace
}  // namespace pitamaru::ui
