// A proxy of which only the port (or only the host) is given is refused by
// every socket client with error 10, and nothing reaches the site: taken for
// no proxy, it would lead around the user's proxy to the site itself.
#include "common/RandomProxy.h"
#include "net/CookieSocket.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace half_given_proxy_test {

using bm::test::ScriptedServer;

// One client started at url through the proxy host and port; `code`
// receives the error it reports.
struct Client {
    const char* name;
    std::function<std::shared_ptr<void>(const std::string& url, const std::string& folder,
                                        const std::string& proxy, int port, int& code)>
        start;
};

const Client kClients[] = {
    {"DownloadSocket",
     [](const std::string& url, const std::string& folder, const std::string& proxy, int port,
        int& code) {
         auto s = std::make_shared<DownloadSocket>();
         s->DownloadError = [&code](int c, const std::string&, const std::string&,
                                    const std::string&) {
             code = c;
         };
         s->MP_DownloadStart(url, rt::FolderItem(folder), proxy, port, "");
         return std::shared_ptr<void>(s);
     }},
    {"InfoDownloadSocket",
     [](const std::string& url, const std::string&, const std::string& proxy, int port, int& code) {
         auto s = std::make_shared<InfoDownloadSocket>();
         s->DownloadError = [&code](int c, const std::string&, const std::string&,
                                    const std::string&, const std::string&) {
             code = c;
         };
         s->MP_DownloadStart(url, rt::FolderItem(), proxy, port, "");
         return std::shared_ptr<void>(s);
     }},
    {"SpeedDownloadSocket",
     [](const std::string& url, const std::string& folder, const std::string& proxy, int port,
        int& code) {
         auto s = std::make_shared<SpeedDownloadSocket>();
         s->DownloadError = [&code](int c, const std::string&, const std::string&,
                                    const std::string&) {
             code = c;
         };
         s->SegmentSize = 1;
         s->MP_DownloadStart(url, rt::FolderItem(folder), proxy, port, "", "segment0");
         return std::shared_ptr<void>(s);
     }},
    {"myHttpSocket",
     [](const std::string& url, const std::string&, const std::string& proxy, int port, int& code) {
         auto s = std::make_shared<myHttpSocket>();
         s->DownloadError = [&code](int c, const std::string&) {
             code = c;
         };
         s->meso_HttpGet(url, port, proxy);
         return std::shared_ptr<void>(s);
     }},
    {"CookieSocket",
     [](const std::string& url, const std::string&, const std::string& proxy, int port, int& code) {
         auto s = std::make_shared<CookieSocket>();
         s->DownloadError = [&code](int c, const std::string&) {
             code = c;
         };
         s->MP_DownloadStart(url, proxy, port, "");
         return std::shared_ptr<void>(s);
     }},
};

struct Half {
    const char* name;
    std::string host;
    // The site's own port stands for "some port".
    bool sitePort;
    int port;
};

// Besides the two halves, a proxy asked for that leads to none (the
// switch on and no proxy to be had) is refused the same way.
const Half kHalves[] = {
    {"PortAlone", "", true, 0},
    {"HostAlone", "127.0.0.1", false, 0},
    {"Missing", "", false, myglobal::ProxyTarget::kMissingPort},
};

struct Row {
    Client client;
    Half half;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Client& c : kClients)
        for (const Half& h : kHalves)
            out.push_back({c, h});
    return out;
}

class HalfGivenProxy : public ::testing::TestWithParam<Row> {
protected:
    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
};

TEST_P(HalfGivenProxy, IsErrorTenAndNothingReachesTheSite) {
    const Row& row = GetParam();
    ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/page.html";
    // The site's own port as the proxy's: a client that took the half for
    // no proxy, or for a proxy, would reach the site either way.
    const std::string host = row.half.host;
    const int port = row.half.sitePort ? site.port() : row.half.port;
    int code = -1;
    const std::shared_ptr<void> client =
        row.client.start(url, dir_.path().toStdString(), host, port, code);
    ASSERT_TRUE(bm::test::spinUntil([&] { return code >= 0; }, 20000));
    EXPECT_EQ(code, DownloadErrors::ProxyHalfGiven);
    EXPECT_EQ(site.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Clients, HalfGivenProxy, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.client.name) + "_" +
                                    info.param.half.name;
                         });

} // namespace half_given_proxy_test
