// A server whose certificate is refused: every client that makes TLS
// connections (the single-stream engine, the probe, a segment, the cookie
// and page clients, the curl engine) ends with its socket error as before,
// and names the reason in the error log, and to its owner for the status
// text it shows: expired, not yet valid, issued for another host, issued by
// a CA nobody trusts. The certificates are made with openssl for the test.
#include "base/myglobal.h"
#include "net/CookieSocket.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace {

using bm::test::TestCertificates;

// `kind` picks the certificate the server shows. The two texts are held apart because curl words
// the same refusal differently.
struct Refusal {
    const char* name;
    enum Kind { Expired, NotYetValid, OtherHost, UnknownIssuer } kind;
    // The reason as our own clients give it, and the words curl gives.
    const char* ours;
    // Only a part of what curl logs, so it is searched for, while `ours` must equal the logged
    // reason.
    const char* curls;
};
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

const Refusal kRefusals[] = {
    {"Expired", Refusal::Expired, "The certificate has expired.",
     "SSL certificate problem: certificate has expired"},
    {"NotYetValid", Refusal::NotYetValid, "The certificate is not yet valid.",
     "SSL certificate problem: certificate is not yet valid"},
    {"ForAnotherHost", Refusal::OtherHost,
     "The host name did not match any of the valid hosts for this certificate.",
     "no alternative certificate subject name matches target host name '127.0.0.1'"},
    {"FromAnUnknownIssuer", Refusal::UnknownIssuer,
     "The issuer certificate of a locally looked up certificate could not be found. No "
     "certificates could be verified.",
     "SSL certificate problem: unable to get local issuer certificate"},
};

enum class Client { Download, Probe, Segment, Cookie, Page, Curl };
struct ClientRow {
    Client client;
    const char* name;
};
void PrintTo(const ClientRow& c, std::ostream* os) {
    *os << c.name;
}

const ClientRow kClients[] = {
    {Client::Download, "DownloadSocket"}, {Client::Probe, "Probe"},
    {Client::Segment, "Segment"},         {Client::Cookie, "CookieClient"},
    {Client::Page, "PageClient"},         {Client::Curl, "CurlEngine"},
};

// What a client told its owner at its end.
struct Ending {
    // The starting values mean that no end was heard. A client that stays silent keeps `ended`
    // false and cannot pass for one that reported an error.
    bool ended = false;
    int code = -1;
    // The cause, or the text of the clients that give one.
    std::string reason;
};

// Each test pairs one refusal with one client. The certificates are shared by the suite, while the
// preferences, the folder and the trust in the test CA are set up anew for each test.
class CertificateRefusal : public ::testing::TestWithParam<std::tuple<Refusal, ClientRow>> {
protected:
    // Runs before the first fixture object is built, which `trusted_` relies on, as its
    // initializer dereferences `certs_`. The two sets are made separately, so a certificate from
    // `stranger_` does not lead back to the CA of `certs_`.
    static void SetUpTestSuite() {
        certs_ = std::make_unique<TestCertificates>();
        stranger_ = std::make_unique<TestCertificates>();
    }
    static void TearDownTestSuite() {
        certs_.reset();
        stranger_.reset();
    }
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so a machine where the
        // certificates cannot be made reports that cause and not a puzzling refusal.
        ASSERT_TRUE(certs_->ok()) << certs_->error();
        ASSERT_TRUE(stranger_->ok()) << stranger_->error();
        ASSERT_TRUE(trusted_.ok());
        ASSERT_TRUE(dir_.isValid());
        pref_->ErrorLogCheck = 1;
        // The log is global to the process. Lines left by an earlier test would upset the search
        // for exactly one line.
        myglobal::g_ErrorLog.clear();
    }

    // The refused certificate and its key.
    static std::pair<std::string, std::string> certificate(Refusal::Kind kind) {
        switch (kind) {
        case Refusal::Expired:
            return certs_->issue("expired", {"IP:127.0.0.1"}, TestCertificates::Validity::Expired);
        case Refusal::NotYetValid:
            return certs_->issue("early", {"IP:127.0.0.1"},
                                 TestCertificates::Validity::NotYetValid);
        case Refusal::OtherHost:
            // Issued by the CA the clients accept, but for a name that is not the URL's host, so
            // the host check is what fails.
            return certs_->issue("other", {"DNS:other.example"});
        case Refusal::UnknownIssuer:
            // The stranger's ordinary server certificate is used as it is; what is wrong with it
            // is its issuer.
            return {stranger_->serverPem(), stranger_->serverKey()};
        }
        return {};
    }

    // Starts one client on the URL and returns what its owner was told. Each client lives in its
    // own case and is gone before the return. The handlers write to `end` by reference, so it is
    // declared ahead of them, and they are set before the start so that an early end is not
    // missed.
    Ending run(Client client, const std::string& url) {
        Ending end;
        // Waits up to 60 seconds. The result is not looked at by the callers below: after a
        // time-out `ended` is still false, and the test asserts on that.
        auto wait = [&] {
            return bm::test::spinUntil([&] { return end.ended; }, 60000);
        };
        const std::string folder = dir_.path().toStdString();
        switch (client) {
        case Client::Download: {
            DownloadSocket s;
            s.MP_Initialize();
            s.DownloadError = [&](int c, const std::string&, const std::string&,
                                  const std::string& why) {
                end = {true, c, why};
            };
            s.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
            wait();
            break;
        }
        case Client::Probe: {
            InfoDownloadSocket s;
            // The probe's handler has one string more than the other engines' handlers, so the
            // reason is its fifth argument and not its fourth.
            s.DownloadError = [&](int c, const std::string&, const std::string&, const std::string&,
                                  const std::string& why) {
                end = {true, c, why};
            };
            s.MP_DownloadStart(url, {}, "", 0, "");
            wait();
            break;
        }
        case Client::Segment: {
            SpeedDownloadSocket s;
            s.MP_Initialize();
            s.SegmentSize = 1000;
            s.DownloadError = [&](int c, const std::string&, const std::string&,
                                  const std::string& why) {
                end = {true, c, why};
            };
            s.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment0");
            wait();
            break;
        }
        case Client::Cookie: {
            CookieSocket s;
            // This client and the page client have no separate reason argument. Their one text
            // must carry the cause, and it is stored as the reason.
            s.DownloadError = [&](int c, const std::string& text) {
                end = {true, c, text};
            };
            s.MP_DownloadStart(url, "", 0, "");
            wait();
            break;
        }
        case Client::Page: {
            myHttpSocket s;
            s.DownloadError = [&](int c, const std::string& text) {
                end = {true, c, text};
            };
            s.meso_HttpGet(url, 0, "");
            wait();
            break;
        }
        case Client::Curl: {
            curlShell e;
            bm::test::CurlEvents ev;
            bm::test::record(e, ev);
            // CURL_CA_BUNDLE is the variable the curl tool reads for its CA file. With it curl
            // accepts the test CA, so the expired, early and wrong-host rows fail for their own
            // fault and not for an unknown issuer.
            e.Environment["CURL_CA_BUNDLE"] = certs_->caPem();
            e.MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
            // The curl engine reports through the recorder, so `end` is filled in only after its
            // own wait has succeeded; otherwise it stays as not ended.
            if (bm::test::waitForEnd(ev))
                end = {true, ev.error, ev.reason};
            break;
        }
        }
        return end;
    }

    static inline std::unique_ptr<TestCertificates> certs_;
    // A CA of its own, which the clients do not trust.
    static inline std::unique_ptr<TestCertificates> stranger_;
    // Built with the fixture object, before SetUp runs, so SetUp can only check afterwards whether
    // it worked.
    bm::test::TrustedTestCA trusted_{*certs_};
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
};

// Serves the faulty certificate, runs the client against it, then compares three things: the error
// code, the single line in the log and the reason given to the owner.
TEST_P(CertificateRefusal, NamesTheReasonInTheErrorLogBesideItsSocketError) {
    const auto& [refusal, client] = GetParam();
    const auto [pem, key] = certificate(refusal.kind);
    // An empty certificate means that issuing failed, and the test stops before a server is
    // started with it.
    ASSERT_FALSE(pem.empty()) << certs_->error();
    bm::test::ScriptedServer server(pem, key);
    ASSERT_NE(server.port(), 0);
    // A complete, valid answer stands ready, so a client that wrongly accepted the certificate
    // would get its file and the checks below would fail.
    server.setDefaultCase(
        {.name = refusal.name, .reply = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}});
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/x.bin";

    const Ending end = run(client.client, url);

    ASSERT_TRUE(end.ended);
    EXPECT_EQ(end.code, DownloadErrors::SocketError);
    // The handshake comes before any HTTP, so after a refusal the server must not have seen a
    // request.
    EXPECT_TRUE(server.requests().empty());
    const bool curl = client.client == Client::Curl;
    const std::string reason = curl ? refusal.curls : refusal.ours;
    // The start of the log line up to the reason, with the four spaces that part them. It holds
    // the full URL, so only a line about this download matches.
    const std::string line = "TLS Certificate Error - " + url + "    ";
    const std::string& log = myglobal::g_ErrorLog;
    const std::size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The search goes on one character past the first hit; a second hit means that the same
    // refusal was logged twice.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged twice: " << log;
    // Cuts out what lies between the prefix and the line end. With the prefix at 30 and 60
    // characters long, and the line end at 118, it takes 28 characters from 90, the length of "The
    // certificate has expired."
    const std::string logged =
        log.substr(at + line.size(), log.find(myglobal::CL, at) - at - line.size());
    if (curl) {
        EXPECT_NE(logged.find(reason), std::string::npos) << logged;
    } else {
        EXPECT_EQ(logged, reason);
    }
    // The owner hears the reason too, for the status text it shows.
    EXPECT_NE(end.reason.find(logged), std::string::npos) << end.reason;
}

// Four refusals times six clients give 24 tests.
INSTANTIATE_TEST_SUITE_P(Certificates, CertificateRefusal,
                         ::testing::Combine(::testing::ValuesIn(kRefusals),
                                            ::testing::ValuesIn(kClients)),
                         [](const auto& info) {
                             // The names must be unique and hold only letters, digits and
                             // underscores, as in Expired_DownloadSocket, so a new row's name has
                             // to keep to that.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
