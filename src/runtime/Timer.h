#pragma once
#include "runtime/Event.h"

#include <QtCore/QTimer>

namespace rt {

// The class library's timer: Period in milliseconds, Mode 0 off, 1 once,
// 2 repeating. Setting Mode (again) re-arms the countdown from now; a timer
// that is destroyed or switched off never fires again.
class Timer {
public:
    enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Period() const { return period_; }
    void SetPeriod(int ms);
    int Mode() const { return mode_; }
    void SetMode(int mode);
    // Restarts the countdown of an armed timer without changing its mode.
    void Reset();

    Event<void()> Action;

private:
    friend class TimerTestClock;
    // Starts the countdown of `period_`, or hands it to the test clock.
    void arm();
    void fire();

    QTimer timer_;
    int period_ = 1000;
    int mode_ = ModeOff;
};

} // namespace rt
