// Finding and installing Qt's Japanese translations.
#include "look/translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pitamaru::look {

bool use_japanese_toolkit_texts(QCoreApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // The program's own folder comes first, so files placed beside it win over Qt's.
    for (const QString& dir : {QCoreApplication::applicationDirPath() + "/translations",
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        // Installing does not pass ownership, and the translator must live as long as it is in
        // use, so the application is its parent. One that loads nothing is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(japanese, "qtbase", "_", dir)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

}  // namespace pitamaru::look
