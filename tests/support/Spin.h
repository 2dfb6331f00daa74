#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>

namespace bm::test {

// Runs the event loop until `done` holds or the limit passes; returns whether
// it held when last asked. Tests wait on events this way, never on fixed
// sleeps. `done` is asked once a turn: what it reads from outside the
// program (a display's state, another process) may change between two
// askings with no event run between them, and the answer that ended the
// wait is the one returned.
template <typename P> bool spinUntil(P done, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() >= limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

} // namespace bm::test
