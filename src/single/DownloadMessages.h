#pragma once
#include <string>

// The single-download window's texts for the download error codes 0 to 17
// and the status, error-log and history lines built from them.
namespace DownloadMessages {
// The message of a code; the codes without one of their own (5, 7, 8, 9 and
// any unknown number) take the reason text of the event.
std::string Message(int code, const std::string& reason);
// The status line's text of a failure: its message, and for a socket error
// whose certificate was refused (the engine's reason then names why) the
// reasons too.
std::string StatusText(int code, const std::string& reason);
// Codes that are retried after the retry interval: 403, 404 and time-out.
bool Retried(int code);
// message + " /リトライ" + count + "/" + limit.
std::string RetryText(const std::string& message, int count, int limit);
// "Download Error - " + url + four spaces + message.
std::string ErrorLogLine(const std::string& url, const std::string& message);
// "Download Error - Segment(" + i + ")    " + url + four spaces + message.
std::string SegmentErrorLogLine(int segment, const std::string& url, const std::string& message);
// The history result of a failure: "Error " + message.
std::string HistoryResult(const std::string& message);
// The status when the queue has ended: "ダウンロード完了" when every item of
// the run completed, else "ダウンロード終了（エラー n件）" with the number
// of items that failed.
std::string EndOfQueue(int failedItems);
} // namespace DownloadMessages
