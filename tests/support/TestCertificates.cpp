/*
 * Drives the openssl command-line tool in a temporary folder to make a test CA and the
 * certificates it signs. The constructor makes the CA and then calls issue() for the first server
 * certificate, and later calls to issue() sign with the ca.pem and ca.key it left there. Each step
 * writes a configuration file and runs openssl on it; the first step that fails sets error_ and
 * ends the work. TrustedTestCA hands the CA file to the TLS sockets and takes it back when
 * destroyed.
 */
#include "support/TestCertificates.h"

#include "runtime/SSLSocket.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <cstdio>

namespace bm::test {

namespace {

// A configuration of our own, so that the system's openssl.cnf adds nothing.
std::string config(const std::string& commonName, const std::string& extensions) {
    // The caller's extension lines come last so that they fall under [ext], the section each
    // signing command selects by name.
    return "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + commonName + "\n[ext]\n" +
           extensions;
}

// -nodes leaves the key unencrypted; otherwise openssl would ask for a passphrase and the run
// would hang until its limit.
const std::vector<std::string> kNewKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};

} // namespace

TestCertificates::TestCertificates() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    if (!writeFile("ca.cnf",
                   config("Brackenmoore Test CA", "basicConstraints = critical,CA:TRUE\n"
                                                  "keyUsage = critical,keyCertSign,cRLSign\n"
                                                  "subjectKeyIdentifier = hash\n")))
        return;
    std::vector<std::string> args = {"req", "-x509", "-config", "ca.cnf", "-extensions", "ext"};
    args.insert(args.end(), kNewKey.begin(), kNewKey.end());
    args.insert(args.end(), {"-keyout", "ca.key", "-out", "ca.pem", "-days", "3"});
    if (!run(args))
        return;
    // The object counts as good only once the first server certificate exists too; issue() has set
    // error_ if it does not.
    ok_ = !issue("server", {"IP:127.0.0.1", "DNS:localhost"}).first.empty();
}

std::pair<std::string, std::string>
TestCertificates::issue(const std::string& stem, const std::vector<std::string>& altNames,
                        Validity validity) {
    std::string names;
    for (const std::string& n : altNames)
        names += (names.empty() ? "" : ",") + n;
    const std::string first = altNames.empty() ? stem : altNames.front();
    const std::string commonName = first.substr(first.find(':') + 1);
    const std::string cnf = stem + ".cnf";
    if (!writeFile(cnf, config(commonName, "basicConstraints = CA:FALSE\n"
                                           "keyUsage = critical,digitalSignature\n"
                                           "extendedKeyUsage = serverAuth\n"
                                           "authorityKeyIdentifier = keyid\n"
                                           "subjectAltName = " +
                                               names + "\n")))
        return {};
    std::vector<std::string> request = {"req", "-new", "-config", cnf};
    request.insert(request.end(), kNewKey.begin(), kNewKey.end());
    request.insert(request.end(), {"-keyout", stem + ".key", "-out", stem + ".csr"});
    if (!run(request))
        return {};
    // The serial is given on the command line, so no serial file is needed. serial_ starts at 1
    // and is raised first, so the constructor's server certificate gets 2.
    if (validity == Validity::Current) {
        if (!run({"x509", "-req", "-in", stem + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                  "-set_serial", std::to_string(++serial_), "-days", "3", "-extfile", cnf,
                  "-extensions", "ext", "-out", stem + ".pem"}))
            return {};
        return {path(stem + ".pem"), path(stem + ".key")};
    }
    // Dates of one's choice take the ca command, with a database of its own.
    const bool expired = validity == Validity::Expired;
    char serial[16];
    // The ca command reads its serial as hex digits from a file. If serial_ was 2, it becomes 3
    // and the file holds "1003". The counter is shared with the branch above, so no number comes
    // up twice.
    std::snprintf(serial, sizeof serial, "%04X\n", 0x1000 + ++serial_);
    // The database is emptied on each call, so ca remembers no earlier certificate. The policy
    // asks for a common name alone, the one subject field config() writes.
    if (!writeFile("sign.cnf", "[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\n"
                               "serial = serial.txt\nnew_certs_dir = .\ndefault_md = sha256\n"
                               "policy = any\nunique_subject = no\n[any]\n"
                               "commonName = supplied\n") ||
        !writeFile("index.txt", "") || !writeFile("serial.txt", serial))
        return {};
    // Without -batch, ca would wait for someone to confirm the signing.
    if (!run({"ca",
              "-batch",
              "-notext",
              "-config",
              "sign.cnf",
              "-cert",
              "ca.pem",
              "-keyfile",
              "ca.key",
              "-in",
              stem + ".csr",
              "-out",
              stem + ".pem",
              "-startdate",
              expired ? "20200101000000Z" : "20990101000000Z",
              "-enddate",
              expired ? "20200201000000Z" : "20990201000000Z",
              "-extfile",
              cnf,
              "-extensions",
              "ext"}))
        return {};
    return {path(stem + ".pem"), path(stem + ".key")};
}

std::string TestCertificates::path(const std::string& file) const {
    return dir_.filePath(QString::fromStdString(file)).toStdString();
}

bool TestCertificates::run(const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& a : args)
        arguments << QString::fromStdString(a);
    // The working directory lets the arguments name files such as ca.cnf without a path. Merging
    // the channels brings what openssl writes to stderr into error_.
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl", arguments);
    // A false wait covers both a program that did not start and one still running after 60
    // seconds. The exit code means something only after a normal exit, so that is asked first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = "openssl " + arguments.join(' ').toStdString() +
                 " failed: " + p.errorString().toStdString() + "\n" + p.readAll().toStdString();
        return false;
    }
    return true;
}

bool TestCertificates::writeFile(const std::string& file, const std::string& text) {
    QFile f(QString::fromStdString(path(file)));
    // Opening with WriteOnly alone truncates, so a second issue() replaces sign.cnf, index.txt and
    // serial.txt instead of adding to them.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) !=
                                             static_cast<qint64>(text.size())) {
        error_ = "cannot write " + path(file);
        return false;
    }
    return true;
}

TrustedTestCA::TrustedTestCA(const TestCertificates& certs)
    : ok_(rt::SSLSocket::AddTrustedCA(certs.caPem())) {}

TrustedTestCA::~TrustedTestCA() {
    rt::SSLSocket::ResetTrustedCAs();
}

} // namespace bm::test
