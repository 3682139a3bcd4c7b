// The toolkit's own texts in Japanese: the buttons of questions and messages (はい / いいえ,
// キャンセル), the file dialogs, the text fields' menus. They come with Qt as translation files:
// beside the program in a "translations" folder (where windeployqt puts them on Windows) or in
// Qt's own folder (the qt6-translations-l10n package on Debian).
#pragma once

class QCoreApplication;

namespace pitamaru::look {

// Loads Qt's Japanese translations into the application; false when no folder holds them (the
// standard texts then stay English).
bool use_japanese_toolkit_texts(QCoreApplication& app);

}  // namespace pitamaru::look
