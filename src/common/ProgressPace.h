#pragma once
#include <chrono>

// Progress drawn at a bounded rate: a transfer reports every block it takes,
// hundreds a second, and laying out a label or repainting a list cell for
// each costs more than the transfer itself. Due() is true for the first
// report, then again once `periodMs` have passed since the last report it let
// through; the caller draws the last state itself at the end.
class ProgressPace {
public:
    using Clock = std::chrono::steady_clock;

    ProgressPace() = default;
    explicit ProgressPace(int periodMs) : period_(std::chrono::milliseconds(periodMs)) {}

    bool Due() { return Due(Clock::now()); }
    bool Due(Clock::time_point now) {
        if (started_ && now - last_ < period_)
            return false;
        started_ = true;
        last_ = now;
        return true;
    }
    // The next report is drawn, whenever it comes.
    void Reset() { started_ = false; }

private:
    Clock::duration period_ = std::chrono::milliseconds(100);
    Clock::time_point last_{};
    bool started_ = false;
};
