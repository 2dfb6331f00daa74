/*
 * Reads and writes text on the system clipboard through Qt, converting between QString and UTF-8
 * std::string.
 */
#include "runtime/ui/Clipboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace rt {

std::string Clipboard::Text() const {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString();
}

bool Clipboard::TextAvailable() const {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // The null test makes a clipboard without a data object count as having no text.
    return mime && mime->hasText();
}

void Clipboard::SetText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

} // namespace rt
