#include "transfer/CurlDirectoryCreateThread.h"

#include "transfer/curlShell.h"

CurlDirectoryCreateThread::~CurlDirectoryCreateThread() {
    Kill();
}

void CurlDirectoryCreateThread::Event_Run() {
    SaveFolder = f;
    DownloadFolder = f;
    MP_ApplyRule(myDirectory, SaveFolderRules::RuleZero::NoFolder);
    if (!myShell)
        return;
    // The engine goes on to start curl and raise its events; its owners
    // expect them on the main stack, as every other event of the engine.
    curlShell* const shell = myShell;
    const rt::FolderItem folder = SaveFolder;
    const unsigned run = myRun;
    rt::runOnMainStack([shell, alive = myShellAlive, folder, run] {
        if (!alive.expired())
            shell->MP_DirectoryReady(folder, run);
    });
}
