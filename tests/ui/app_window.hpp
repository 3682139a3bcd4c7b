// The main window on a real store in a temporary folder, shown under the offscreen platform with
// scripted dialogs; shared by the window's test programs.
#pragma once
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "core/json_file.hpp"
#include "scripted_dialogs.hpp"
#include "store_fixture.hpp"
#include "ui/app.hpp"
#include "ui/window_size.hpp"

namespace pitamaru::ui::test {

using store::test::Folder;
using store::test::Spec;

struct Window {
    Folder folder;
    std::unique_ptr<store::Store> store;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<App> app;

    explicit Window(const std::vector<Spec>& stations, const core::Json& settings = nullptr) {
        screen_size() = [] { return std::pair{1920, 1080}; };
        folder.master(stations);
        if (!settings.is_null()) core::save_json(folder.paths.SETTINGS_JSON, settings);
        store = folder.open();
        app = std::make_unique<App>(*store, dialogs, nullptr);  // no client: no tile is downloaded
        app->show();
        QApplication::processEvents();
    }
    ~Window() {
        app.reset();
        QApplication::processEvents();
    }
    // Typing Japanese goes through an input method; the box gets the text, then a key release.
    void type(const QString& text) {
        app->q->setFocus();
        app->q->insert(text);
        QTest::keyRelease(app->q, Qt::Key_Shift);
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        for (int i = 0; i < app->tree->topLevelItemCount(); ++i)
            names.push_back(app->tree->topLevelItem(i)->text(1).toStdString());
        return names;
    }
    void select_row(int i) {
        app->tree->setCurrentItem(app->tree->topLevelItem(i), 0,
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        settle();
    }
};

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

}  // namespace pitamaru::ui::test
