// Finding and installing Qt's Japanese translations, and the texts they leave out.
#include "look/translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace pitamaru::look {

namespace {

// Texts Qt's Japanese translation file does not carry: the kinds of entry in the file dialog's
// type column ("Folder" for every folder, and a file whose type is unknown).
class _Gaps : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        (void)disambiguation;
        (void)n;
        if (std::strcmp(context, "QAbstractFileIconProvider") != 0) return {};
        static const struct {
            const char* source;
            const char* japanese;
        } texts[] = {{"Folder", "フォルダー"},         {"File Folder", "ファイル フォルダー"},
                     {"Drive", "ドライブ"},            {"Shortcut", "ショートカット"},
                     {"Alias", "エイリアス"},          {"Unknown", "不明"}};
        for (const auto& t : texts)
            if (std::strcmp(source, t.source) == 0) return QString::fromUtf8(t.japanese);
        return {};
    }
};

}  // namespace

bool use_japanese_toolkit_texts(QCoreApplication& app) {
    return use_japanese_toolkit_texts(app, {QCoreApplication::applicationDirPath() + "/translations",
                                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
}

bool use_japanese_toolkit_texts(QCoreApplication& app, const QStringList& folders) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Before any dialog exists: the file dialog and the file types' names read the default locale.
    QLocale::setDefault(japanese);
    // Installed first, asked last: Qt's own file answers whatever it carries.
    QCoreApplication::installTranslator(new _Gaps(&app));
    // windeployqt joins the modules' files into one qt_ja.qm beside the program; Qt's own folder
    // has one file per module.
    for (const QString& dir : folders) {
        for (const char* name : {"qt", "qtbase"}) {
            auto* translator = new QTranslator(&app);
            if (translator->load(japanese, name, "_", dir)) {
                QCoreApplication::installTranslator(translator);
                return true;
            }
            delete translator;
        }
    }
    return false;
}

}  // namespace pitamaru::look
