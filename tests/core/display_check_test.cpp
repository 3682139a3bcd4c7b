#include "core/display_check.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace pitamaru::core {
namespace {

using test::ScopedEnv;

TEST(DisplayCheck, ToldOnlyWhenNothingGivesTheToolkitAScreen) {
    const struct {
        const char* display;
        const char* wayland;
        const char* qpa;
        bool platform_option;  // -platform or -display on the command line
        bool told;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, true},
        {"", "", "", false, true},  // set but empty is as good as unset
        {":0", nullptr, nullptr, false, false},
        {nullptr, "wayland-0", nullptr, false, false},
        {nullptr, nullptr, "offscreen", false, false},
        {nullptr, nullptr, nullptr, true, false},
    };
    for (const auto& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        ScopedEnv qpa("QT_QPA_PLATFORM", c.qpa);
        CommandLine line;
        line.toolkit_display = c.platform_option;
        const auto text = no_display_text(line);
#if defined(_WIN32) || defined(__APPLE__)
        EXPECT_FALSE(text);
#else
        ASSERT_EQ(text.has_value(), c.told) << (c.display ? c.display : "-") << (c.qpa ? c.qpa : "-");
        if (text) {
            // Japanese first, then English, both naming the variables
            EXPECT_TRUE(text->starts_with("ぴたまるはデスクトップの画面")) << *text;
            const auto english = text->find("pitamaru needs a desktop session");
            ASSERT_NE(english, std::string::npos) << *text;
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                EXPECT_NE(text->find(name, english), std::string::npos) << name;
            EXPECT_LT(text->find("WAYLAND_DISPLAY"), english) << "the Japanese names it too";
        }
#endif
    }
}

}  // namespace
}  // namespace pitamaru::core
