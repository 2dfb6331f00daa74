/*
 * Computes a file's checksum chunk by chunk and hands the text to the FileCheck that wants it.
 * Event_Run takes the file and the kind from its fields, Checksum does the reading, and a missing
 * result becomes a log line and a cannot-read report.
 */
#include "transfer/CRCThread.h"

#include "common/LogModule.h"
#include "runtime/Text.h"
#include "transfer/FileCheck.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QCryptographicHash>
#include <cstdio>
#include <zlib.h>

CRCThread::~CRCThread() {
    Kill();
}

// Keeps two digits for each digest byte: 10 comes from Hex as "A" and leaves as "0A".
std::string CRCThread::MP_zeroset(const std::string& s) {
    return s.size() == 1 ? "0" + s : s;
}

std::optional<std::string> CRCThread::Checksum(const rt::FolderItem& file, int select) {
    if (select != kCRC32 && select != kMD5 && select != kSHA1)
        return std::nullopt;
    const auto stream = file.OpenAsBinaryFile(false);
    if (!stream)
        return std::nullopt;
    uLong crc = crc32(0L, Z_NULL, 0);
    QCryptographicHash digest(select == kSHA1 ? QCryptographicHash::Sha1 : QCryptographicHash::Md5);
    // An empty file skips the loop and still gets a checksum, "00000000" for CRC-32.
    while (!stream->EndOfFile()) {
        const std::string chunk = stream->Read(kChunkBytes);
        // Short of the end and nothing read: a read error, not the end.
        if (chunk.empty())
            return std::nullopt;
        if (select == kCRC32)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()),
                        static_cast<uInt>(chunk.size()));
        else
            digest.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size())));
        rt::yieldToLoop();
    }
    if (select == kCRC32) {
        char text[9];
        // uLong may be wider than 32 bits, hence the mask. A value of 0x1A2B gives "00001A2B", and
        // the ninth char of the buffer holds the terminator.
        std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
        return std::string(text);
    }
    std::string text;
    for (const char byte : digest.result())
        text += MP_zeroset(rt::Hex(static_cast<unsigned char>(byte)));
    return text;
}

void CRCThread::Event_Run() {
    FileCheck* const check = p_FileCheck;
    if (!check)
        return;
    const std::optional<std::string> text = Checksum(check->p_F, p_CheckSelect);
    // The report is the body's last act: a handler of the FileCheck's
    // InfoCheckData may drop the check, and this thread with it.
    if (text) {
        check->MP_InfoCheckData(*text);
    } else {
        LogModule::MG_ErrorLogPrint("CRCThread Error");
        check->MP_CannotRead();
    }
}
