/*
 * Runs a count-down from the difference between two clock readings. The constructor binds the
 * timer's Action to Tick; Arm stores the length and the starting reading. Tick then works out the
 * remainder, sends it out as text and ends the run once nothing is left. Times pass through one
 * clamp before they are stored or turned into text.
 */
#include "multi/CountDownTimer.h"

#include <QtCore/QDeadlineTimer>

#include <algorithm>
#include <cmath>

namespace {

CountDownTimer::Clock& installedClock() {
    static CountDownTimer::Clock c;
    return c;
}

std::int64_t now() {
    if (installedClock())
        return installedClock()();
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

double held(double seconds) {
    if (std::isnan(seconds))
        return 0;
    return std::clamp(seconds, -CountDownTimer::kMostSeconds, CountDownTimer::kMostSeconds);
}

} // namespace

CountDownTimer::CountDownTimer() {
    SetPeriod(1000);
    Action = [this] {
        Tick();
    };
}

CountDownTimer::Clock CountDownTimer::SetClock(Clock c) {
    Clock before = std::move(installedClock());
    installedClock() = std::move(c);
    return before;
}

void CountDownTimer::Arm(double seconds) {
    p_Count = 0;
    CountDownTime = held(seconds);
    armedAt_ = now();
    SetPeriod(1000);
    SetMode(ModeMultiple);
}

void CountDownTimer::Tick() {
    // A tick due at a whole second may come a little early or late: the
    // nearest whole second is the one it stands for.
    const double passed = std::round(static_cast<double>(now() - armedAt_) / 1000.0);
    // The count never goes back, so the time shown cannot grow between ticks. With 2960 ms passed,
    // rounding gives 3 and a 10-second count-down shows 7秒.
    p_Count = std::max(p_Count, passed);
    const double remaining = CountDownTime - p_Count;
    TimeDisplay(TimeText(remaining));
    if (remaining > 0)
        return;
    TimeUp();
    SetMode(ModeOff);
    p_Count = 0;
    CountDownTime = 0;
}

std::string CountDownTimer::TimeText(double remaining) {
    remaining = held(remaining);
    const auto whole = static_cast<long long>(std::trunc(remaining));
    const auto hours = static_cast<long long>(std::trunc(remaining / 3600));
    // For 3725 seconds, hours is 1 and rest is 125, which gives 1時間2分5秒.
    const long long rest = whole % 3600;
    const long long seconds = rest % 60;
    const long long minutes = rest / 60;
    if (hours > 0)
        return std::to_string(hours) + "時間" + std::to_string(minutes) + "分" +
               std::to_string(seconds) + "秒";
    if (minutes > 0)
        return std::to_string(minutes) + "分" + std::to_string(seconds) + "秒";
    return std::to_string(seconds) + "秒";
}
