// Start size rules.
#include "ui/window_size.hpp"

#include "core/text.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace pitamaru::ui {

namespace {

// A whole number as a hand-edited settings file may hold it: blanks around it and a sign are
// fine, anything else is not.
std::optional<int> _whole(std::string_view t) {
    t = core::strip_ws(t);
    if (t.starts_with('+')) {
        t.remove_prefix(1);
        if (t.starts_with('-')) return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

}  // namespace

ScreenSize& screen_size() {
    static ScreenSize fn = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return std::pair{1920, 1080};
        return std::pair{s->size().width(), s->size().height()};
    };
    return fn;
}

std::optional<std::pair<int, int>> parse_size(const core::Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string_view s = value.get_ref<const std::string&>();
    const size_t x = s.find('x');
    if (x == std::string_view::npos || s.find('x', x + 1) != std::string_view::npos) return std::nullopt;
    const auto w = _whole(s.substr(0, x)), h = _whole(s.substr(x + 1));
    const auto fits = [](std::optional<int> side) { return side && *side >= 1 && *side <= MAX_WINDOW_SIDE; };
    if (!fits(w) || !fits(h)) return std::nullopt;
    return std::pair{*w, *h};
}

std::string size_text(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string _fit_to_screen(const core::Json& saved) {
    // The default is fitted too: 1360x860 does not fit a 1280 x 720 laptop screen.
    auto size = parse_size(saved);
    if (!size) size = parse_size(core::Json(DEFAULT_WINDOW));
    const auto [sw, sh] = screen_size()();
    const int w = std::max(MIN_START_WIDTH, std::min(size->first, sw - SCREEN_MARGIN_X));
    const int h = std::max(MIN_START_HEIGHT, std::min(size->second, sh - SCREEN_MARGIN_Y));
    return size_text(w, h);
}

bool look_open_at_start(const core::Settings& settings) {
    if (settings.look_open) return *settings.look_open;
    // Only the part after the first "x" counts here, whatever follows it. Without one, the height
    // the window starts with: the default fitted to the screen.
    int height = parse_size(core::Json(_fit_to_screen(core::Json())))->second;
    const std::string_view s = settings.window;
    if (const size_t x = s.find('x'); x != std::string_view::npos) {
        std::string_view part = s.substr(x + 1);
        if (auto v = _whole(part.substr(0, part.find('x')))) height = *v;
    }
    return height >= 800;
}

}  // namespace pitamaru::ui
