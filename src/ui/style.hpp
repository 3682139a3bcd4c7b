// The program's dark, flat look: the palette and control style, set once on the application
// before any window is built, so that every window (main and secondary) shares it.
#pragma once
#include <QString>

class QApplication;
class QFont;
class QWidget;

namespace pitamaru::ui {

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

// The object name that gives a button the accent style ("選択を取得済みに" alone has it).
inline const char* const ACCENT = "accent";
// The object name of labels in the secondary colour.
inline const char* const SECONDARY = "secondary";

void apply_style(QApplication& app);

// A secondary window's own background.
void set_window_background(QWidget& window);

// "Yu Gothic UI" at the given point size, or the default family when it is not installed.
QFont ui_font(int points, bool bold = false);

}  // namespace pitamaru::ui
