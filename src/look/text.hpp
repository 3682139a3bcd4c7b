// Where text crosses into Qt: UTF-8 std::string below the widgets, QString in them.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace pitamaru::look {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

inline std::string utf8(const QString& s) { return s.toStdString(); }

// Japanese has no spaces between words, so a wrapping label may break anywhere ("…ここ" / "へ").
// This joins the letters of every run between blanks with WORD JOINER (U+2060), so that the text
// breaks only at its blanks, between phrases.
inline QString phrases(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        const bool inside = i + 1 < text.size() && !text[i].isSpace() && !text[i + 1].isSpace() &&
                            !text[i].isHighSurrogate();
        if (inside) out += QChar(0x2060);
    }
    return out;
}

}  // namespace pitamaru::look
