// Fonts of the map: the Windows Japanese fonts when present, otherwise the system's Japanese
// font (Noto Sans CJK JP on Linux), otherwise the toolkit's default.
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QStringList>

#include "core/platform.hpp"
#include "map/frame/renderer.hpp"

namespace pitamaru::map {

namespace {

QString _japanese_family() {
    static const QString family = [] {
        const std::string windir = core::platform::env("WINDIR");
        const QString fonts = QString::fromStdString(windir.empty() ? "C:\\Windows" : windir) + "/Fonts/";
        for (const char* file : {"meiryo.ttc", "YuGothM.ttc", "msgothic.ttc"}) {
            const QString path = fonts + file;
            if (!QFile::exists(path)) continue;
            const int id = QFontDatabase::addApplicationFont(path);  // a file that fails to load is passed over
            if (id < 0) continue;
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) return families.front();  // the first font of a collection
        }
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        for (const char* preferred : {"Noto Sans CJK JP", "Noto Sans JP", "IPAexGothic", "IPAGothic"})
            if (japanese.contains(preferred)) return QString(preferred);
        return japanese.isEmpty() ? QString() : japanese.front();
    }();
    return family;
}

}  // namespace

QFont _load_font(int pixels) {
    const QString family = _japanese_family();
    QFont font = family.isEmpty() ? QFont() : QFont(family);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

}  // namespace pitamaru::map
