#pragma once
#include "support/PeerProcess.h"

#include <QtCore/QTemporaryDir>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bm::test {

// One location of the served site.
struct NginxLocation {
    // A prefix ending in "/" ("/slow/") serves every file of the root folder
    // under that prefix: /slow/a.bin is root()/a.bin. Any other path is matched
    // exactly and serves root()/<path>, or `file` when set.
    std::string path;
    std::string file;
    // Answer with this status instead of a file; for 301/302/303/307/308 with
    // `target` as Location (a path is made absolute by nginx).
    int status = 0;
    std::string target;
    // Bytes per second per connection; 0 unlimited.
    int limitRate = 0;
    // Basic authorisation when `user` is set.
    std::string user;
    std::string password;
    std::string realm = "Brackenmoore test";
    // Added to the 2xx and 3xx answers, as they stand (bytes, no escapes).
    std::vector<std::pair<std::string, std::string>> headers;
};

// What the server does: a struct of options, turned into nginx.conf.
struct NginxOptions {
    // TLS with these PEM files when both are set (TestCertificates makes them).
    std::string certPem;
    std::string keyPem;
    // The TLS versions offered, as nginx's ssl_protocols names them.
    std::string tlsProtocols = "TLSv1.2 TLSv1.3";
    // HTTP/2 next to HTTP/1.1, offered by ALPN; TLS only.
    bool http2 = false;
    // Listen on ::1 in place of 127.0.0.1 (url() then names "[::1]").
    bool ipv6 = false;
    // Worker processes behind a master, as a server is run, so that TLS
    // connections are encrypted on several cores; 0 is one process that
    // serves alone (the tests' server: the death signal reaches all of it).
    int workers = 0;
    // The port the first start tries (0: a free one), as a test's clash
    // with a port another took meanwhile.
    int firstPort = 0;
    std::vector<NginxLocation> locations;
    // Request headers logged besides the usual ones (see NginxAccessEntry).
    std::vector<std::string> loggedHeaders;

    // The location with this path, added when there is none, so that options
    // on one path combine (a slow location behind Basic authorisation).
    NginxLocation& at(const std::string& path);

    NginxOptions& redirect(const std::string& path, int status, const std::string& target);
    // prefix/<hops> → prefix/<hops-1> → … → prefix/1 → target: `hops` redirects
    // from the path returned.
    std::string redirectChain(const std::string& prefix, int hops, const std::string& target,
                              int status = 302);
    // a → b → a → …
    NginxOptions& redirectLoop(const std::string& a, const std::string& b, int status = 302);
    NginxOptions& fixedStatus(const std::string& path, int status);
    NginxOptions& basicAuth(const std::string& path, const std::string& user,
                            const std::string& password);
    NginxOptions& slow(const std::string& path, int bytesPerSecond);
    NginxOptions& header(const std::string& path, const std::string& name,
                         const std::string& value);
    NginxOptions& contentDisposition(const std::string& path, const std::string& value) {
        return header(path, "Content-Disposition", value);
    }
};

// One line of the access log: what a client sent and what nginx answered.
struct NginxAccessEntry {
    std::string line;
    // The request line as received ("GET /a.bin HTTP/1.1"; over HTTP/2
    // "GET /a.bin HTTP/2.0") and its three parts.
    std::string request;
    std::string method;
    std::string target;
    std::string protocol;
    int status = 0;
    long long bytesSent = 0;
    // nginx's serial number of the connection, to tell reused connections.
    long long connection = 0;
    // The Authorization header's scheme ("Basic") when one was sent, and the
    // user name of Basic credentials; the credentials are never logged.
    std::string authScheme;
    std::string user;
    // The connections open when the request ended, this one included; the
    // most over a run's entries is the most that were open at once.
    int activeConnections = 0;
    // Over TLS: whether the connection's handshake resumed a session, and
    // the protocol ("TLSv1.3").
    bool sessionReused = false;
    std::string tlsProtocol;
    // Request headers by lower-case name, only those sent: range, if-range,
    // referer, user-agent, cookie, host, accept, accept-encoding,
    // accept-language, connection, content-type, content-length, via,
    // proxy-connection, and the options' loggedHeaders.
    std::map<std::string, std::string> headers;

    bool has(const std::string& name) const;
    // The header's value; empty when it was not sent.
    std::string header(const std::string& name) const;
};

// nginx (/usr/sbin/nginx) on 127.0.0.1 (or ::1) and a port the system chose, serving
// root(), a folder the test fills, with its configuration, pid, logs and
// temporary folders in a temporary folder of its own. Started by the
// constructor, stopped by the destructor. Start it once per test suite.
class NginxServer {
public:
    explicit NginxServer(NginxOptions options = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Whether it runs; error() says why not, with nginx's own messages.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    qint64 pid() const { return process_.pid(); }
    bool tls() const { return !options_.certPem.empty(); }

    std::string root() const;
    // "http://127.0.0.1:<port>" ("http://[::1]:<port>"; https with TLS)
    // followed by `path`.
    std::string url(const std::string& path = "/") const;

    // The entries of the requests made so far, once nginx has logged the
    // ones it has answered.
    std::vector<NginxAccessEntry> accessLog() const;
    // Runs the event loop until the access log holds at least n entries.
    bool waitForAccessLogLines(std::size_t n, int limitMs = 10000) const;
    // Empties the access log, so that a test case sees only its own requests.
    void clearAccessLog();
    std::string errorLog() const;

private:
    std::string path(const std::string& name) const;
    std::string config() const;
    std::string statusSocket() const;
    // Requests nginx has finished (and so logs), -1 when it cannot tell.
    long finishedRequests() const;
    std::size_t loggedLines() const;
    void waitUntilLogged() const;
    bool writePasswordFiles();

    NginxOptions options_;
    QTemporaryDir dir_;
    PeerProcess process_;
    std::vector<std::string> fields_;
    std::string error_;
    int port_ = 0;
    bool ok_ = false;
    mutable long statusAsked_ = 0;
    long finishedAtClear_ = 0;
};

} // namespace bm::test
