#include "transfer/curlTimer.h"

#include "transfer/curlShell.h"

#include <algorithm>

curlTimer::curlTimer() {
    Action = [this] {
        Event_Action();
    };
}

void curlTimer::Event_Action() {
    if (!mycURLShell)
        return;
    progress_.Feed(mycURLShell->ReadAll());
    const CurlProgress::Reading& r = progress_.Current();
    percent_ = std::max(percent_, r.percent);
    // The handler may reset or destroy the shell, and with it this timer.
    mycURLShell->MP_DownloadProcess(percent_, r.sizes, r.timeLeft, r.speed, r.received);
}
