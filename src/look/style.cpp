// The dark palette and the style sheet.
#include "look/style.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace pitamaru::look {

// Works in layers: Fusion draws the controls, the palette colours what it draws by itself, and the
// style sheet overrides the control types it names. Resting controls carry a border in their own
// or a transparent colour, so that focus only recolours it and nothing shifts. Where :hover and
// :focus rules weigh the same, the later one wins, so their order matters. A radio indicator stays
// 14 pixels across in both states: 12 + 2 x 1 unticked, 6 + 2 x 4 ticked, and the radius of 7
// keeps it round.
void apply_style(QApplication& app) {
    app.setStyle("Fusion");  // flat and the same on every system
    QPalette p;
    p.setColor(QPalette::Window, QColor(UI_BG));
    p.setColor(QPalette::WindowText, QColor(UI_FG));
    p.setColor(QPalette::Base, QColor(UI_PANEL));
    p.setColor(QPalette::AlternateBase, QColor(UI_PANEL));
    p.setColor(QPalette::Text, QColor(UI_FG));
    p.setColor(QPalette::Button, QColor(UI_PANEL));
    p.setColor(QPalette::ButtonText, QColor(UI_FG));
    // The same colour as the selection in the sheet's lists and menus, so selected text in fields
    // matches them.
    p.setColor(QPalette::Highlight, QColor(UI_SELECTED));
    p.setColor(QPalette::HighlightedText, QColor(UI_FG));
    p.setColor(QPalette::ToolTipBase, QColor(UI_PANEL));
    p.setColor(QPalette::ToolTipText, QColor(UI_FG));
    p.setColor(QPalette::PlaceholderText, QColor(UI_SECONDARY));
    app.setPalette(p);
    // The markers are %1 window, %2 panel, %3 text, %4 accent, %5 hover, %6 text on accent, %7
    // accent under the pointer, %8 list, %9 selection, %10 secondary text and %11 rules. Each
    // arg() call fills the lowest-numbered markers still present: the first takes %1 to %9, the
    // second %10 and %11. If a number vanished from the sheet, the colours after it would move to
    // the wrong markers, so renumber and adjust the arguments when dropping one.
    app.setStyleSheet(QStringLiteral(R"(
        QWidget { background: %1; color: %3; }
        QMenuBar, QMenu { background: %1; color: %3; }
        QMenu { border: 1px solid %11; }
        QMenu::item:selected, QMenuBar::item:selected { background: %9; }
        QMenu::item:disabled { color: %10; }
        QMenu::separator { height: 1px; background: %11; margin: 4px 8px; }
        QToolTip { background: %2; color: %3; border: 1px solid %11; padding: 3px; }
        QGroupBox { border: 1px solid %2; margin-top: 8px; padding-top: 6px; }
        QGroupBox::title { subcontrol-origin: margin; left: 6px; background: %1; color: %3; }
        QPushButton { background: %2; color: %3; border: 1px solid %2; padding: 4px; }
        QPushButton:hover { background: %5; border-color: %5; }
        QPushButton:focus { border-color: %4; }
        QPushButton:disabled { color: %10; }
        QPushButton[role="accent"] { background: %4; color: %6; border-color: %4; }
        QPushButton[role="accent"]:hover { background: %7; border-color: %7; }
        QPushButton[role="accent"]:focus { border-color: %3; }
        QLineEdit, QComboBox, QPlainTextEdit, QTextEdit, QSpinBox { background: %2; color: %3;
            border: 1px solid %2; }
        QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus {
            border-color: %4; }
        QComboBox { combobox-popup: 0; padding: 2px 4px; }
        QComboBox QAbstractItemView { background: %2; color: %3; selection-background-color: %9;
            border: 1px solid %11; }
        QTreeView, QTreeWidget, QTableView, QListView { background: %8; color: %3; border: 1px solid %8;
            selection-background-color: %9; selection-color: %3; }
        QTreeView:focus, QTreeWidget:focus, QTableView:focus, QListView:focus { border-color: %4; }
        QTreeView::item { height: 22px; }
        QHeaderView { background: %2; }
        QHeaderView::section { background: %2; color: %3; border: none; border-right: 1px solid %1;
            padding: 2px 4px; }
        QTableCornerButton::section { background: %2; border: none; }
        QLabel[role="secondary"] { color: %10; }
        QScrollBar:vertical { background: %1; width: 12px; margin: 0; }
        QScrollBar:horizontal { background: %1; height: 12px; margin: 0; }
        QScrollBar::handle { background: %5; border-radius: 4px; }
        QScrollBar::handle:hover { background: %11; }
        QScrollBar::handle:vertical { min-height: 24px; margin: 2px; }
        QScrollBar::handle:horizontal { min-width: 24px; margin: 2px; }
        QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }
        QScrollBar::add-page, QScrollBar::sub-page { background: none; }
        QProgressBar { background: %2; color: %3; border: none; text-align: center; min-height: 14px; }
        QProgressBar::chunk { background: %4; }
        QCheckBox, QRadioButton, QLabel { background: transparent; }
        QCheckBox, QRadioButton { border: 1px solid transparent; padding: 1px; }
        QCheckBox:focus, QRadioButton:focus { border-color: %4; }
        QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;
            border: 1px solid %10; background: %2; }
        QRadioButton::indicator { border-radius: 7px; }
        QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %4; border-color: %4; }
        QCheckBox::indicator:checked { image: url(:/look/check.png); }
        QRadioButton::indicator:checked { border: 4px solid %2; width: 6px; height: 6px; border-radius: 7px; }
        QStatusBar, QFrame#bottombar { background: %2; }
    )")
                          .arg(UI_BG, UI_PANEL, UI_FG, UI_ACCENT, UI_HOVER, UI_ACCENT_TEXT, UI_ACCENT_HOVER,
                               UI_LIST_BG, UI_SELECTED)
                          .arg(UI_SECONDARY, UI_RULE));
}

void set_window_background(QWidget& window) {
    // Makes Qt fill the widget with its palette's Window colour before the widget paints itself.
    window.setAutoFillBackground(true);
    // Starts from the widget's current palette, so only the Window role changes.
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(UI_BG));
    window.setPalette(p);
}

void set_role(QWidget& widget, Role role) {
    // These words must match the [role="..."] selectors in the style sheet. Qt evaluates such
    // selectors when it polishes the widget, so set the role before it is first shown; a later
    // change does not show until the style is polished again.
    widget.setProperty("role", role == Role::accent ? "accent" : "secondary");
}

QFont ui_font(int points, bool bold) {
    // Asks first, because Qt would otherwise silently substitute some font for a missing family;
    // QFont() is the application's default font.
    QFont f = QFontDatabase::hasFamily(UI_FONT_FAMILY) ? QFont(UI_FONT_FAMILY) : QFont();
    // Must be above 0. Points, unlike pixels, follow the screen's DPI.
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace pitamaru::look
