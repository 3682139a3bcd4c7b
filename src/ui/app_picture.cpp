// A picture of the map to share: the current view saved as PNG, at the canvas size or twice it,
// with the edition, the national count and the date in a caption line.
#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QImage>

#include <chrono>
#include <exception>

#include "core/paths.hpp"
#include "look/text.hpp"
#include "map/view/map_view.hpp"
#include "ui/app.hpp"
#include "ui/status_texts.hpp"

namespace pitamaru::ui {

namespace {

constexpr std::string_view NOT_DRAWN = "地図がまだ描けていないので、画像にできなかったぬん。";

std::chrono::year_month_day _today() {
    const QDate d = QDate::currentDate();
    return std::chrono::year{d.year()} / static_cast<unsigned>(d.month()) / static_cast<unsigned>(d.day());
}

}  // namespace

void App::_save_picture() {
    const auto [w, h] = map_->size();
    const auto today = _today();
    const auto saving = dialogs_.save_file_choosing(std::string(PICTURE_TITLE), picture_name(store_.edition, today),
                                                    ".png", picture_filters(w, h));
    if (!saving) return;
    QImage image;
    // Encoded to bytes first and then written through the atomic file write, so that a failed
    // save never leaves half a picture under the chosen name.
    QByteArray png;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            image = map_->picture(saving->filter == 1 ? 2.0 : 1.0, look::qs(picture_caption(store_, today)));
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.isNull()) image.save(&buffer, "PNG");
        } catch (const std::exception& e) {
            QApplication::restoreOverrideCursor();
            return _show_error(e);
        }
        QApplication::restoreOverrideCursor();
    }
    if (image.isNull() || png.isEmpty()) return dialogs_.error(std::string(PICTURE_TITLE), std::string(NOT_DRAWN));
    if (!write_file_or_tell(dialogs_, core::path_from_utf8(saving->path),
                            std::string_view(png.constData(), static_cast<size_t>(png.size()))))
        return;
    _set_hint(picture_saved(image.width(), image.height(), saving->path));
}

}  // namespace pitamaru::ui
