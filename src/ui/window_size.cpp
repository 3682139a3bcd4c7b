// Start size rules.
#include "ui/window_size.hpp"

#include "core/text.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>

namespace pitamaru::ui {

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
    const std::string& s = value.get_ref<const std::string&>();
    const size_t x = s.find('x');
    if (x == std::string::npos || s.find('x', x + 1) != std::string::npos) return std::nullopt;
    auto whole = [](std::string_view t) -> std::optional<int> {
        int v = 0;
        if (t.empty()) return std::nullopt;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
        return v;
    };
    auto w = whole(std::string_view(s).substr(0, x)), h = whole(std::string_view(s).substr(x + 1));
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

std::string _fit_to_screen(const core::Json& saved) {
    const auto size = parse_size(saved);
    if (!size) return DEFAULT_WINDOW;
    const auto [sw, sh] = screen_size()();
    const int w = std::max(900, std::min(size->first, sw - 40));
    const int h = std::max(600, std::min(size->second, sh - 80));
    return std::to_string(w) + "x" + std::to_string(h);
}

bool look_open_at_start(const core::Json& settings) {
    if (settings.is_object()) {
        auto it = settings.find("look_open");
        if (it != settings.end() && it->is_boolean()) return it->get<bool>();
    }
    // Only the part after the first "x" counts here, whatever follows it.
    int height = 860;
    if (settings.is_object() && settings.contains("window") && settings["window"].is_string()) {
        const std::string& s = settings["window"].get_ref<const std::string&>();
        const size_t x = s.find('x');
        if (x != std::string::npos) {
            std::string_view part = std::string_view(s).substr(x + 1);
            part = part.substr(0, part.find('x'));
            part = core::strip_ws(part);
            if (part.starts_with('+')) part.remove_prefix(1);
            int v = 0;
            auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
            if (!part.empty() && ec == std::errc() && p == part.data() + part.size()) height = v;
        }
    }
    return height >= 800;
}

}  // namespace pitamaru::ui
