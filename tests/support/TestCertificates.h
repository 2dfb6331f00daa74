#pragma once
#include <QtCore/QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

namespace bm::test {

// A test CA and, signed by it, a server certificate for 127.0.0.1 and
// localhost, made with the openssl command-line tool in a temporary folder
// that goes with this object. EC P-256 keys, valid for a few days.
class TestCertificates {
public:
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Whether openssl made them; error() says why not.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    std::string caPem() const { return path("ca.pem"); }
    std::string serverPem() const { return path("server.pem"); }
    std::string serverKey() const { return path("server.key"); }

    // When an issued certificate is valid: for a few days from now, only in
    // the past (expired), or only from a day far ahead.
    enum class Validity { Current, Expired, NotYetValid };

    // Issues another server certificate from the same CA, for subject
    // alternative names such as "DNS:other.example" or "IP:127.0.0.1", as
    // <stem>.pem and <stem>.key; returns their paths, empty on failure.
    std::pair<std::string, std::string> issue(const std::string& stem,
                                              const std::vector<std::string>& altNames,
                                              Validity validity = Validity::Current);

    std::string path(const std::string& file) const;

private:
    bool run(const std::vector<std::string>& args);
    bool writeFile(const std::string& file, const std::string& text);

    QTemporaryDir dir_;
    std::string error_;
    bool ok_ = false;
    int serial_ = 1;
};

// The TLS sockets trust the test CA while this lives, and only the system's
// CAs again after.
class TrustedTestCA {
public:
    explicit TrustedTestCA(const TestCertificates& certs);
    ~TrustedTestCA();
    TrustedTestCA(const TrustedTestCA&) = delete;
    TrustedTestCA& operator=(const TrustedTestCA&) = delete;

    // Whether the sockets took the CA.
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

} // namespace bm::test
