/*
 * Prepares the save folder, then reports to the client, still on this thread.
 */
#include "net/DirectoryCreateThread.h"

#include "net/NameSafety.h"

DirectoryCreateThread::~DirectoryCreateThread() {
    // Ends the body while the members it uses still exist.
    Kill();
}

void DirectoryCreateThread::Event_Run() {
    if (!ResumeCheck && f.IsValid()) {
        SaveFolder = f;
        DownloadFolder = f;
        MP_ApplyRule(myDirectory, SaveFolderRules::RuleZero::NoFolder);
        DownloadItem = NameSafety::FileInFolder(f, SaveFolder, FileName);
    }
    if (myDownloadSocket)
        myDownloadSocket->MP_DirectoryReady(*this);
}
