// The main window on a real store in a temporary folder, shown under the offscreen platform with
// scripted dialogs, no HTTP client and the tiles pointed at a closed loopback port; shared by the
// window's test programs. Tests reach the window's parts as a user does: by the names the window
// gives them or by the text they show, and act through menus, buttons, keys and the mouse.
#pragma once
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_file.hpp"
#include "map/view/map_view.hpp"
#include "scripted_dialogs.hpp"
#include "store_fixture.hpp"
#include "support/http_server.hpp"
#include "ui/app.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui::test {

using store::test::Folder;
using store::test::Spec;

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Runs the event loop until a timer armed now for `ms` has fired; whether it did. Timers fire in
// the order they fall due (a coarse one at most 5 % off its time), so every timer armed before
// for a shorter time has had its turn by then: what it starts is under way or done.
inline bool run_timers_due_within(int ms) {
    QObject owner;  // takes the timer with it should the wait give up
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, &owner, [&] { fired = true; });
    return QTest::qWaitFor([&] { return fired; }, ms + 20000);
}

// A child of `parent` by object name; throws when there is none, so a renamed part fails loudly.
template <class T = QWidget>
T* part(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(name);
    if (!found) throw std::runtime_error(std::string("no part named ") + name);
    return found;
}

// The button of `window` that shows this text (push, radio or check button).
inline QAbstractButton* button(const QWidget& window, const QString& text) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    throw std::runtime_error("no button " + text.toStdString());
}

inline void click(const QWidget& window, const QString& text) {
    button(window, text)->click();
    settle();
}

// The texts of a list's rows, column by column.
inline std::vector<std::vector<std::string>> cells(const QTreeWidget* list) {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int c = 0; c < list->columnCount(); ++c) row.push_back(list->topLevelItem(i)->text(c).toStdString());
        out.push_back(row);
    }
    return out;
}

inline std::vector<std::vector<std::string>> cells(const QWidget& window) {
    return cells(window.findChild<QTreeWidget*>());
}

// Selects exactly these rows of the window's list.
inline void select_rows(const QWidget& window, const std::vector<int>& rows) {
    auto* list = window.findChild<QTreeWidget*>();
    list->clearSelection();
    for (int r : rows) list->topLevelItem(r)->setSelected(true);
    settle();
}

// The entries of a menu, separators as "—".
inline std::vector<std::string> entries(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "—" : a->text().toStdString());
    return out;
}

inline QAction* entry(const QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    throw std::runtime_error("no menu entry " + text.toStdString());
}

// The window's windows of one object name that are its direct children, oldest first.
inline std::vector<QWidget*> windows_named(const QWidget& parent, const char* name) {
    std::vector<QWidget*> out;
    for (QWidget* w : parent.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) out.push_back(w);
    return out;
}

// A window that deletes itself on closing is gone once the deferred deletions have run.
inline void close_window(const QWidget& window, const QString& close_text = "閉じる") {
    click(window, close_text);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Window {
    Folder folder;
    std::unique_ptr<store::Store> store;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<App> app;
    // Where settings.json sends the tiles unless the test names its own server: a loopback port
    // nobody listens on, so that a window given a client by mistake still stays on this machine.
    const std::string tile_url =
        "http://127.0.0.1:" + std::to_string(pitamaru::test::HttpServer::closed_port()) + "/";

    // With `client`, the window downloads through it (only ever from loopback servers here).
    net::HttpClient* http = nullptr;

    explicit Window(const std::vector<Spec>& stations, const core::Json& settings = nullptr,
                    net::HttpClient* client = nullptr)
        : http(client) {
        screen_size() = [] { return std::pair{1920, 1080}; };
        folder.master(stations);
        core::Json written = settings;
        if (settings.is_null() || (settings.is_object() && !settings.contains("tile_url"))) {
            written = {{"tile_url", tile_url}};
            if (settings.is_object()) written.update(settings);
        }
        core::save_json(folder.paths.SETTINGS_JSON, written);
        store = folder.open();
        open();
    }
    ~Window() {
        app.reset();
        QApplication::processEvents();
    }

    void open() {
        app = std::make_unique<App>(*store, dialogs, http);  // without a client no tile is downloaded
        app->show();
        settle();
    }
    // The window again on the same data folder and store, as at the next start.
    void restart() {
        app.reset();
        settle();
        open();
    }

    QLineEdit* search() const { return part<QLineEdit>(*app, "search"); }
    QTreeWidget* list() const { return part<QTreeWidget>(*app, "station_list"); }
    QComboBox* choices(const char* name) const { return part<QComboBox>(*app, name); }
    map::MapView& map() const { return *app->findChild<map::MapView*>(); }
    std::string label(const char* name) const { return part<QLabel>(*app, name)->text().toStdString(); }
    std::string status() const { return label("status_line"); }
    std::string hint() const { return label("hint_line"); }

    QAbstractButton* button(const QString& text) const { return test::button(*app, text); }
    void click(const QString& text) { test::click(*app, text); }
    void settle() { test::settle(); }
    void click_part(const char* name) {
        part<QAbstractButton>(*app, name)->click();
        settle();
    }

    // A menu of the menu bar, or a submenu of it: menu({"表示", "記憶した範囲"}).
    // A menu by its titles as they read, without the access key's "(&F)".
    QMenu* menu(std::initializer_list<const char*> path) const {
        QList<QAction*> actions = app->menuBar()->actions();
        QMenu* found = nullptr;
        static const QRegularExpression access_key(QStringLiteral("\\(&.\\)$"));
        for (const char* title : path) {
            found = nullptr;
            for (QAction* a : actions)
                if (a->menu() && QString(a->text()).remove(access_key) == QString::fromUtf8(title)) found = a->menu();
            if (!found) throw std::runtime_error(std::string("no menu ") + title);
            actions = found->actions();
        }
        return found;
    }
    // Chooses a menu entry, as a click on it does.
    void choose(std::initializer_list<const char*> path, const QString& text) {
        entry(menu(path), text)->trigger();
        settle();
    }

    // Picks an entry of a drop-down list, as a choice from its list does.
    void pick(const char* box, const QString& text) {
        QComboBox* c = choices(box);
        const int at = c->findText(text);
        if (at < 0) throw std::runtime_error("no entry " + text.toStdString());
        c->setCurrentIndex(at);
        emit c->activated(at);
        settle();
    }

    // Typing Japanese goes through an input method; the box gets the text, then a key release.
    void type(const QString& text) {
        search()->setFocus();
        search()->insert(text);
        QTest::keyRelease(search(), Qt::Key_Shift);
        settle();
    }
    void clear_search() {
        search()->setFocus();
        search()->selectAll();
        QTest::keyClick(search(), Qt::Key_Backspace);
        settle();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            names.push_back(list()->topLevelItem(i)->text(1).toStdString());
        return names;
    }
    void select_row(int i) {
        list()->setCurrentItem(list()->topLevelItem(i), 0,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
    }
};

}  // namespace pitamaru::ui::test
