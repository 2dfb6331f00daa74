#pragma once
#include "net/EngineHooks.h"
#include "runtime/Event.h"
#include "runtime/FolderItem.h"

#include <memory>
#include <string>

class CRCThread;
class FileJointThread;

// The check of a finished file against the checksum its item expects. The
// byte length of the expected text names the kind: 8 CRC-32, 32 MD5, 40 SHA-1,
// each compared as hexadecimal digits without regard to letter case; the
// checksum is computed by a CRCThread that reads the file in chunks and
// yields between them.
//
// Every check that is started reports exactly once, unless it is abandoned
// first:
//   - Match or Mismatch once the checksum is computed (an expected text of the
//     right length that is no hexadecimal number is a mismatch);
//   - CannotCheck when the expected text has any other length (a 16-bit CRC
//     of 4 digits and a checksum followed by a blank included), within
//     MP_CheckStart; or when the file cannot be opened or read ("CRCThread
//     Error" goes to the error log). An owner never deletes a file on it.
// A computed result reaches the owner from the event loop, on the main
// stack, never from inside the hashing thread, so the owner may drop the
// FileCheck (or start another check) while it handles the result.
//
// A check is abandoned by MP_Initialize, by a new MP_CheckStart and by
// destroying the FileCheck: its thread is stopped and its result reaches
// nobody, however far it had got.
//
// Owners: the transfer engines reach it through EngineHooks (see
// InstallEngineHooks) and hear the result through Checked; the segment joiner
// sets p_FileJointThread and polls its p_CRCCheck, which becomes 1 for a
// match, 2 for a mismatch and 3 when the file could not be checked. When
// Checked has a handler, the joiner is not told.
class FileCheck {
public:
    using Verdict = EngineHooks::ChecksumVerdict;

    FileCheck();
    ~FileCheck();
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    // The file under check and the expected text as the owner gave it; both
    // stay until MP_Initialize.
    rt::FolderItem p_F;
    std::string p_CheckStr;
    FileJointThread* p_FileJointThread = nullptr;

    // Abandons the check before, then starts this one. Returns at once; a
    // text of a length that cannot be checked is reported before it returns.
    void MP_CheckStart(const rt::FolderItem& file, const std::string& expected);
    // Abandons the check (see above) and empties p_F and p_CheckStr. The
    // owner reference stays.
    void MP_Initialize();
    // The hashing thread's report of the computed text.
    void MP_InfoCheckData(const std::string& result);

    // Raised with the computed text on the hashing thread, before the owner
    // is told.
    rt::Event<void(const std::string&)> InfoCheckData;
    // The result, for an owner that handles it.
    rt::Event<void(Verdict)> Checked;

    // The kind of checksum an expected text names: CRCThread::kCRC32, kMD5 or
    // kSHA1, or 0 when its length names none.
    static int KindOf(const std::string& expected);

protected:
    void MP_CRC32();
    void MP_MD5();
    void MP_SHA1();

    std::unique_ptr<CRCThread> p_CRCThread;

private:
    friend class CRCThread;
    // The hashing thread could not read the file.
    void MP_CannotRead();
    void startThread(int select);
    // Hands the verdict to the owner from the event loop, unless the check
    // is abandoned by then.
    void post(Verdict verdict);
    void tell(Verdict verdict);

    // One per check; a queued report of an abandoned check finds it gone.
    std::shared_ptr<const bool> run_;
};
