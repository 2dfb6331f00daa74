// A host name beyond ASCII ("例.test") is sent in its IDNA form
// ("xn--fsq.test"), as browsers send it (UTS 46, non-transitional: "ẞ" is
// no "ss"; an address in any form as four decimal numbers), by both
// engines, and it is one origin with the URL the item was given: its
// cookies and its account go with it. A host browsers refuse is never
// asked for. The scripted server stands in for an HTTP proxy, so the name
// need not resolve and every request shows its whole target.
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
#include <tuple>
#include <vector>

namespace host_beyond_ascii_test {

using bm::test::ScriptedServer;

struct HostRow {
    const char* name;
    std::string host;
    // "" where browsers refuse the host.
    std::string sent;
};

void PrintTo(const HostRow& r, std::ostream* os) {
    *os << r.name;
}

const HostRow kHosts[] = {
    {"Japanese", "\xE4\xBE\x8B.test", "xn--fsq.test"},
    {"CapitalSharpS", "\xE1\xBA\x9E.test", "xn--zca.test"},
    {"SharpSAmongCapitals", "FA\xE1\xBA\x9E.de", "xn--fa-hia.de"},
    {"HyphenAtALabelsEnd", "\xC3\x84.b-.C", "xn--4ca.b-.c"},
    {"FullWidthDot", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x80\x82\xEF\xBC\xAA\xEF\xBC\xB0",
     "xn--wgv71a119e.jp"},
    {"AddressInHex", "0x7f.1", "127.0.0.1"},
    {"RefusedJoiner", "\xE2\x80\x8D.example", ""},
    {"RefusedNumber", "1.2.3.256", ""},
};
// "u:p" in Basic.
const std::string kAccount = "Authorization: Basic dTpw";

struct Engine {
    const char* name;
    // Runs the item of url through the proxy at 127.0.0.1:port with the
    // cookie "c=1" and the account "u:p" given for its URL; true once it
    // ended.
    std::function<bool(const std::string& url, int port, const std::string& folder)> run;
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
     [](const std::string& url, int port, const std::string& folder) {
         DownloadSocket s;
         bool ended = false;
         s.DownloadError = [&](int, const std::string&, const std::string&, const std::string&) {
             ended = true;
         };
         s.DownloadComplete = [&](double, bool) {
             ended = true;
         };
         giveCookieAndAccount(s);
         s.MP_DownloadStart(url, rt::FolderItem(folder), "127.0.0.1", port, "");
         return bm::test::spinUntil([&] { return ended; }, 20000);
     }},
    {"InfoDownloadSocket",
     [](const std::string& url, int port, const std::string&) {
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
         s.MP_DownloadStart(url, rt::FolderItem(), "127.0.0.1", port, "");
         return bm::test::spinUntil([&] { return ended; }, 20000);
     }},
    {"curlShell",
     [](const std::string& url, int port, const std::string& folder) {
         curlShell e;
         bm::test::CurlEvents ev;
         bm::test::record(e, ev);
         giveCookieAndAccount(e);
         e.MP_DownloadStart(url, rt::FolderItem(folder), "127.0.0.1", port, "");
         return bm::test::waitForEnd(ev);
     }},
};

class HostBeyondASCII : public ::testing::TestWithParam<std::tuple<HostRow, Engine>> {
protected:
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    ScriptedServer proxy_;
};

TEST_P(HostBeyondASCII, GoesInItsIdnaFormWithItsCookiesAndAccount) {
    const auto& [host, engine] = GetParam();
    ASSERT_NE(proxy_.port(), 0);
    proxy_.setDefaultCase(bm::test::RangedFile(100, 3));
    ASSERT_TRUE(
        engine.run("http://" + host.host + "/dir/a.bin", proxy_.port(), dir_.path().toStdString()));
    const std::vector<std::string> requests = proxy_.requests();
    if (host.sent.empty()) {
        EXPECT_TRUE(requests.empty()) << requests.front();
        return;
    }
    ASSERT_FALSE(requests.empty());
    for (const std::string& r : requests) {
        const std::string line = r.substr(0, r.find("\r\n"));
        EXPECT_NE(line.find(" http://" + host.sent + "/dir/a.bin "), std::string::npos) << r;
        EXPECT_TRUE(bm::test::Carries(r, "Host: " + host.sent)) << r;
        EXPECT_TRUE(bm::test::Carries(r, kAccount)) << r;
        EXPECT_NE(r.find("\r\nCookie: c=1"), std::string::npos) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, HostBeyondASCII,
                         ::testing::Combine(::testing::ValuesIn(kHosts),
                                            ::testing::ValuesIn(kEngines)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace host_beyond_ascii_test
