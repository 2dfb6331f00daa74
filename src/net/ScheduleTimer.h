#pragma once
#include "runtime/Event.h"
#include "runtime/Timer.h"

#include <functional>
#include <string>

// The multi-download window's clock-time trigger: armed by the timer drawer
// (MP_Initialize, MM, Dd, Hd, Md, a period of 1000 ms, repeating), it raises
// JustTime("開始") at its first firing inside the set minute of a matching day
// and then switches itself off. Seconds are not compared. MM and Dd 0 match
// every month and every day; Hd and Md are always compared (0 is midnight,
// the full hour).
class ScheduleTimer : public rt::Timer {
public:
    // A reading of the local clock.
    struct Moment {
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
    };

    ScheduleTimer();

    // Month 1 to 12, 0 every month.
    int MM = 0;
    // Day of the month 1 to 31, 0 every day.
    int Dd = 0;
    // Hour 0 to 23.
    int Hd = 0;
    // Minute 0 to 59.
    int Md = 0;

    rt::Event<void(const std::string& text)> JustTime;

    // The local clock it reads; tests install their own. Empty: the system's.
    std::function<Moment()> Clock;

    // MM, Dd, Hd and Md back to 0; mode and period stay.
    void MP_Initialize();
    void Event_Action();
};
