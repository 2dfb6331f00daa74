#include "net/SpeedDirectoryCreateThread.h"

#include "net/SpeedDownloadSocket.h"

#include <QtCore/QCoreApplication>

SpeedDirectoryCreateThread::~SpeedDirectoryCreateThread() {
    Kill();
}

void SpeedDirectoryCreateThread::Event_Run() {
    SaveFolder = f;
    DownloadFolder = f;
    MP_ApplyRule(myDirectory, SaveFolderRules::RuleZero::Script);
    if (!myDownloadSocket)
        return;
    // The socket goes on to connect and raise its events on the main stack,
    // and may release this thread there: the report is made once the body
    // has ended.
    SpeedDownloadSocket* const socket = myDownloadSocket;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [socket, alive = myDownloadSocketAlive, folder = SaveFolder, run = myRun] {
            if (!alive.expired())
                socket->MP_DirectoryReady(folder, run);
        },
        Qt::QueuedConnection);
}
