#pragma once
#include <string>

// The download error codes 0 to 17: one numbering for every transfer engine
// (the single-stream socket, the segment socket, the probe, the curl
// downloader and the page clients), reported through each engine's
// DownloadError event as a plain int. The texts a window shows for a code are
// the window's own (they differ between windows and engines); what is fixed
// here is what each code means and the reason text of an HTTP status.
namespace DownloadErrors {

enum Code : int {
    // A 206 answer without Content-Length.
    NoPartialLength = 0,
    // Never raised; the windows keep a text for it.
    NotRaised = 1,
    // Nothing behind the host, no "://", or an unusable redirect target.
    BadURL = 2,
    // The download folder is missing or not writable.
    FolderUnusable = 3,
    // The file cannot be created, opened or written.
    FileUnusable = 4,
    // The answer is not HTTP, or its status has no code of its own.
    BadStatus = 5,
    // A file of the same name exists and the policy refuses it, or status 416.
    SameNameOrRange = 6,
    Status400 = 7,
    Status403 = 8,
    Status404 = 9,
    // Only one of the proxy's host and port is given.
    ProxyHalfGiven = 10,
    // No connection, or no data, within the time-out.
    TimeOut = 11,
    // The announced size is not above the item's lower size limit.
    SizeRestricted = 12,
    // A redirect while redirects are refused.
    RedirectRefused = 13,
    // A 401 with no password to offer, or a second 401.
    AuthorizationFailed = 14,
    // The finished file's checksum differs from the expected one.
    ChecksumMismatch = 15,
    // Too many redirects, or too many starts of one transfer.
    TooManyRedirects = 16,
    // The connection failed or ended early, other than by the server's close
    // after a complete answer.
    SocketError = 17,
};

inline constexpr int kFirstCode = NoPartialLength;
inline constexpr int kLastCode = SocketError;

// The code an answer's status ends a download with: 400, 403 and 404 have
// their own, 416 (a range the file does not have) is SameNameOrRange, any
// other status BadStatus. A proxy refusing a tunnel answers with the same
// codes, except that its 416 is no statement about the file (BadStatus).
Code ForStatus(int status);
Code ForProxyRefusal(int status);

// A short English description of the code, for logs and test messages; ""
// for a number outside 0 to 17.
std::string Meaning(int code);

// The status number, a space and its reason phrase for 400 to 417 and 500 to
// 505 ("404 Not Found", "414 Request-URI Too Long"); "" for any other status,
// 0 included.
std::string StatusReason(int status);

// The reason argument of an engine's DownloadError for a failure with `code`
// caused by an answer of `status` (0 for none), so that every ending names its
// cause: the status's reason text; for a status that has none, its number
// alone ("429"); for an answer whose head cannot be used at all (code 5
// without a status: no HTTP answer, a body whose length cannot be known),
// "ヘッダ Error"; otherwise "" (the code has a text of its own).
std::string FailureReason(int code, int status);

} // namespace DownloadErrors
