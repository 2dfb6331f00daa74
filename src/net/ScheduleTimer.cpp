#include "net/ScheduleTimer.h"

#include <QtCore/QDateTime>

namespace {

ScheduleTimer::Moment localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().month(), now.date().day(), now.time().hour(), now.time().minute()};
}

} // namespace

ScheduleTimer::ScheduleTimer() {
    Action = [this] {
        Event_Action();
    };
}

void ScheduleTimer::MP_Initialize() {
    MM = Dd = Hd = Md = 0;
}

void ScheduleTimer::Event_Action() {
    const Moment now = Clock ? Clock() : localNow();
    if (MM > 0 && now.month != MM)
        return;
    if (Dd > 0 && now.day != Dd)
        return;
    if (now.hour != Hd || now.minute != Md)
        return;
    // Off before the owner hears of it: its handler may arm the timer again,
    // or destroy it.
    SetMode(ModeOff);
    JustTime("開始");
}
