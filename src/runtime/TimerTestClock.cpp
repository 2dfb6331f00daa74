#include "runtime/TimerTestClock.h"

#include "runtime/Timer.h"

#include <utility>

namespace rt {

namespace {
TimerTestClock* installed = nullptr;
} // namespace

TimerTestClock::TimerTestClock(std::function<int(int)> rule) : rule_(std::move(rule)) {
    installed = this;
}

TimerTestClock::~TimerTestClock() {
    installed = nullptr;
    for (const auto& [timer, due] : due_)
        timer->timer_.start(timer->period_);
}

TimerTestClock* TimerTestClock::Current() {
    return installed;
}

void TimerTestClock::Advance(int ms) {
    const long long until = now_ + ms;
    // A timer that fires may arm, switch off or destroy others (and itself):
    // the next one is looked for afresh each time.
    while (true) {
        auto next = due_.end();
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->second.first <= until && (next == due_.end() || it->second < next->second))
                next = it;
        if (next == due_.end())
            break;
        Timer* timer = next->first;
        now_ = next->second.first;
        due_.erase(next);
        if (timer->Mode() == Timer::ModeMultiple)
            due_[timer] = {now_ + (timer->Period() > 0 ? timer->Period() : 1), ++armed_};
        timer->fire();
    }
    now_ = until;
}

} // namespace rt
