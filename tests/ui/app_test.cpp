// The main window as a user drives it: real widgets under the offscreen platform, a real store on
// a temporary folder, scripted dialogs.
#include "ui/app.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app_window.hpp"
#include "core/atomic_file.hpp"
#include "support/http_server.hpp"

namespace pitamaru::ui {
namespace {

using test::Spec;
using test::Window;

std::vector<Spec> many(int n, const std::string& pref = "東京都") {
    std::vector<Spec> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, "駅" + std::to_string(i), pref});
    return out;
}

TEST(App, StartsWithTitlePanelValuesAndLookSection) {
    Window w({{1, "東京"}, {2, "札幌", "北海道"}});
    EXPECT_EQ(w.app->windowTitle().toStdString(), "ぴたまる - アプリ版");
    EXPECT_EQ(w.app->q->text(), "");
    EXPECT_EQ(w.app->pref->currentText().toStdString(), "(すべて)");
    EXPECT_EQ(w.app->status_filter->checkedId(), 0);
    EXPECT_TRUE(w.app->show_active->isChecked() && w.app->show_closed->isChecked() && w.app->dim_var->isChecked());
    EXPECT_TRUE(w.app->look_frame->isVisible());
    EXPECT_EQ(w.app->look_button->text().toStdString(), "▼ 地図の見た目");
    EXPECT_EQ(w.app->size(), QSize(1360, 860));
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"札幌", "東京"}));
    EXPECT_EQ(w.app->hint_text(), std::string(HINT_DEFAULT));
    EXPECT_TRUE(w.app->status_text().starts_with("[アプリ版]  全国 0 / 2 駅 (0.00%)   のこり 2 駅"));

    Window small({{1, "東京"}}, {{"window", "1280x720"}});
    EXPECT_FALSE(small.app->look_frame->isVisible());
    EXPECT_EQ(small.app->look_button->text().toStdString(), "▶ 地図の見た目");
    Window forced({{1, "東京"}}, {{"window", "1280x720"}, {"look_open", true}});
    EXPECT_TRUE(forced.app->look_frame->isVisible());

    // toggling the section stores its state
    small.app->look_button->click();
    EXPECT_TRUE(small.app->look_frame->isVisible());
    EXPECT_EQ(core::load_json(small.folder.paths.SETTINGS_JSON, nullptr)["look_open"], true);
}

TEST(App, SearchRanksAndJumps) {
    Window w({{1, "東京"}, {2, "東京テレポート"}, {3, "新東京", "東京都", "しんとうきょう"}, {4, "神田"}});
    w.type("東京駅");
    EXPECT_EQ(w.rows(), (std::vector<std::string>{"東京", "東京テレポート", "新東京"}));
    w.app->q->clear();
    w.type("とうきょう");
    EXPECT_EQ(w.rows(), std::vector<std::string>{"新東京"});  // through the reading

    QTest::keyClick(w.app->q, Qt::Key_Return);
    w.settle();
    EXPECT_EQ(w.app->map->selected, 3);
    EXPECT_GE(w.app->map->zoom, 11.0);
    EXPECT_TRUE(w.app->q->hasFocus());

    w.app->q->clear();
    w.type("存在しない");
    QTest::keyClick(w.app->q, Qt::Key_Return);
    EXPECT_EQ(w.app->hint_text(), "その名前の駅は見つからないぬん");
}

TEST(App, EscapeClearsTheSearchInTheBoxAndTheSelectionElsewhere) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.select_row(0);
    ASSERT_EQ(w.app->map->selected, 1);  // 東京 (U+6771) sorts before 神田 (U+795E)
    w.type("東");
    QTest::keyClick(w.app->q, Qt::Key_Escape);
    w.settle();
    EXPECT_EQ(w.app->q->text(), "");
    EXPECT_TRUE(w.app->map->selected.has_value());  // the search box consumed Esc

    w.select_row(0);
    w.app->tree->setFocus();
    QTest::keyClick(w.app->tree, Qt::Key_Escape);
    w.settle();
    EXPECT_FALSE(w.app->map->selected.has_value());
    EXPECT_TRUE(w.app->tree->selectedItems().isEmpty());
    EXPECT_EQ(w.app->hint_text(), std::string(HINT_DEFAULT));

    QTest::keyClick(w.app->tree, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.app->q->hasFocus());
}

TEST(App, SpaceAndReturnInTheListToggleTheSelection) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.app->tree->setFocus();
    w.app->tree->selectAll();
    w.settle();
    QTest::keyClick(w.app->tree, Qt::Key_Space);
    EXPECT_EQ(w.store->visited.size(), 2u);
    QTest::keyClick(w.app->tree, Qt::Key_Return);
    EXPECT_TRUE(w.store->visited.empty());
}

TEST(App, BulkMarkingAsksAbove30AndCountsWhatChanged) {
    for (int n : {30, 31}) {
        Window w(many(n));
        w.store->set_visited({1}, true);
        w.dialogs.yes_no = {true};
        w.app->bulk_btn->click();
        EXPECT_EQ(w.dialogs.shown.size(), n > 30 ? 1u : 0u) << n;
        if (n > 30) {
            EXPECT_EQ(w.dialogs.shown[0].text, "31 駅をまとめて取得済みにするぬん。いいぬん？");
        }
        EXPECT_EQ(w.store->visited.size(), static_cast<size_t>(n));
        EXPECT_EQ(w.app->hint_text(), std::to_string(n - 1) + " 駅を取得済みにしたぬん");
    }
    Window declined(many(31));
    declined.app->bulk_btn->click();  // no answer scripted: No
    EXPECT_TRUE(declined.store->visited.empty());
}

TEST(App, MarkingFollowsTheStatusModeAndTheRows) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.app->status_filter->button(1)->click();  // 未取得のみ
    EXPECT_EQ(w.rows().size(), 2u);
    w.select_row(0);
    w.app->mark_selection(true);
    EXPECT_EQ(w.rows().size(), 1u);
    EXPECT_TRUE(w.app->status_text().starts_with("[アプリ版]  全国 1 / 2 駅 (50.00%)   のこり 1 駅"));

    w.app->status_filter->button(0)->click();
    w.app->tree->clearSelection();
    w.app->mark_selection(true);
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].text, "一覧で駅を選んでほしいぬん。");
}

TEST(App, ListSelectionCentresTheMapAndMapPicksSelectTheRow) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.app->map->zoom = 7.9;
    w.select_row(1);
    EXPECT_EQ(w.app->map->zoom, 10.5);
    w.app->map->zoom = 8.0;
    w.select_row(0);
    EXPECT_EQ(w.app->map->zoom, 8.0);

    const store::Station& tokyo = *w.store->by_id.at(1);
    w.app->on_map_pick(tokyo, true);
    w.settle();
    EXPECT_TRUE(w.store->visited.contains(1));
    ASSERT_EQ(w.app->selected_ids(), std::vector<store::StationId>{1});
    EXPECT_TRUE(w.app->hint_text().ends_with("取得済み")) << w.app->hint_text();
}

TEST(App, EditionSwitchChangesTitleMarksAndStatus) {
    Window w({{1, "東京"}, {2, "神田"}});
    w.store->set_visited({1}, true);
    w.app->edition_var->button(1)->click();
    EXPECT_EQ(w.app->windowTitle().toStdString(), "ぴたまる - ソラポ版");
    EXPECT_TRUE(w.app->status_text().starts_with("[ソラポ版]  全国 0 / 2 駅"));
    w.app->edition_var->button(0)->click();
    EXPECT_TRUE(w.app->status_text().starts_with("[アプリ版]  全国 1 / 2 駅"));
}

TEST(App, AreaLoadFailureUntickesTheBox) {
    Window w({{1, "東京"}});
    // no voronoi.json and no dataset to build it from
    w.app->show_areas_var->click();
    EXPECT_FALSE(w.app->show_areas_var->isChecked());
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.dialogs.shown[0].kind, "error");
    EXPECT_FALSE(w.app->map->show_areas);
}

TEST(App, LookSwitchesSetTheMapsEmphasisAndColours) {
    Window w({{1, "東京"}});
    w.app->emph_unvisited->click();
    EXPECT_EQ(w.app->map->emphasis, map::Emphasis::visited);
    w.app->emph_unvisited->click();
    EXPECT_EQ(w.app->map->emphasis, map::Emphasis::unvisited);
    w.app->map_mode->button(1)->click();
    EXPECT_EQ(w.app->map->mode, map::ColourMode::attr);
    w.app->set_map_mode(map::ColourMode::visit);  // the menu's way: the radio button follows
    EXPECT_EQ(w.app->map->mode, map::ColourMode::visit);
    EXPECT_TRUE(w.app->map_mode->button(0)->isChecked());
}

TEST(App, DownloadsNoTileWithoutAClientHandedIn) {
    pitamaru::test::HttpServer tiles;
    Window w({{1, "東京"}, {2, "札幌", "北海道"}}, {{"tile_url", tiles.base_url()}});
    QTest::qWait(300);  // past the first frames, which ask for every visible tile
    EXPECT_GT(w.app->map->render_count(), 0);
    EXPECT_TRUE(tiles.requests().empty());
}

}  // namespace
}  // namespace pitamaru::ui
