#pragma once
#include "runtime/Timer.h"
#include "transfer/CurlProgress.h"

class curlShell;

// The progress timer of one running curl download: on every tick it reads
// what curl has printed since the last one and hands the last complete meter
// line to its shell's MP_DownloadProcess, the one source of a curl download's
// progress. The shell creates one per download command (Period 500, Mode 2)
// and destroys it when the command ends or the shell is reset, so a timer the
// shell no longer holds never fires again.
//
// The percentage handed on never goes back within one download: curl prints
// it rising, and a meter that restarts (curl following a redirect itself)
// does not move the owner's progress bar back.
class curlTimer : public rt::Timer {
public:
    curlTimer();

    // The shell whose output is read; no tick does anything without one.
    curlShell* mycURLShell = nullptr;

    // One tick. Also called by the shell once more when curl has ended, so
    // that the final meter line is reported.
    void Event_Action();

private:
    CurlProgress progress_;
    int percent_ = 0;
};
