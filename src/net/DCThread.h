#pragma once
#include "net/DirCreateClass.h"
#include "runtime/FolderItem.h"
#include "runtime/Thread.h"

// The save-folder rules on a cooperative thread: the base of the threads that
// prepare a download's folder for an engine (DirectoryCreateThread for the
// single-stream socket; the segment and curl engines' threads likewise). A
// subclass supplies Event_Run, the body, and a pointer to the object it serves,
// which it calls back at the end of the body; the body typically sets
// SaveFolder = f and DownloadFolder = f, then calls MP_ApplyRule(myDirectory,
// ...). Every use makes a new thread, filled in and started with Run().
//
// The rule methods, SaveFolder, inURL, ScriptSelDLFolder, DownloadFolder and
// Today are DirCreateClass's. The rules yield to the event loop after each
// level and each script entry looked at.
class DCThread : public rt::Thread, public DirCreateClass {
public:
    DCThread() = default;
    ~DCThread() override;

    // The download folder: the start of the rule.
    rt::FolderItem f;
    // The rule number: 0 to 9, any other value a download-folder script.
    int myDirectory = 0;

protected:
    virtual void Event_Run() = 0;
    void Execute() final { Event_Run(); }
};
