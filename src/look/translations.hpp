// The toolkit's own texts in Japanese: the buttons of questions and messages (はい / いいえ,
// キャンセル), the file dialogs, the text fields' menus, and dates and sizes in Japanese forms.
// They come with Qt as translation files: beside the program in a "translations" folder (where
// windeployqt puts them on Windows, joined into one qt_ja.qm) or in Qt's own folder (one file a
// module, the qt6-translations-l10n package on Debian); the few texts they leave out are filled in
// here.
#pragma once

#include <QStringList>

class QCoreApplication;

namespace pitamaru::look {

// Makes Japanese the default locale (dates, sizes, the file types' names) and loads Qt's Japanese
// translations into the application; false when no folder holds them (the standard texts then
// stay English, all but the few filled in here).
bool use_japanese_toolkit_texts(QCoreApplication& app);
// The same, with the translations taken from the first of `folders` that holds them.
bool use_japanese_toolkit_texts(QCoreApplication& app, const QStringList& folders);

}  // namespace pitamaru::look
