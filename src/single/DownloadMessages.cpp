/*
 * Turns download error codes into the window's Japanese texts and assembles status, log and
 * history lines. Message is the lookup that StatusText builds on; the line builders take a
 * finished message and join it on unchanged, so the caller looks the text up first. No state is
 * kept between calls.
 */
#include "single/DownloadMessages.h"

#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"

namespace DownloadMessages {

std::string Message(int code, const std::string& reason) {
    switch (code) {
    case 0:
        return "Content-Length不明";
    case 2:
        return "URL異常";
    case 3:
        return "ダウンロードフォルダ不明";
    case 4:
        return "ダウンロードファイル不明";
    case 6:
        return "同一ファイル存在";
    case 10:
        return "プロキシ不正";
    case 11:
        return "タイムアウト";
    case 12:
        return "サイズ制限で制限されました";
    case 13:
        return "リダイレクト制限で制限されました";
    case 14:
        return "BASIC認証エラー";
    case 15:
        return "CRC/MD5不一致";
    case 16:
        return "リダイレクト数制限";
    case 17:
        return "Socket Error";
    // The reason is used only here; a code with its own text drops it.
    default:
        return reason;
    }
}

std::string StatusText(int code, const std::string& reason) {
    // Message would discard the reason of a code that has its own text, so it is handed to
    // CertificateRefusal separately.
    if (code == DownloadErrors::SocketError)
        return CertificateRefusal::StatusText(Message(code, ""), reason);
    return Message(code, reason);
}

bool Retried(int code) {
    return code == DownloadErrors::Status403 || code == DownloadErrors::Status404 ||
           code == DownloadErrors::TimeOut;
}

// For example, "Socket Error" with count 2 and limit 5 gives "Socket Error /リトライ2/5".
std::string RetryText(const std::string& message, int count, int limit) {
    return message + " /リトライ" + std::to_string(count) + "/" + std::to_string(limit);
}

std::string ErrorLogLine(const std::string& url, const std::string& message) {
    return "Download Error - " + url + "    " + message;
}

std::string SegmentErrorLogLine(int segment, const std::string& url, const std::string& message) {
    return "Download Error - Segment(" + std::to_string(segment) + ")    " + url + "    " + message;
}

std::string HistoryResult(const std::string& message) {
    return "Error " + message;
}

// A count of zero or below reads as full success; 3 gives "ダウンロード終了（エラー 3件）".
std::string EndOfQueue(int failedItems) {
    if (failedItems <= 0)
        return "ダウンロード完了";
    return "ダウンロード終了（エラー " + std::to_string(failedItems) + "件）";
}

} // namespace DownloadMessages
