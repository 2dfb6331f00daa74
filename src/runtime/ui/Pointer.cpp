/*
 * Asks Qt for the cursor's current position, unless the platform plugin is offscreen or minimal.
 */
#include "runtime/ui/Pointer.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

namespace rt {

std::optional<QPoint> PointerOnScreen() {
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return std::nullopt;
    return QCursor::pos();
}

} // namespace rt
