#pragma once
#include "net/DCThread.h"

#include <memory>

class curlShell;

// The save-folder step of a curl download on a cooperative thread: starting
// in f (the download folder, which no folder of the rule leaves), it enters
// the folders of rule myDirectory (1 to 9 the rule table, any other value the
// download-folder script named ScriptSelDLFolder), creating what is missing,
// then hands the folder reached to its shell's MP_DirectoryReady on the main
// stack, together with the run number it was started for.
//
// The shell owns the thread and makes a new one for each step; destroying it
// (a reset of the shell, the next step) stops it at its next yield, before it
// reports.
class CurlDirectoryCreateThread : public DCThread {
public:
    CurlDirectoryCreateThread() = default;
    ~CurlDirectoryCreateThread() override;

    curlShell* myShell = nullptr;
    // Expires with the shell: a report handed to the main stack while the
    // shell is being destroyed is dropped.
    std::weak_ptr<const int> myShellAlive;
    // The shell's run this step belongs to.
    unsigned myRun = 0;

protected:
    void Event_Run() override;
};
