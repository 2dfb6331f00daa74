// The custom header set's credential lines (Authorization,
// Proxy-Authorization, Cookie) go only to the origin a fetch began at: every
// socket client follows a redirect to another port, another host name or
// from https to http without them, and keeps the set's other lines.
#include "net/CookieSocket.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "net/myHttpSocket.h"
#include "runtime/SSLSocket.h"
#include "support/LoopbackName.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace header_set_origin_test {

using bm::test::Hop;
using bm::test::ScriptedServer;
using bm::test::ServerCase;

// Slot 7 (free text) of the set in force, and slot 4 (one line).
const std::string kSlot4 = "cookie: single=4";

template <typename Socket> void useHeaderSet(Socket& s) {
    s.CustomHeaderCheck = true;
    s.CustomHeaderUse[4] = true;
    s.CustomHeader[4] = kSlot4;
    s.CustomHeaderUse[7] = true;
    s.CustomHeader[7] = bm::test::kCredentialFreeText;
}

// One client, started at a URL with the header set in force.
struct Client {
    const char* name;
    std::function<std::shared_ptr<void>(const std::string& url, const std::string& folder)> start;
};

const Client kClients[] = {
    {"DownloadSocket",
     [](const std::string& url, const std::string& folder) {
         auto s = std::make_shared<DownloadSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "");
         return std::shared_ptr<void>(s);
     }},
    {"InfoDownloadSocket",
     [](const std::string& url, const std::string&) {
         auto s = std::make_shared<InfoDownloadSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, rt::FolderItem(), "", 0, "");
         return std::shared_ptr<void>(s);
     }},
    {"SpeedDownloadSocket",
     [](const std::string& url, const std::string& folder) {
         auto s = std::make_shared<SpeedDownloadSocket>();
         useHeaderSet(*s);
         s->SegmentSize = 1;
         s->MP_DownloadStart(url, rt::FolderItem(folder), "", 0, "", "segment0");
         return std::shared_ptr<void>(s);
     }},
    {"myHttpSocket",
     [](const std::string& url, const std::string&) {
         auto s = std::make_shared<myHttpSocket>();
         useHeaderSet(*s);
         s->meso_HttpGet(url, 0, "");
         return std::shared_ptr<void>(s);
     }},
    {"CookieSocket",
     [](const std::string& url, const std::string&) {
         auto s = std::make_shared<CookieSocket>();
         useHeaderSet(*s);
         s->MP_DownloadStart(url, "", 0, "");
         return std::shared_ptr<void>(s);
     }},
};

struct HopCase {
    const char* name;
    Hop hop;
};

const HopCase kHops[] = {
    {"SameOrigin", Hop::SameOrigin},
    {"OtherPort", Hop::OtherPort},
    {"OtherHostName", Hop::OtherHostName},
    {"HttpsToHttp", Hop::HttpsToHttp},
};

struct Row {
    Client client;
    HopCase hop;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Client& c : kClients)
        for (const HopCase& h : kHops)
            out.push_back({c, h});
    return out;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.client.name) + "_" + info.param.hop.name;
}

ServerCase answer(const std::string& name, const std::string& text) {
    ServerCase c;
    c.name = name;
    c.reply = {text};
    return c;
}

ServerCase file() {
    return answer("file", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
}

class HeaderSetOrigin : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        certs_ = std::make_unique<bm::test::TestCertificates>();
        if (certs_->ok())
            rt::SSLSocket::AddTrustedCA(certs_->caPem());
    }
    static void TearDownTestSuite() {
        rt::SSLSocket::ResetTrustedCAs();
        certs_.reset();
    }

    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
};

TEST_P(HeaderSetOrigin, CredentialLinesStayWithTheFirstOrigin) {
    const Row& row = GetParam();
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    if (row.hop.hop == Hop::OtherHostName && !bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    bm::test::RedirectOrigins origins(*certs_);
    ASSERT_TRUE(origins.ok());
    const bm::test::RedirectOrigins::Route route = origins.For(row.hop.hop, "/a.bin", "/b.bin");
    route.a->enqueue(bm::test::RedirectTo(route.target));
    route.b->enqueue(file());

    const std::shared_ptr<void> client = row.client.start(route.start, dir_.path().toStdString());
    const std::size_t bIndex = route.a == route.b ? 1 : 0;
    ASSERT_TRUE(bm::test::spinUntil([&] { return route.b->requests().size() > bIndex; }, 20000))
        << "the redirect was not followed";
    const std::string first = route.a->requests()[0];
    const std::string second = route.b->requests()[bIndex];
    EXPECT_TRUE(bm::test::Carries(first, kSlot4)) << first;
    for (const char* line : bm::test::kSetCredentialLines)
        EXPECT_TRUE(bm::test::Carries(first, line)) << line << "\n" << first;
    EXPECT_TRUE(bm::test::Carries(second, bm::test::kSetOtherLine)) << second;
    const bool stays = row.hop.hop == Hop::SameOrigin;
    EXPECT_EQ(bm::test::Carries(second, kSlot4), stays) << second;
    for (const char* line : bm::test::kSetCredentialLines)
        EXPECT_EQ(bm::test::Carries(second, line), stays) << line << "\n" << second;
    for (const std::string& r : {first, second})
        EXPECT_FALSE(bm::test::Carries(r, bm::test::kSetProxyLine)) << r;
}

INSTANTIATE_TEST_SUITE_P(Clients, HeaderSetOrigin, ::testing::ValuesIn(rows()), rowName);

} // namespace header_set_origin_test
