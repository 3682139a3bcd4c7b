// The dark palette and the style sheet.
#include "look/style.hpp"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

namespace pitamaru::look {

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
    p.setColor(QPalette::Highlight, QColor(UI_SELECTED));
    p.setColor(QPalette::HighlightedText, QColor(UI_FG));
    p.setColor(QPalette::ToolTipBase, QColor(UI_PANEL));
    p.setColor(QPalette::ToolTipText, QColor(UI_FG));
    p.setColor(QPalette::PlaceholderText, QColor(UI_SECONDARY));
    app.setPalette(p);
    app.setStyleSheet(QStringLiteral(R"(
        QWidget { background: %1; color: %3; }
        QMenuBar, QMenu { background: %1; color: %3; }
        QMenu::item:selected, QMenuBar::item:selected { background: %9; }
        QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }
        QGroupBox { border: 1px solid %2; margin-top: 8px; padding-top: 6px; }
        QGroupBox::title { subcontrol-origin: margin; left: 6px; background: %1; color: %3; }
        QPushButton { background: %2; color: %3; border: none; padding: 5px; }
        QPushButton:hover { background: %5; }
        QPushButton[role="accent"] { background: %4; color: %6; }
        QPushButton[role="accent"]:hover { background: %7; }
        QLineEdit, QComboBox, QPlainTextEdit, QTextEdit { background: %2; color: %3; border: none; }
        QComboBox QAbstractItemView { background: %2; color: %3; selection-background-color: %9; }
        QTreeView, QTreeWidget, QTableView { background: %8; color: %3; border: none;
            selection-background-color: %9; selection-color: %3; }
        QTreeView::item { height: 22px; }
        QHeaderView::section { background: %2; color: %3; border: none; padding: 2px 4px; }
        QLabel[role="secondary"] { color: %10; }
        QScrollBar { background: %1; }
        QCheckBox, QRadioButton, QLabel { background: transparent; }
        QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;
            border: 1px solid %10; background: %2; }
        QRadioButton::indicator { border-radius: 7px; }
        QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %4; border-color: %4; }
        QStatusBar, QFrame#bottombar { background: %2; }
    )")
                          .arg(UI_BG, UI_PANEL, UI_FG, UI_ACCENT, UI_HOVER, UI_ACCENT_TEXT, UI_ACCENT_HOVER,
                               UI_LIST_BG, UI_SELECTED)
                          .arg(UI_SECONDARY));
}

void set_window_background(QWidget& window) {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, QColor(UI_BG));
    window.setPalette(p);
}

void set_role(QWidget& widget, Role role) {
    widget.setProperty("role", role == Role::accent ? "accent" : "secondary");
}

QFont ui_font(int points, bool bold) {
    QFont f = QFontDatabase::hasFamily(UI_FONT_FAMILY) ? QFont(UI_FONT_FAMILY) : QFont();
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace pitamaru::look
