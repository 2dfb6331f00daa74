/*
 * Turns error codes and HTTP statuses into short texts, and statuses into error codes, through
 * fixed tables and a switch. FailureReason builds on StatusReason, and ForProxyRefusal on
 * ForStatus. The functions keep no changing state, so they can be called in any order.
 */
#include "net/DownloadErrors.h"

#include <array>

namespace DownloadErrors {

std::string Meaning(int code) {
    // Indexed by the code itself, so the entries must keep the enum's order. A missing one would
    // leave a null pointer at the end, which std::string cannot be built from.
    static const std::array<const char*, kLastCode + 1> kMeanings = {
        "206 answer without Content-Length",
        "not raised",
        "unusable URL or redirect target",
        "download folder missing or not writable",
        "download file cannot be created or written",
        "not an HTTP answer, or an unhandled status",
        "file of the same name exists, or 416",
        "status 400",
        "status 403",
        "status 404",
        "proxy host or port missing",
        "time-out",
        "refused by the size limit",
        "redirect while redirects are refused",
        "Basic authorisation failed",
        "checksum mismatch",
        "too many redirects or starts",
        "socket error",
    };
    // Checked before the cast below, which would turn -1 into a huge index.
    if (code < kFirstCode || code > kLastCode)
        return {};
    return kMeanings[static_cast<std::size_t>(code)];
}

std::string StatusReason(int status) {
    static const std::array<const char*, 18> k4xx = {
        "Bad Request",
        "Unauthorized",
        "Payment Required",
        "Forbidden",
        "Not Found",
        "Method Not Allowed",
        "Not Acceptable",
        "Proxy Authentication Required",
        "Request Timeout",
        "Conflict",
        "Gone",
        "Length Required",
        "Precondition Failed",
        "Request Entity Too Large",
        "Request-URI Too Long",
        "Unsupported Media Type",
        "Requested Range Not Satisfiable",
        "Expectation Failed",
    };
    static const std::array<const char*, 6> k5xx = {
        "Internal Server Error", "Not Implemented", "Bad Gateway",
        "Service Unavailable",   "Gateway Timeout", "HTTP Version Not Supported",
    };
    // 416 gives index 16, "Requested Range Not Satisfiable"; 418 would index past the 18 entries.
    if (status >= 400 && status <= 417)
        return std::to_string(status) + " " + k4xx[static_cast<std::size_t>(status - 400)];
    if (status >= 500 && status <= 505)
        return std::to_string(status) + " " + k5xx[static_cast<std::size_t>(status - 500)];
    return {};
}

std::string FailureReason(int code, int status) {
    // A status outranks the code: code 5 with status 429 gives "429", not the text below.
    if (status != 0) {
        const std::string reason = StatusReason(status);
        return reason.empty() ? std::to_string(status) : reason;
    }
    return code == BadStatus ? "ヘッダ Error" : "";
}

Code ForStatus(int status) {
    switch (status) {
    case 400:
        return Status400;
    case 403:
        return Status403;
    case 404:
        return Status404;
    case 416:
        return SameNameOrRange;
    default:
        return BadStatus;
    }
}

Code ForProxyRefusal(int status) {
    // For 416 ForStatus would give 6, here it is 5; 403 stays 8 either way.
    return status == 416 ? BadStatus : ForStatus(status);
}

} // namespace DownloadErrors
