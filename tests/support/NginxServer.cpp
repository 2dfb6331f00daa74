#include "support/NginxServer.h"

#include "runtime/Shell.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace bm::test {

namespace {

// Logged for every request, before the headers; the names are the fields of
// NginxAccessEntry.
const std::pair<const char*, const char*> kFixedFields[] = {
    {"request", "$request"},           {"status", "$status"},
    {"bytes", "$body_bytes_sent"},     {"connection", "$connection"},
    {"auth", "$bm_auth_scheme"},       {"user", "$remote_user"},
    {"active", "$connections_active"}, {"reused", "$ssl_session_reused"},
    {"tls", "$ssl_protocol"},
};

const char* const kUsualHeaders[] = {
    "range",  "if-range",         "referer",         "user-agent", "cookie",       "host",
    "accept", "accept-encoding",  "accept-language", "connection", "content-type", "content-length",
    "via",    "proxy-connection",
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isHeaderName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-';
    });
}

// A literal path in the configuration: quoted, so spaces and semicolons in a
// temporary folder's name mean nothing to nginx.
std::string quotedPath(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A value that nginx expands (a header, a Location, a realm): nginx has no
// escape for "$", so a dollar sign becomes a variable that holds one.
std::string quotedValue(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '$') {
            out += "${bm_dollar}";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// nginx's default log escaping writes '"', '\\', control bytes and bytes from
// 0x7F as \xHH and nothing else, so every byte the client sent comes back.
std::string unescapeLogValue(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

NginxAccessEntry parseEntry(const std::string& line, const std::vector<std::string>& fields) {
    NginxAccessEntry e;
    e.line = line;
    const std::vector<std::string> values = split(line, '\t');
    for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
        // nginx writes "-" for a variable without a value: a header not sent.
        if (values[i] == "-")
            continue;
        const std::string& name = fields[i];
        const std::string value = unescapeLogValue(values[i]);
        if (name == "request")
            e.request = value;
        else if (name == "status")
            e.status = std::atoi(value.c_str());
        else if (name == "bytes")
            e.bytesSent = std::atoll(value.c_str());
        else if (name == "connection")
            e.connection = std::atoll(value.c_str());
        else if (name == "auth")
            e.authScheme = value;
        else if (name == "user")
            e.user = value;
        else if (name == "active")
            e.activeConnections = std::atoi(value.c_str());
        else if (name == "reused")
            e.sessionReused = value == "r";
        else if (name == "tls")
            e.tlsProtocol = value;
        else
            e.headers[name] = value;
    }
    const std::vector<std::string> parts = split(e.request, ' ');
    if (parts.size() == 3) {
        e.method = parts[0];
        e.target = parts[1];
        e.protocol = parts[2];
    }
    return e;
}

} // namespace

NginxLocation& NginxOptions::at(const std::string& path) {
    for (NginxLocation& l : locations)
        if (l.path == path)
            return l;
    NginxLocation& added = locations.emplace_back();
    added.path = path;
    return added;
}

NginxOptions& NginxOptions::redirect(const std::string& path, int status,
                                     const std::string& target) {
    NginxLocation& l = at(path);
    l.status = status;
    l.target = target;
    return *this;
}

std::string NginxOptions::redirectChain(const std::string& prefix, int hops,
                                        const std::string& target, int status) {
    for (int i = 1; i <= hops; ++i)
        redirect(prefix + "/" + std::to_string(i), status,
                 i == 1 ? target : prefix + "/" + std::to_string(i - 1));
    return prefix + "/" + std::to_string(hops);
}

NginxOptions& NginxOptions::redirectLoop(const std::string& a, const std::string& b, int status) {
    return redirect(a, status, b).redirect(b, status, a);
}

NginxOptions& NginxOptions::fixedStatus(const std::string& path, int status) {
    at(path).status = status;
    return *this;
}

NginxOptions& NginxOptions::basicAuth(const std::string& path, const std::string& user,
                                      const std::string& password) {
    NginxLocation& l = at(path);
    l.user = user;
    l.password = password;
    return *this;
}

NginxOptions& NginxOptions::slow(const std::string& path, int bytesPerSecond) {
    at(path).limitRate = bytesPerSecond;
    return *this;
}

NginxOptions& NginxOptions::header(const std::string& path, const std::string& name,
                                   const std::string& value) {
    at(path).headers.emplace_back(name, value);
    return *this;
}

bool NginxAccessEntry::has(const std::string& name) const {
    return headers.count(lower(name)) != 0;
}

std::string NginxAccessEntry::header(const std::string& name) const {
    const auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

NginxServer::NginxServer(NginxOptions options)
    : options_(std::move(options)), dir_(QDir::temp().filePath("bm-nginx-XXXXXX")) {
    for (const auto& [name, variable] : kFixedFields)
        fields_.push_back(name);
    for (const char* h : kUsualHeaders)
        fields_.push_back(h);
    for (const std::string& h : options_.loggedHeaders)
        if (isHeaderName(h) && std::find(fields_.begin(), fields_.end(), lower(h)) == fields_.end())
            fields_.push_back(lower(h));

    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    QDir().mkpath(QString::fromStdString(root()));
    QDir().mkpath(QString::fromStdString(path("tmp")));
    if (!writePasswordFiles())
        return;
    // The port is free when chosen but not reserved: on a clash nginx gives up
    // (after its own retries) and the next attempt takes another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = attempt == 0 && options_.firstPort > 0 ? options_.firstPort
                                                       : PeerProcess::freeLoopbackPort();
        QFile::remove(QString::fromStdString(path("error.log")));
        // A start that failed leaves its status socket's file behind, which
        // the next would fail to bind as taken too.
        QFile::remove(QString::fromStdString(statusSocket()));
        if (!writeFileBytes(path("nginx.conf"), config())) {
            error_ = "cannot write " + path("nginx.conf");
            return;
        }
        if (process_.start("/usr/sbin/nginx",
                           {"-p", dir_.path().toStdString() + "/", "-c", path("nginx.conf"), "-e",
                            path("error.log")},
                           path("nginx.pid"), path("nginx.out"))) {
            ok_ = true;
            error_.clear();
            return;
        }
        error_ = process_.failure() + "\n" + errorLog() + readFileBytes(path("nginx.out"));
        if (errorLog().find("Address already in use") == std::string::npos)
            return;
    }
}

NginxServer::~NginxServer() {
    process_.stop();
}

std::string NginxServer::path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

std::string NginxServer::root() const {
    return path("www");
}

std::string NginxServer::url(const std::string& p) const {
    const std::string host = options_.ipv6 ? "[::1]:" : "127.0.0.1:";
    return (tls() ? "https://" : "http://") + host + std::to_string(port_) + p;
}

bool NginxServer::writePasswordFiles() {
    for (std::size_t i = 0; i < options_.locations.size(); ++i) {
        const NginxLocation& l = options_.locations[i];
        if (l.user.empty())
            continue;
        // The password goes through stdin, never the command line.
        rt::Shell openssl;
        openssl.StandardInput = l.password + "\n";
        openssl.Execute("openssl", {"passwd", "-apr1", "-stdin"});
        const std::string hash =
            QByteArray::fromStdString(openssl.Result()).trimmed().toStdString();
        if (openssl.ExitCode() != 0 || !hash.starts_with("$apr1$")) {
            error_ = "openssl passwd failed: " + openssl.Result();
            return false;
        }
        const std::string file = path("htpasswd-" + std::to_string(i));
        if (!writeFileBytes(file, l.user + ":" + hash + "\n")) {
            error_ = "cannot write " + file;
            return false;
        }
    }
    return true;
}

std::string NginxServer::config() const {
    std::string logFormat;
    for (const auto& [name, variable] : kFixedFields)
        logFormat += std::string(logFormat.empty() ? "" : "\t") + variable;
    for (std::size_t i = std::size(kFixedFields); i < fields_.size(); ++i) {
        std::string variable = "$http_" + fields_[i];
        std::replace(variable.begin(), variable.end(), '-', '_');
        logFormat += "\t" + variable;
    }

    std::string c;
    c += "daemon off;\n";
    // One process and no workers: its pid is the whole server, and the death
    // signal set when it was started reaches all of it (workers left behind by
    // a killed master would go on serving the port).
    if (options_.workers > 0)
        c += "worker_processes " + std::to_string(options_.workers) + ";\n";
    else
        c += "master_process off;\n";
    // As root (as in CI) nginx hands its temporary folders, and any process it
    // starts, to `user`, by default nobody, who cannot enter this owner-only
    // folder.
    if (::geteuid() == 0)
        c += "user root;\n";
    c += "pid " + quotedPath(path("nginx.pid")) + ";\n";
    c += "error_log " + quotedPath(path("error.log")) + " info;\n";
    c += "events { worker_connections 256; }\n";
    c += "http {\n";
    if (QFile::exists("/etc/nginx/mime.types"))
        c += "    include /etc/nginx/mime.types;\n";
    c += "    default_type application/octet-stream;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c += std::string("    ") + temp + "_temp_path " + quotedPath(path("tmp/") + temp) + ";\n";
    c += "    geo $bm_dollar { default \"$\"; }\n";
    c += "    map $http_authorization $bm_auth_scheme { default \"\"; \"~^(\\S+)\" $1; }\n";
    c += "    log_format bm '" + logFormat + "';\n";
    c += "    access_log " + quotedPath(path("access.log")) + " bm;\n";
    c += "    server {\n";
    // With workers, each has a listening socket of its own, so that the
    // kernel spreads a client's parallel connections over them: otherwise the
    // first worker awake takes them all and, over TLS, encrypts every one of
    // them on one core.
    c += std::string("        listen ") + (options_.ipv6 ? "[::1]:" : "127.0.0.1:") +
         std::to_string(port_) + (tls() ? " ssl" : "") + (tls() && options_.http2 ? " http2" : "") +
         (options_.workers > 0 ? " reuseport" : "") + ";\n";
    c += "        root " + quotedPath(root()) + ";\n";
    if (tls()) {
        c += "        ssl_certificate " + quotedPath(options_.certPem) + ";\n";
        c += "        ssl_certificate_key " + quotedPath(options_.keyPem) + ";\n";
        c += "        ssl_protocols " + options_.tlsProtocols + ";\n";
    }
    for (std::size_t i = 0; i < options_.locations.size(); ++i) {
        const NginxLocation& l = options_.locations[i];
        const bool prefix = l.path.ends_with('/');
        c += "        location " + std::string(prefix ? "" : "= ") + quotedPath(l.path) + " {\n";
        if (prefix)
            c += "            alias " + quotedPath(root() + "/") + ";\n";
        else if (!l.file.empty())
            c += "            alias " + quotedPath(root() + "/" + l.file) + ";\n";
        if (l.limitRate > 0)
            c += "            limit_rate " + std::to_string(l.limitRate) + ";\n";
        if (!l.user.empty()) {
            c += "            auth_basic " + quotedValue(l.realm) + ";\n";
            c += "            auth_basic_user_file " +
                 quotedPath(path("htpasswd-" + std::to_string(i))) + ";\n";
        }
        for (const auto& [name, value] : l.headers)
            c += "            add_header " + quotedValue(name) + " " + quotedValue(value) + ";\n";
        if (l.status != 0)
            c += "            return " + std::to_string(l.status) +
                 (l.target.empty() ? "" : " " + quotedValue(l.target)) + ";\n";
        c += "        }\n";
    }
    c += "    }\n";
    // The count of requests nginx has not finished (and so not logged yet),
    // on a socket of its own that no test's client reaches.
    if (statusSocket().size() < sizeof(sockaddr_un::sun_path)) {
        c += "    server {\n";
        c += "        listen " + quotedPath("unix:" + statusSocket()) + ";\n";
        c += "        access_log off;\n";
        c += "        location = /status { stub_status; }\n";
        c += "    }\n";
    }
    c += "}\n";
    return c;
}

std::string NginxServer::statusSocket() const {
    return path("status.sock");
}

long NginxServer::finishedRequests() const {
    const std::string where = statusSocket();
    sockaddr_un address{};
    if (where.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    std::string answer;
    const std::string ask = "GET /status HTTP/1.0\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        ++statusAsked_;
        char buffer[1024];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // "server accepts handled requests\n A H R \nReading: r Writing: w
    // Waiting: k": R counts every request begun, these asks among them (the
    // one asking now among those written).
    long accepted = 0;
    long handled = 0;
    long requests = 0;
    int reading = 0;
    int writing = 0;
    const std::size_t counts = answer.find("requests");
    const std::size_t states = answer.find("Reading:");
    if (counts == std::string::npos || states == std::string::npos ||
        std::sscanf(answer.c_str() + counts + 8, "%ld %ld %ld", &accepted, &handled, &requests) !=
            3 ||
        std::sscanf(answer.c_str() + states, "Reading: %d Writing: %d", &reading, &writing) != 2)
        return -1;
    return requests - statusAsked_ - (reading + writing - 1);
}

std::size_t NginxServer::loggedLines() const {
    const std::string log = readFileBytes(path("access.log"));
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

void NginxServer::waitUntilLogged() const {
    // A client may have all of an answer before nginx has logged its
    // request: the line is written when nginx next runs. Every request it
    // has finished is waited for (those it still answers are not); the
    // limit only bounds a count that something unforeseen throws off.
    spinUntil(
        [&] {
            const long finished = finishedRequests();
            return finished < 0 || static_cast<long>(loggedLines()) >= finished - finishedAtClear_;
        },
        3000);
}

std::vector<NginxAccessEntry> NginxServer::accessLog() const {
    waitUntilLogged();
    std::vector<NginxAccessEntry> entries;
    for (const std::string& line : split(readFileBytes(path("access.log")), '\n'))
        if (!line.empty())
            entries.push_back(parseEntry(line, fields_));
    return entries;
}

bool NginxServer::waitForAccessLogLines(std::size_t n, int limitMs) const {
    return spinUntil([&] { return loggedLines() >= n; }, limitMs);
}

void NginxServer::clearAccessLog() {
    // An earlier test's last line lands before the cut, not after it.
    waitUntilLogged();
    finishedAtClear_ = std::max(0L, finishedRequests());
    // nginx appends (O_APPEND), so its next line lands at the new end.
    QFile::resize(QString::fromStdString(path("access.log")), 0);
}

std::string NginxServer::errorLog() const {
    return readFileBytes(path("error.log"));
}

} // namespace bm::test
