#pragma once
#include <string>

namespace rt {
class SSLSocket;
}

// Why a server's certificate was refused, as every client that makes TLS
// connections reports it (the download, probe and segment sockets, the page
// and cookie clients, the curl engine): one line in the error log, "TLS
// Certificate Error - " with the URL and the reasons, and the reasons for
// the status text the window shows for the item. The failure keeps its
// error code (a socket error) and its history text.
namespace CertificateRefusal {

// When the socket's last connection refused its peer's certificate: the
// reasons ("The certificate has expired."), logged for `url` the first time
// they are asked for; "" and no line otherwise.
std::string Report(rt::SSLSocket& socket, const std::string& url);

// The cause an engine gives with its DownloadError for a failure with
// `code` caused by an answer of `status`: for a socket error whose
// connection refused the certificate, the reasons (reported as above),
// else DownloadErrors::FailureReason(code, status).
std::string FailureReason(rt::SSLSocket& socket, const std::string& url, int code, int status);

// curl's refusal, told by its exit status (60: the certificate did not
// check out; 51: it names another host, in older curl; 35: the handshake
// failed, a certificate among the causes) and in its own words, the line
// "curl: (60) …" of its output: logs them for `url` and returns them; "" and
// no line for any other status.
std::string ReportCurl(int exitCode, const std::string& output, const std::string& url);

// curl's words for its failure in its output: the text after "curl: (N) "
// on the last line that begins so; "" when there is none.
std::string CurlMessage(int exitCode, const std::string& output);

// The text a window shows for a failure shown as `text` whose certificate
// was refused for `reasons` ("Socket Error - The certificate has
// expired."); `text` alone without reasons.
std::string StatusText(const std::string& text, const std::string& reasons);

} // namespace CertificateRefusal
