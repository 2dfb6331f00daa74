/*
 * Serves one in-memory file over FTP on loopback, driven wholly by Qt signals on the thread that
 * owns the object. Each control connection gets a Session, and its complete lines go to command(),
 * which answers at once or, for a retrieval, waits until both RETR and the data connection have
 * arrived. sendData() then writes the bytes and either closes with a final reply or parks the pair
 * of sockets until release().
 */
#include "support/FtpServer.h"

#include <QtNetwork/QHostAddress>

#include <algorithm>

namespace bm::test {

struct FtpServer::Session {
    QTcpSocket* control = nullptr;
    QTcpServer* passive = nullptr;
    QTcpSocket* data = nullptr;
    // Bytes received that do not yet end in CRLF; a command may arrive in pieces, or several in
    // one read.
    std::string pending;
    long long rest = 0;
    // RETR came and its bytes are still owed; the data connection may open before or after RETR,
    // and whichever comes second calls sendData().
    bool retrieving = false;
};

FtpServer::FtpServer(std::string body, long long cutAfter, bool eachRetrieval)
    : body_(std::move(body)), cutAfter_(cutAfter), eachRetrieval_(eachRetrieval) {
    control_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&control_, &QTcpServer::newConnection, this, [this] { accept(); });
}

FtpServer::~FtpServer() = default;

void FtpServer::accept() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* c = control_.nextPendingConnection()) {
        auto s = std::make_shared<Session>();
        s->control = c;
        c->setParent(this);
        c->write("220 ready\r\n");
        QObject::connect(c, &QTcpSocket::readyRead, this, [this, s] {
            s->pending += s->control->readAll().toStdString();
            for (std::size_t end; (end = s->pending.find("\r\n")) != std::string::npos;) {
                const std::string line = s->pending.substr(0, end);
                s->pending.erase(0, end + 2);
                command(*s, line);
            }
        });
        QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    }
}

void FtpServer::command(Session& s, const std::string& line) {
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg =
        line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
    auto reply = [&](const std::string& text) {
        s.control->write((text + "\r\n").c_str());
    };
    if (verb == "USER") {
        reply("331 password please");
    } else if (verb == "PASS") {
        reply(password_.empty() || arg == password_ ? "230 logged in" : "530 login incorrect");
    } else if ((verb == "SIZE" || verb == "MDTM" || verb == "RETR" || verb == "CWD") &&
               !missing_.empty() && arg == missing_) {
        // Tested ahead of the ordinary answers to these verbs, which would otherwise report
        // success for the missing name.
        reply("550 " + arg + ": no such file or folder");
    } else if (verb == "PWD") {
        reply("257 \"/\"");
    } else if (verb == "CWD" || verb == "TYPE") {
        reply("200 ok");
    } else if (verb == "SIZE") {
        reply("213 " + std::to_string(body_.size()));
    } else if (verb == "MDTM" && !modified_.empty()) {
        reply("213 " + modified_);
    } else if (verb == "REST") {
        s.rest = std::stoll(arg);
        reply("350 restarting");
    } else if (verb == "EPSV" || verb == "PASV") {
        delete s.passive;
        // As a child of the control socket, the listener is deleted along with it.
        s.passive = new QTcpServer(s.control);
        s.passive->listen(QHostAddress::LocalHost, 0);
        Session* session = &s;
        QObject::connect(s.passive, &QTcpServer::newConnection, this, [this, session] {
            session->data = session->passive->nextPendingConnection();
            if (session->retrieving)
                sendData(*session);
        });
        // PASV splits the port into two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
        const int p = s.passive->serverPort();
        if (verb == "EPSV")
            reply("229 passive (|||" + std::to_string(p) + "|)");
        else
            reply("227 passive (127,0,0,1," + std::to_string(p / 256) + "," +
                  std::to_string(p % 256) + ")");
    } else if (verb == "RETR") {
        ++retrievals_;
        retrievedFrom_.push_back(s.rest);
        // As servers do, the size of what follows.
        reply("150 sending (" +
              std::to_string(body_.size() - std::min<std::size_t>(static_cast<std::size_t>(s.rest),
                                                                  body_.size())) +
              " bytes)");
        s.retrieving = true;
        if (s.data)
            sendData(s);
    } else if (verb == "QUIT") {
        reply("221 bye");
        s.control->disconnectFromHost();
    } else {
        reply("502 not here");
    }
}

void FtpServer::setFile(std::string body, std::string modified) {
    body_ = std::move(body);
    modified_ = std::move(modified);
}

void FtpServer::release() {
    holdAfter_ = -1;
    for (auto& [data, control] : held_) {
        // The guarded pointers are null where the client has already gone and its socket was
        // deleted.
        if (data)
            data->disconnectFromHost();
        if (control)
            control->write("426 transfer aborted\r\n");
    }
    held_.clear();
}

void FtpServer::sendData(Session& s) {
    s.retrieving = false;
    // An offset past the end is clamped, leaving nothing to send.
    const long long from = std::min<long long>(s.rest, static_cast<long long>(body_.size()));
    const long long rest = static_cast<long long>(body_.size()) - from;
    if (holdAfter_ >= 0) {
        s.data->write(body_.data() + from, std::min(rest, holdAfter_));
        held_.emplace_back(s.data, s.control);
        s.data = nullptr;
        // An offset counts for one retrieval only; the next starts at 0 unless REST comes again.
        s.rest = 0;
        return;
    }
    // With 100 bytes and a cut of 40, a retrieval from 0 sends 40. From 40 it sends none, or 40
    // more with eachRetrieval_; the lower bound of 0 covers offsets beyond the cut.
    const long long n =
        std::max(0LL, std::min(rest, eachRetrieval_ ? cutAfter_ : cutAfter_ - from));
    s.data->write(body_.data() + from, n);
    // Qt closes only after the written bytes have gone out.
    s.data->disconnectFromHost();
    s.data = nullptr;
    s.rest = 0;
    s.control->write(n < rest ? "426 transfer aborted\r\n" : "226 complete\r\n");
}

} // namespace bm::test
