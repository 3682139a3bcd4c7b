// Whether the window program has a screen to start on.
#include "core/display_check.hpp"

#include "core/platform.hpp"

namespace pitamaru::core {

std::optional<std::string> no_display_text(const CommandLine& line) {
    if (line.toolkit_display || !platform::env("QT_QPA_PLATFORM").empty() || !platform::lacks_display())
        return std::nullopt;
    return "ぴたまるはデスクトップの画面に窓を開くプログラムなのに、画面が見つからないぬん"
           "（DISPLAY も WAYLAND_DISPLAY も設定されていないぬん）。デスクトップにログインして、"
           "その中の端末かメニューから起動してほしいぬん。ssh で入ったときは ssh -X で画面を"
           "持ってくるか、DISPLAY を設定してほしいぬん。\n"
           "pitamaru needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set. Start it "
           "from a terminal or the menu of a desktop session, use ssh -X, or set DISPLAY "
           "(QT_QPA_PLATFORM=offscreen runs it without a screen, for tests).";
}

}  // namespace pitamaru::core
