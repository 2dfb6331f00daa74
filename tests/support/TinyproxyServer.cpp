#include "support/TinyproxyServer.h"

#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>

namespace bm::test {

namespace {

// How tinyproxy logs each request line it reads.
constexpr std::string_view kRequestMark = "]: Request (file descriptor ";

} // namespace

TinyproxyServer::TinyproxyServer(TinyproxyOptions options)
    : options_(std::move(options)), dir_(QDir::temp().filePath("bm-tinyproxy-XXXXXX")) {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    // The port is free when chosen but not reserved: on a clash tinyproxy
    // exits and the next attempt takes another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = PeerProcess::freeLoopbackPort();
        QFile::remove(QString::fromStdString(path("tinyproxy.out")));
        // tinyproxy appends to a log that exists but writes a new one at its
        // own offset, which clearLog() would turn into a run of NUL bytes.
        if (!writeFileBytes(path("tinyproxy.log"), {})) {
            error_ = "cannot write " + path("tinyproxy.log");
            return;
        }
        if (!writeFileBytes(path("tinyproxy.conf"), config())) {
            error_ = "cannot write " + path("tinyproxy.conf");
            return;
        }
        if (process_.start("/usr/bin/tinyproxy", {"-d", "-c", path("tinyproxy.conf")},
                           path("tinyproxy.pid"), path("tinyproxy.out"))) {
            ok_ = true;
            error_.clear();
            return;
        }
        const std::string output = readFileBytes(path("tinyproxy.out"));
        error_ = process_.failure() + "\n" + output + log();
        if (output.find("listening sockets") == std::string::npos)
            return;
    }
}

TinyproxyServer::~TinyproxyServer() {
    process_.stop();
}

std::string TinyproxyServer::path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string TinyproxyServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TinyproxyServer::config() const {
    std::string c;
    c += "Port " + std::to_string(port_) + "\n";
    c += "Listen 127.0.0.1\n";
    c += "Allow 127.0.0.1\n";
    c += "Timeout 60\n";
    c += "MaxClients 64\n";
    // Info level logs each request line and each refused CONNECT.
    c += "LogFile \"" + path("tinyproxy.log") + "\"\n";
    c += "LogLevel Info\n";
    c += "PidFile \"" + path("tinyproxy.pid") + "\"\n";
    // Otherwise the Via header names the machine.
    c += "ViaProxyName \"tinyproxy\"\n";
    c += "ConnectPort 443\n";
    for (int p : options_.connectPorts)
        c += "ConnectPort " + std::to_string(p) + "\n";
    if (!options_.basicAuthUser.empty())
        c += "BasicAuth " + options_.basicAuthUser + " " + options_.basicAuthPassword + "\n";
    return c;
}

std::string TinyproxyServer::log() const {
    return readFileBytes(path("tinyproxy.log"));
}

std::vector<std::string> TinyproxyServer::requests() const {
    std::vector<std::string> lines;
    const std::string text = log();
    for (std::size_t at = text.find(kRequestMark); at != std::string::npos;
         at = text.find(kRequestMark, at + 1)) {
        const std::size_t start = text.find("): ", at);
        const std::size_t end = text.find('\n', at);
        if (start == std::string::npos || end == std::string::npos || start > end)
            continue;
        lines.push_back(text.substr(start + 3, end - start - 3));
    }
    return lines;
}

bool TinyproxyServer::waitForRequests(std::size_t n, int limitMs) const {
    return spinUntil([&] { return requests().size() >= n; }, limitMs);
}

void TinyproxyServer::clearLog() {
    // tinyproxy appends, so its next line lands at the new end.
    QFile::resize(QString::fromStdString(path("tinyproxy.log")), 0);
}

} // namespace bm::test
