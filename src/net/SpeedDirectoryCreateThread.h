#pragma once
#include "net/DCThread.h"

#include <memory>

class SpeedDownloadSocket;

// The save-folder step of one segment of a split download, on a cooperative
// thread: starting in f (the download folder, which no folder of the rule
// leaves), it enters the folders of rule myDirectory (1 to 9 the rule table,
// any other number the download-folder script named ScriptSelDLFolder),
// creating what is missing, and hands the folder reached to its socket's
// MP_DirectoryReady from the event loop once the body has ended.
//
// The socket makes a new thread for each use and owns it; destroying it (the
// socket's reset) stops the body at its next yield, before it reports. A
// report that arrives after the socket is gone is dropped.
class SpeedDirectoryCreateThread : public DCThread {
public:
    SpeedDirectoryCreateThread() = default;
    ~SpeedDirectoryCreateThread() override;

    SpeedDownloadSocket* myDownloadSocket = nullptr;
    // Expires with the socket.
    std::weak_ptr<int> myDownloadSocketAlive;
    // Handed back with the report: the socket's number for this use.
    unsigned myRun = 0;

protected:
    void Event_Run() override;
};
