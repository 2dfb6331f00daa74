/*
 * Renders a window's Qt widget into a pixmap and writes it as a PNG, returning false at the first
 * step that cannot go on.
 */
#include "runtime/ui/Screenshot.h"

#include "runtime/ui/Window.h"

#include <QtCore/QDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QMainWindow>

namespace rt {

bool SaveScreenshot(const Window& window, const std::string& name) {
    const QString dir = qEnvironmentVariable("BM_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window.qtWindow())
        return false;
    // mkpath also succeeds for an existing folder, so several shots can share it.
    if (!QDir().mkpath(dir))
        return false;
    const QPixmap shot = window.qtWindow()->grab();
    return !shot.isNull() &&
           shot.save(QDir(dir).filePath(QString::fromStdString(name) + QStringLiteral(".png")),
                     "PNG");
}

} // namespace rt
