/*
 * Spaces changes out with a clock started at each one let through and a single-shot timer that
 * raises Due for those held.
 */
#include "runtime/Pace.h"

#include <algorithm>
#include <utility>

namespace rt {

Pace::Pace(std::function<int()> interval) : interval_(std::move(interval)) {
    owed_.setSingleShot(true);
    QObject::connect(&owed_, &QTimer::timeout, &owed_, [this] {
        // With 120 ms left, the timer runs 50, 50 and about 20 ms, asking the interval anew each
        // time.
        if (const qint64 wait = waitLeft(); wait > 0)
            owed_.start(static_cast<int>(std::min<qint64>(wait, kLookAgainMs)));
        else if (Due)
            Due();
    });
}

bool Pace::Ask() {
    const qint64 wait = waitLeft();
    if (wait <= 0) {
        owed_.stop();
        since_.start();
        return true;
    }
    if (!owed_.isActive())
        owed_.start(static_cast<int>(std::min<qint64>(wait, kLookAgainMs)));
    return false;
}

void Pace::Drop() {
    owed_.stop();
}

qint64 Pace::waitLeft() const {
    return since_.isValid() ? interval_() - since_.elapsed() : 0;
}

} // namespace rt
