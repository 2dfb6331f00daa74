#include "net/ErrorNextTimer.h"

#include "net/ErrorNextOwner.h"

ErrorNextTimer::ErrorNextTimer() {
    Action = [this] {
        Event_Action();
    };
}

void ErrorNextTimer::Event_Action() {
    // Forgotten before the report, so a report that arms this timer again
    // keeps its new window; the window may also destroy the timer meanwhile.
    ErrorNextOwner* window = p_DownloadWindowM;
    p_DownloadWindowM = nullptr;
    if (window)
        window->MP_Error(p_Index, p_ErrorStr);
}
