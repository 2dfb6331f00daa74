#include "transfer/FileCheck.h"

#include "runtime/Text.h"
#include "transfer/CRCThread.h"
#include "transfer/FileJointThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

FileCheck::FileCheck() = default;

FileCheck::~FileCheck() {
    MP_Initialize();
}

int FileCheck::KindOf(const std::string& expected) {
    switch (expected.size()) {
    case 8:
        return CRCThread::kCRC32;
    case 32:
        return CRCThread::kMD5;
    case 40:
        return CRCThread::kSHA1;
    default:
        return 0;
    }
}

void FileCheck::MP_CheckStart(const rt::FolderItem& file, const std::string& expected) {
    MP_Initialize();
    p_F = file;
    p_CheckStr = expected;
    run_ = std::make_shared<const bool>(true);
    switch (KindOf(expected)) {
    case CRCThread::kCRC32:
        MP_CRC32();
        break;
    case CRCThread::kMD5:
        MP_MD5();
        break;
    case CRCThread::kSHA1:
        MP_SHA1();
        break;
    default:
        // The owner may drop this FileCheck as it hears the verdict.
        tell(Verdict::CannotCheck);
        return;
    }
}

void FileCheck::MP_Initialize() {
    run_.reset();
    p_CheckStr.clear();
    p_F = rt::FolderItem();
    // Destroying the thread stops it: a thread that has not yet reported
    // never will.
    p_CRCThread.reset();
}

void FileCheck::MP_CRC32() {
    startThread(CRCThread::kCRC32);
}

void FileCheck::MP_MD5() {
    startThread(CRCThread::kMD5);
}

void FileCheck::MP_SHA1() {
    startThread(CRCThread::kSHA1);
}

void FileCheck::startThread(int select) {
    p_CRCThread = std::make_unique<CRCThread>();
    p_CRCThread->p_FileCheck = this;
    p_CRCThread->p_CheckSelect = select;
    p_CRCThread->Run();
}

void FileCheck::MP_InfoCheckData(const std::string& result) {
    post(rt::EqualsCI(p_CheckStr, result) ? Verdict::Match : Verdict::Mismatch);
    // Last: a handler may destroy this object.
    InfoCheckData(result);
}

void FileCheck::MP_CannotRead() {
    post(Verdict::CannotCheck);
}

void FileCheck::post(Verdict verdict) {
    if (!run_)
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, run = std::weak_ptr<const bool>(run_), verdict] {
            // An abandoned check, or a destroyed FileCheck, has let go of it.
            if (!run.expired())
                tell(verdict);
        },
        Qt::QueuedConnection);
}

void FileCheck::tell(Verdict verdict) {
    // Reported: nothing more of this check reaches the owner.
    run_.reset();
    if (Checked.Handled()) {
        Checked(verdict);
        return;
    }
    if (p_FileJointThread)
        p_FileJointThread->p_CRCCheck = verdict == Verdict::Match ? FileJointThread::kCRCMatch
                                        : verdict == Verdict::Mismatch
                                            ? FileJointThread::kCRCMismatch
                                            : FileJointThread::kCRCUnchecked;
}
