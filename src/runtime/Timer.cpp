/*
 * Counts down on a QTimer and calls Action at the end. SetPeriod, SetMode and Reset restart an
 * armed timer through arm(), which leaves the wait to QTimer or to an installed test clock. Both
 * end in fire().
 */
#include "runtime/Timer.h"

#include "runtime/TimerTestClock.h"

namespace rt {

Timer::Timer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

Timer::~Timer() {
    timer_.stop();
    // The clock's map holds raw pointers, so a held timer must leave it before it dies.
    if (TimerTestClock* clock = TimerTestClock::Current())
        clock->Drop(this);
}

void Timer::SetPeriod(int ms) {
    period_ = ms < 0 ? 0 : ms;
    // The countdown starts over: 300 ms into a wait, SetPeriod(500) fires at about 800 ms.
    if (mode_ != ModeOff)
        arm();
}

void Timer::SetMode(int mode) {
    mode_ = (mode == ModeSingle || mode == ModeMultiple) ? mode : ModeOff;
    if (mode_ == ModeOff) {
        timer_.stop();
        if (TimerTestClock* clock = TimerTestClock::Current())
            clock->Drop(this);
        return;
    }
    timer_.setSingleShot(mode_ == ModeSingle);
    arm();
}

void Timer::Reset() {
    if (mode_ != ModeOff)
        arm();
}

void Timer::arm() {
    TimerTestClock* clock = TimerTestClock::Current();
    if (!clock) {
        timer_.start(period_);
        return;
    }
    const int wait = clock->RealWait(period_);
    if (wait == TimerTestClock::kHeld) {
        timer_.stop();
        clock->Hold(this, period_);
        return;
    }
    // An earlier arm() may have left this timer held; Advance would then fire it as well.
    clock->Drop(this);
    timer_.start(wait);
}

void Timer::fire() {
    // Switched off before Action, so a handler that sets the mode again keeps its new countdown.
    if (mode_ == ModeSingle)
        mode_ = ModeOff;
    // The handler may set Mode or Period, or destroy the owner of this timer:
    // nothing here touches `this` after the call.
    Action();
}

} // namespace rt
