#include "app/AppMain.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

namespace app {

int AppMain(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brackenmoore"));
    QApplication::setOrganizationName(QStringLiteral("Brackenmoore"));
    // Until the application object exists there is nothing to open: start the
    // loop, then quit cleanly from it.
    QTimer::singleShot(0, &qapp, &QCoreApplication::quit);
    return QApplication::exec();
}

} // namespace app
