#pragma once
#include "runtime/Timer.h"

#include <string>

class ErrorNextOwner;

// Moves an error report of the multi-download window out of the socket event
// that produced it: the window's socket handlers arm the timer of the slot
// (p_DownloadWindowM, p_Index, p_ErrorStr, then a period and single mode),
// and when it fires it calls p_DownloadWindowM->MP_Error(p_Index, p_ErrorStr)
// once and forgets the window. Arming it again before it fires replaces the
// pending report; switching it off drops it. The window owns its timers, so
// none reports to a window that has gone.
class ErrorNextTimer : public rt::Timer {
public:
    ErrorNextTimer();

    std::string p_ErrorStr;
    // The window to report to; nullptr when no report is pending.
    ErrorNextOwner* p_DownloadWindowM = nullptr;
    int p_Index = 0;

    void Event_Action();
};
