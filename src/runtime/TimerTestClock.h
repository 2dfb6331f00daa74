#pragma once
#include <functional>
#include <map>

namespace rt {

class Timer;

// A test seam, for tests alone: the program never installs one. While a
// clock is installed, every Timer armed asks the clock's rule how long it
// really waits. A test thus shortens the waits that only pace the program (a
// window's pause between two items) and holds those it wants to end itself
// (a transfer's time-out): a held timer fires only as the test moves the
// clock on, never at a moment the machine's load decides. One clock at a
// time, on the event loop's thread.
class TimerTestClock {
public:
    // What a rule returns for a timer that waits for Advance.
    static constexpr int kHeld = -1;

    // `rule(period)`: the milliseconds a timer armed for `period` really
    // waits, or kHeld.
    explicit TimerTestClock(std::function<int(int period)> rule);
    // The timers still held go back to real time, each with its whole period.
    ~TimerTestClock();
    TimerTestClock(const TimerTestClock&) = delete;
    TimerTestClock& operator=(const TimerTestClock&) = delete;

    // Moves the clock on by `ms`: each held timer whose time comes within
    // them fires, earliest first, and of those due at one moment the one
    // armed first (a repeating one once per period).
    void Advance(int ms);
    // How many held timers are armed now.
    int HeldCount() const { return static_cast<int>(due_.size()); }

    // For Timer: the clock installed now (nullptr for none), and a timer
    // armed, or switched off or gone.
    static TimerTestClock* Current();
    int RealWait(int period) const { return rule_(period); }
    void Hold(Timer* timer, int period) { due_[timer] = {now_ + period, ++armed_}; }
    void Drop(Timer* timer) { due_.erase(timer); }

private:
    std::function<int(int)> rule_;
    long long now_ = 0;
    // Timers due at one moment fire in the order they were armed.
    long long armed_ = 0;
    std::map<Timer*, std::pair<long long, long long>> due_;
};

} // namespace rt
