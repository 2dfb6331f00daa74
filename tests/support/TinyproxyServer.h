#pragma once
#include "support/PeerProcess.h"

#include <QtCore/QTemporaryDir>
#include <string>
#include <vector>

namespace bm::test {

struct TinyproxyOptions {
    // Ports a CONNECT may reach besides 443 (the test's TLS servers).
    // tinyproxy refuses a CONNECT to any other port with 403; with no
    // ConnectPort line at all it would allow every port.
    std::vector<int> connectPorts;
    // Not empty: every request must carry these in a Basic
    // Proxy-Authorization line, or tinyproxy answers 407.
    std::string basicAuthUser{};
    std::string basicAuthPassword{};
};

// tinyproxy (/usr/bin/tinyproxy) on 127.0.0.1 and a port the system chose,
// answering only 127.0.0.1, with its configuration, pid and log in a temporary
// folder of its own. Started by the constructor, stopped by the destructor.
// It adds "Via: 1.1 tinyproxy (tinyproxy/<version>)" to requests it forwards.
class TinyproxyServer {
public:
    explicit TinyproxyServer(TinyproxyOptions options = {});
    ~TinyproxyServer();
    TinyproxyServer(const TinyproxyServer&) = delete;
    TinyproxyServer& operator=(const TinyproxyServer&) = delete;

    // Whether it runs; error() says why not, with tinyproxy's own messages.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    qint64 pid() const { return process_.pid(); }
    // "http://127.0.0.1:<port>", as a client's proxy setting.
    std::string url() const;

    // The whole log.
    std::string log() const;
    // The request lines it received, in order: "GET http://127.0.0.1:8080/a
    // HTTP/1.1", "CONNECT 127.0.0.1:8443 HTTP/1.1".
    std::vector<std::string> requests() const;
    // Runs the event loop until at least n request lines are logged.
    bool waitForRequests(std::size_t n, int limitMs = 10000) const;
    // Empties the log, so that a test case sees only its own requests.
    void clearLog();

private:
    std::string path(const std::string& name) const;
    std::string config() const;

    TinyproxyOptions options_;
    QTemporaryDir dir_;
    PeerProcess process_;
    std::string error_;
    int port_ = 0;
    bool ok_ = false;
};

} // namespace bm::test
