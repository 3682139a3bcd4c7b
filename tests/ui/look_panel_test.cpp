// The map look section on its own: a whole look shown quietly, a flipped switch told with the look.
#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

#include <vector>

#include "ui/look_panel.hpp"

namespace pitamaru::ui {
namespace {

QAbstractButton* switch_named(const LookPanel& panel, const QString& text) {
    for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(LookPanel, ShowsAWholeLookQuietlyAndTellsAFlippedSwitch) {
    LookPanel panel(true);
    std::vector<MapLook> told;
    QObject::connect(&panel, &LookPanel::look_changed, [&](const MapLook& l) { told.push_back(l); });
    const MapLook looks[] = {
        {map::Emphasis::visited, map::ColourMode::attr, true, false, false, false},
        {map::Emphasis::unvisited, map::ColourMode::visit, false, true, true, true},
        {map::Emphasis::visited, map::ColourMode::visit, true, true, false, true},
    };
    for (const MapLook& look : looks) {
        panel.set_look(look);
        EXPECT_EQ(panel.look(), look);
    }
    EXPECT_TRUE(told.empty());  // the caller applies what it set

    switch_named(panel, "属性")->click();
    ASSERT_EQ(told.size(), 1u);
    MapLook expected = looks[2];
    expected.colour_mode = map::ColourMode::attr;
    EXPECT_EQ(told.back(), expected);
}

}  // namespace
}  // namespace pitamaru::ui
