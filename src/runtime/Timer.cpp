#include "runtime/Timer.h"

namespace rt {

Timer::Timer() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
}

Timer::~Timer() { timer_.stop(); }

void Timer::SetPeriod(int ms) {
    period_ = ms < 0 ? 0 : ms;
    if (mode_ != ModeOff)
        timer_.start(period_);
}

void Timer::SetMode(int mode) {
    mode_ = (mode == ModeSingle || mode == ModeMultiple) ? mode : ModeOff;
    if (mode_ == ModeOff) {
        timer_.stop();
        return;
    }
    timer_.setSingleShot(mode_ == ModeSingle);
    timer_.start(period_);
}

void Timer::Reset() {
    if (mode_ != ModeOff)
        timer_.start(period_);
}

void Timer::fire() {
    if (mode_ == ModeSingle)
        mode_ = ModeOff;
    // The handler may set Mode or Period, or destroy the owner of this timer:
    // nothing here touches `this` after the call.
    Action();
}

} // namespace rt
