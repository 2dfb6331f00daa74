/*
 * Turns a refused certificate into a log line and a reason text, from the socket's own report or
 * from curl's output. Both ways end in the same log function, so the lines look alike.
 */
#include "net/CertificateRefusal.h"

#include "common/LogModule.h"
#include "net/DownloadErrors.h"
#include "runtime/SSLSocket.h"

namespace CertificateRefusal {

namespace {

void log(const std::string& url, const std::string& reasons) {
    LogModule::MG_ErrorLogPrint("TLS Certificate Error - " + url + "    " + reasons);
}

} // namespace

// Only the log line is limited to once; the reasons are returned on each call.
std::string Report(rt::SSLSocket& socket, const std::string& url) {
    if (socket.TakeRefusalReport())
        log(url, socket.PeerRefusal());
    return socket.PeerRefusal();
}

std::string FailureReason(rt::SSLSocket& socket, const std::string& url, int code, int status) {
    // A socket error without a refusal falls through to the general reason.
    if (code == DownloadErrors::SocketError) {
        std::string reasons = Report(socket, url);
        if (!reasons.empty())
            return reasons;
    }
    return DownloadErrors::FailureReason(code, status);
}

std::string CurlMessage(int exitCode, const std::string& output) {
    const std::string mark = "curl: (" + std::to_string(exitCode) + ") ";
    // Searches backwards, so the last message wins. A match at 0 starts a line by itself, and
    // testing `at > 0` first keeps both output[at - 1] and the next search from at - 1 in range.
    std::size_t at = output.rfind(mark);
    // Only at the start of a line (the progress meter ends its lines with a
    // carriage return).
    while (at != std::string::npos && at > 0 && output[at - 1] != '\n' && output[at - 1] != '\r')
        at = output.rfind(mark, at - 1);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + mark.size();
    const std::size_t end = output.find_first_of("\r\n", from);
    return output.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string ReportCurl(int exitCode, const std::string& output, const std::string& url) {
    if (exitCode != 60 && exitCode != 51 && exitCode != 35)
        return {};
    std::string reasons = CurlMessage(exitCode, output);
    // Keeps the result from being empty for these three codes, since callers read "" as no
    // refusal.
    if (reasons.empty())
        reasons = "curl exit status " + std::to_string(exitCode);
    log(url, reasons);
    return reasons;
}

std::string StatusText(const std::string& text, const std::string& reasons) {
    return reasons.empty() ? text : text + " - " + reasons;
}

} // namespace CertificateRefusal
