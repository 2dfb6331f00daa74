#pragma once
#include "runtime/FolderItem.h"
#include "runtime/Thread.h"

#include <cstdint>
#include <optional>
#include <string>

class FileCheck;

// The hashing thread of a FileCheck: reads the file that p_FileCheck->p_F
// names when the thread starts, in chunks of kChunkBytes with a yield after
// each (memory stays flat whatever the file's size), and reports the checksum
// as upper-case hexadecimal digits through p_FileCheck->MP_InfoCheckData, or
// that the file could not be read. The FileCheck owns the thread and stops it
// when the check is abandoned.
class CRCThread : public rt::Thread {
public:
    enum { kCRC32 = 1, kMD5 = 2, kSHA1 = 3 };
    static constexpr std::int64_t kChunkBytes = 10240;

    CRCThread() = default;
    ~CRCThread() override;

    FileCheck* p_FileCheck = nullptr;
    // kCRC32, kMD5 or kSHA1.
    int p_CheckSelect = 0;

    // The checksum of `file` as the thread reports it: CRC-32 as exactly 8
    // digits (leading zeros kept), MD5 as 32, SHA-1 as 40; nullopt when the
    // file cannot be opened or read to its end, or `select` names no kind.
    // Yields after every chunk when run on a cooperative thread.
    static std::optional<std::string> Checksum(const rt::FolderItem& file, int select);

protected:
    void Execute() override { Event_Run(); }
    void Event_Run();
    // "0" in front of a one-byte text.
    static std::string MP_zeroset(const std::string& s);
};
