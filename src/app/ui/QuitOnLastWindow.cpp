#include "app/ui/QuitOnLastWindow.h"

#include "app/App.h"
#include "runtime/Timer.h"
#include "runtime/ui/Window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace app {

QuitOnLastWindow::QuitOnLastWindow(App& app) : app_(app) {
    QCoreApplication::instance()->installEventFilter(this);
}

QuitOnLastWindow::~QuitOnLastWindow() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool QuitOnLastWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window that closes hides its frame; whether it was the last one is
    // looked at once the event loop comes back, since a closing window may
    // open the next (the start-up choice opens the chosen windows).
    if (event->type() == QEvent::Hide && !pending_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] { check(); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void QuitOnLastWindow::check() {
    pending_ = false;
    // On a first run the About window may close before the start-up timer
    // has asked which windows to open.
    if (app_.p_OpenCheck && rt::WindowCount() == 0 &&
        app_.StartupTimer().Mode() == rt::Timer::ModeOff)
        app_.Quit();
}

} // namespace app
