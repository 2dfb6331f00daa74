#pragma once
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace bm::test {

// A small FTP server on 127.0.0.1 for the curl engine's ftp:// downloads:
// any login, passive mode (EPSV or PASV), MDTM, SIZE, REST and RETR of one
// file whatever its name. A retrieval sends the file from the REST offset, but
// no byte past `cutAfter` (with `eachRetrieval`, at most `cutAfter` bytes from
// the offset: a resume gets further), closes the data connection and reports
// the transfer aborted when that was not the rest. It runs on the thread that
// made it: the test turns the event loop meanwhile (curl is a process of its
// own).
class FtpServer : public QObject {
public:
    // The time MDTM names for the file until setFile says otherwise.
    static constexpr const char* kFirstTime = "20240101000000";

    FtpServer(std::string body, long long cutAfter, bool eachRetrieval = false);
    ~FtpServer() override;
    int port() const { return control_.serverPort(); }
    std::string url(const std::string& name) const {
        return "ftp://127.0.0.1:" + std::to_string(port()) + "/" + name;
    }
    int retrievals() const { return retrievals_; }
    // The offset each retrieval so far began at (REST, 0 without one).
    const std::vector<long long>& retrievedFrom() const { return retrievedFrom_; }

    // The file is replaced: from now on MDTM and SIZE name `modified`
    // (YYYYMMDDhhmmss) and the new length, and a retrieval sends `body`.
    // An empty `modified` makes a server that knows no MDTM (502).
    void setFile(std::string body, std::string modified);
    // From now on a retrieval sends at most `bytes` from its offset and then
    // holds the data connection open without another byte or word, until
    // release() or the server's end: a transfer caught half way at a known
    // point. Below 0: no hold.
    void holdAfter(long long bytes) { holdAfter_ = bytes; }
    // Ends every held retrieval as cut off (426) and holds no more.
    void release();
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
    std::string modified_ = kFirstTime;
    long long cutAfter_;
    bool eachRetrieval_;
    long long holdAfter_ = -1;
    QTcpServer control_;
    int retrievals_ = 0;
    std::vector<long long> retrievedFrom_;
    // Held retrievals: their data and control connections.
    std::vector<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> held_;
    std::string missing_;
    std::string password_;
};

} // namespace bm::test
