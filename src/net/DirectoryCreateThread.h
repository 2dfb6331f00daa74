#pragma once
#include "net/DCThread.h"
#include "runtime/FolderItem.h"

#include <string>

// The folder preparation of the single-stream download socket, on a
// cooperative thread made for each accepted 200 or 206 answer. Its body:
//
//   1. only when ResumeCheck is false (the first run for this download):
//      when f is valid, SaveFolder = f, then the rule myDirectory (0 makes no
//      folder, 1 to 9 the rule table, any other value the download-folder
//      script named ScriptSelDLFolder), then DownloadItem = the item named
//      FileName inside SaveFolder through NameSafety::FileInFolder (invalid
//      when the name is unusable or would leave f). When f is invalid,
//      nothing is done and SaveFolder and DownloadItem stay invalid.
//   2. myDownloadSocket->MP_DirectoryReady(*this), still on this thread.
//
// Everything after the folder belongs to the socket's MP_DirectoryReady, which
// reads this thread's fields: no download folder (f invalid) is its error 3;
// otherwise it takes SaveFolder as its DownloadFolder and DownloadItem as its
// DownloadItem (an invalid one is its error 4), applies the same-name policy,
// reconnects for a resume, opens the file and writes the held bytes. A
// numbered or renamed file name goes through NameSafety::FileInFolder again.
//
// The socket owns the thread (its DownloadDirectoryThread) and must outlive
// it. It must not destroy the thread from inside MP_DirectoryReady (a reset
// there releases it only after the body has returned, e.g. by keeping it until
// the next start); destroying it at any other time kills the body at its next
// yield, before the call back.
class DirectoryCreateThread : public DCThread {
public:
    // The object the thread works for: the download socket.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void MP_DirectoryReady(DirectoryCreateThread& thread) = 0;
    };

    DirectoryCreateThread() = default;
    ~DirectoryCreateThread() override;

    Client* myDownloadSocket = nullptr;
    // Copied from the socket: true on the second run of a resumed download,
    // whose folder and file were chosen by the first run.
    bool ResumeCheck = false;
    // The socket's FileName, the name the file is saved as.
    std::string FileName;
    // The result of step 1: the file's item inside SaveFolder.
    rt::FolderItem DownloadItem;

protected:
    void Event_Run() override;
};
