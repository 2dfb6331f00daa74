#pragma once
#include "runtime/Event.h"
#include "runtime/Timer.h"

#include <cstdint>
#include <functional>
#include <string>

// The count-down timer of a multi-download window (its Timer3): the timer
// drawer arms it for a number of seconds; each tick, once a second, it
// reports the time left as text (TimeDisplay), and when none is left it
// raises TimeUp and switches itself off.
//
// The time left is measured on a steady clock from the moment of arming, not
// by counting ticks, so ticks that the event loop delivers late (a busy
// window, a suspended machine) do not make the count-down run slow.
class CountDownTimer : public rt::Timer {
public:
    CountDownTimer();

    // The longest count-down, in seconds (some 68 years): the drawer refuses
    // a longer one where it is typed, Arm and TimeText hold a time at most
    // this long, either way, so that no number a field takes ("1e20",
    // "1e400") is cast past what a whole number holds.
    static constexpr double kMostSeconds = 2147483647;

    // Length of the count-down in seconds.
    double CountDownTime = 0;
    // Whole seconds passed since the arming, as of the last tick.
    double p_Count = 0;

    rt::Event<void()> TimeUp;
    rt::Event<void(const std::string& text)> TimeDisplay;

    // p_Count 0, CountDownTime seconds (held to kMostSeconds either way; not
    // a number counts as 0), period 1000 ms, repeating.
    void Arm(double seconds);
    // One tick: the timer's Action.
    void Tick();

    // "h時間m分s秒", "m分s秒" or "s秒" for a time left in seconds, each
    // number truncated toward zero, no leading zeros; a time past
    // kMostSeconds either way reads as kMostSeconds, not a number as 0.
    static std::string TimeText(double remaining);

    // Milliseconds of a steady clock. Tests install their own; an empty
    // function puts the system's back. Returns the clock installed before.
    using Clock = std::function<std::int64_t()>;
    static Clock SetClock(Clock clock);

private:
    std::int64_t armedAt_ = 0;
};
