#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <algorithm>

namespace bm::test {

// The longest a waiting test sleeps between two askings of what it waits on
// when no event comes: what it reads from outside the program (a file,
// another process, a display) is seen this much later at most.
inline constexpr int kTurnMs = 10;

// One turn of the event loop: handles the events that are waiting, or sleeps
// until the next one comes, but no longer than `limitMs`. (Qt's
// processEvents(flags, ms) drops WaitForMoreEvents and returns at once when
// nothing is waiting, so a loop of it keeps a core busy the whole wait.)
inline void runEventsOnce(int limitMs = kTurnMs) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(limitMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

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
        const qint64 left = limitMs - t.elapsed();
        if (left <= 0)
            return false;
        runEventsOnce(static_cast<int>(std::min<qint64>(left, kTurnMs)));
    }
}

} // namespace bm::test
