// The custom header set's credential lines (Authorization,
// Proxy-Authorization, Cookie) go only to the origin a fetch began at: every
// socket client follows a redirect to another port, another host name or
// from https to http without them, and keeps the set's other lines.
#include "runtime/SSLSocket.h"
#include "support/LoopbackName.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SocketClients.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace header_set_origin_test {

using bm::test::Hop;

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
using bm::test::SocketClient;

const std::vector<SocketClient> kClients =
    bm::test::SocketClients([](auto& s) { useHeaderSet(s); });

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
    SocketClient client;
    HopCase hop;
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const SocketClient& c : kClients)
        for (const HopCase& h : kHops)
            out.push_back({c, h});
    return out;
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::string(info.param.client.name) + "_" + info.param.hop.name;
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

    bm::test::RedirectOrigins::Followed followed;
    ASSERT_TRUE(bm::test::RedirectOrigins::Follow(
        route,
        [&](const std::string& url) { return row.client.start(url, dir_.path().toStdString()); },
        followed))
        << "the redirect was not followed";
    const std::string& first = followed.first;
    const std::string& second = followed.second;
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
