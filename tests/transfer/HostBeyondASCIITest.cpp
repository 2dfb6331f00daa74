// A host name beyond ASCII ("例.test") is sent in its IDNA form
// ("xn--fsq.test"), as browsers send it, by both engines, and it is one origin
// with the URL the item was given: its cookies and its account go with it.
// The scripted server stands in for an HTTP proxy, so the name need not
// resolve and every request shows its whole target.
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace host_beyond_ascii_test {

using bm::test::ScriptedServer;

const std::string kURL = "http://\xE4\xBE\x8B.test/dir/a.bin";
const std::string kAceURL = "http://xn--fsq.test/dir/a.bin";
const std::string kAceHost = "xn--fsq.test";
// "u:p" in Basic.
const std::string kAccount = "Authorization: Basic dTpw";

struct Engine {
    const char* name;
    // Runs the item through the proxy at 127.0.0.1:port with the cookie
    // "c=1" and the account "u:p" given for its URL; true once it ended.
    std::function<bool(int port, const std::string& folder)> run;
};

void PrintTo(const Engine& e, std::ostream* os) {
    *os << e.name;
}

template <typename Client> void giveCookieAndAccount(Client& c) {
    c.SetCookie = {"c=1"};
    c.AuthorizationID = "u";
    c.AuthorizationPass = "p";
    c.AuthorizationOption = 1;
}

const Engine kEngines[] = {
    {"DownloadSocket",
     [](int port, const std::string& folder) {
         DownloadSocket s;
         bool ended = false;
         s.DownloadError = [&](int, const std::string&, const std::string&, const std::string&) {
             ended = true;
         };
         s.DownloadComplete = [&](double, bool) {
             ended = true;
         };
         giveCookieAndAccount(s);
         s.MP_DownloadStart(kURL, rt::FolderItem(folder), "127.0.0.1", port, "");
         return bm::test::spinUntil([&] { return ended; }, 20000);
     }},
    {"InfoDownloadSocket",
     [](int port, const std::string&) {
         InfoDownloadSocket s;
         bool ended = false;
         s.DownloadError = [&](int, const std::string&, const std::string&, const std::string&,
                               const std::string&) {
             ended = true;
         };
         s.DownloadInfo = [&](double, const std::string&, int, const std::string&,
                              const std::string&, const std::optional<QDateTime>&) {
             ended = true;
         };
         giveCookieAndAccount(s);
         s.MP_DownloadStart(kURL, rt::FolderItem(), "127.0.0.1", port, "");
         return bm::test::spinUntil([&] { return ended; }, 20000);
     }},
    {"curlShell",
     [](int port, const std::string& folder) {
         curlShell e;
         bm::test::CurlEvents ev;
         bm::test::record(e, ev);
         giveCookieAndAccount(e);
         e.MP_DownloadStart(kURL, rt::FolderItem(folder), "127.0.0.1", port, "");
         return bm::test::waitForEnd(ev);
     }},
};

class HostBeyondASCII : public ::testing::TestWithParam<Engine> {
protected:
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    ScriptedServer proxy_;
};

TEST_P(HostBeyondASCII, GoesInItsIdnaFormWithItsCookiesAndAccount) {
    ASSERT_NE(proxy_.port(), 0);
    proxy_.setDefaultCase(bm::test::RangedFile(100, 3));
    ASSERT_TRUE(GetParam().run(proxy_.port(), dir_.path().toStdString()));
    const std::vector<std::string> requests = proxy_.requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& r : requests) {
        const std::string line = r.substr(0, r.find("\r\n"));
        EXPECT_NE(line.find(" " + kAceURL + " "), std::string::npos) << r;
        EXPECT_TRUE(bm::test::Carries(r, "Host: " + kAceHost)) << r;
        EXPECT_TRUE(bm::test::Carries(r, kAccount)) << r;
        EXPECT_NE(r.find("\r\nCookie: c=1"), std::string::npos) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HostBeyondASCII, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace host_beyond_ascii_test
