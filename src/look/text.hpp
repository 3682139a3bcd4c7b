// Where text crosses into Qt: UTF-8 std::string below the widgets, QString in them.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace pitamaru::look {

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

inline std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace pitamaru::look
