#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>

namespace bm::test {

// Runs the event loop until `done` holds or the limit passes; returns whether
// it holds. Tests wait on events this way, never on fixed sleeps.
template <typename P> bool spinUntil(P done, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

} // namespace bm::test
