#pragma once
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>
#include <string>

namespace bm::test {

// A small FTP server on 127.0.0.1 for the curl engine's ftp:// downloads:
// any login, passive mode (EPSV or PASV), SIZE, REST and RETR of one file
// whatever its name. A retrieval sends the file from the REST offset, but no
// byte past `cutAfter` (with `eachRetrieval`, at most `cutAfter` bytes from
// the offset: a resume gets further), closes the data connection and reports
// the transfer aborted when that was not the rest. It runs on the thread that
// made it: the test turns the event loop meanwhile (curl is a process of its
// own).
class FtpServer : public QObject {
public:
    FtpServer(std::string body, long long cutAfter, bool eachRetrieval = false);
    ~FtpServer() override;
    int port() const { return control_.serverPort(); }
    int retrievals() const { return retrievals_; }
    // A file or folder of this name (as the client names it) is not there:
    // SIZE, MDTM, RETR and CWD of it answer 550, as servers answer for a
    // missing file.
    void setMissing(std::string name) { missing_ = std::move(name); }
    // Only this password logs in; any other is refused with 530.
    void setPassword(std::string password) { password_ = std::move(password); }

private:
    struct Session;
    void accept();
    void command(Session& s, const std::string& line);
    void sendData(Session& s);

    std::string body_;
    long long cutAfter_;
    bool eachRetrieval_;
    QTcpServer control_;
    int retrievals_ = 0;
    std::string missing_;
    std::string password_;
};

} // namespace bm::test
