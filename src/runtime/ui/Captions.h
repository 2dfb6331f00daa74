#pragma once
#include <QtCore/QString>

#include <string>

namespace rt {

// Qt reads "&" in a button, tab, group or menu caption as a shortcut marker;
// the class library showed it as it is. Captions pass through these at the
// Qt boundary.
inline QString toCaption(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

inline std::string fromCaption(const QString& caption) {
    return QString(caption).replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

} // namespace rt
