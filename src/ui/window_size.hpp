// The window's start size and the open state of the map look section, from the settings.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/json_file.hpp"
#include "core/settings.hpp"

namespace pitamaru::ui {

inline constexpr const char* DEFAULT_WINDOW = "1360x860";
inline constexpr const char* WINDOW_PRESETS[] = {"1280x720", "1366x768", "1600x900", "1920x1080", "2560x1440"};

// The smallest start size and the room left free on the screen around the window.
inline constexpr int MIN_START_WIDTH = 900;
inline constexpr int MIN_START_HEIGHT = 600;
inline constexpr int SCREEN_MARGIN_X = 40;
inline constexpr int SCREEN_MARGIN_Y = 80;
// The longest side a saved size may have: beyond any screen, while a frame of the map that large
// still fits in memory.
inline constexpr int MAX_WINDOW_SIDE = 8192;

// The screen's size in pixels; tests replace it.
using ScreenSize = std::function<std::pair<int, int>()>;
ScreenSize& screen_size();

// "WxH": text with exactly one "x" between two whole numbers from 1 to MAX_WINDOW_SIDE, or nullopt.
std::optional<std::pair<int, int>> parse_size(const core::Json& value);

// "WxH" from a width and a height.
std::string size_text(int width, int height);

// The start size: the saved value, or DEFAULT_WINDOW when the value is not "WxH", fitted to the
// screen (at least 900 × 600, at most the screen less 40 across and 80 down).
std::string _fit_to_screen(const core::Json& saved);

// Open when `look_open` says so; otherwise open when the saved height (without one, that of the
// default fitted to the screen) is at least 800.
bool look_open_at_start(const core::Settings& settings);

}  // namespace pitamaru::ui
