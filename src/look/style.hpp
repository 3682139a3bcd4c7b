// The program's dark, flat look: the palette and control style, set once on the application
// before any window is built, so that every window (the first-run window, the main window and
// the secondary ones) shares it.
#pragma once
#include <QString>

class QApplication;
class QFont;
class QWidget;

namespace pitamaru::look {

inline const QString UI_BG = QStringLiteral("#161b22");
inline const QString UI_PANEL = QStringLiteral("#1c2330");
inline const QString UI_FG = QStringLiteral("#d7dee8");
inline const QString UI_ACCENT = QStringLiteral("#ff7a45");
inline const QString UI_HOVER = QStringLiteral("#2b3546");
inline const QString UI_ACCENT_TEXT = QStringLiteral("#1a1207");
inline const QString UI_ACCENT_HOVER = QStringLiteral("#ff9366");
inline const QString UI_LIST_BG = QStringLiteral("#111721");
inline const QString UI_SELECTED = QStringLiteral("#2f4368");
inline const QString UI_SECONDARY = QStringLiteral("#8a97a8");
inline const QString UI_TAKEN_ROW = QStringLiteral("#ffb08a");
// Lines that part things (menu separators, frames of pop-ups) and a scroll handle under the pointer.
inline const QString UI_RULE = QStringLiteral("#3d4a5e");

// A widget's part in the style, kept in its "role" property so that object names stay free to
// name the widget: the accent button ("選択を取得済みに" alone has it) and text in the
// secondary colour.
enum class Role { accent, secondary };
void set_role(QWidget& widget, Role role);

void apply_style(QApplication& app);

// A secondary window's own background.
void set_window_background(QWidget& window);

// The Windows UI font; where it is not installed the default family stands in.
inline constexpr const char* UI_FONT_FAMILY = "Yu Gothic UI";

// UI_FONT_FAMILY at the given point size.
QFont ui_font(int points, bool bold = false);

}  // namespace pitamaru::look
