// A fetch whose account comes from the saved accounts takes, at a redirect,
// the account kept for where it leads: every socket client. Another origin
// gets its own account, or none when none is kept for it; another folder of
// the same origin gets its folder's.
#include "runtime/SSLSocket.h"
#include "settings/prefa.h"
#include "support/RedirectOrigins.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/SocketClients.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace saved_account_origin_test {

using bm::test::Hop;

struct Account {
    std::string id;
    std::string pass;
};
const Account kFirst{"first", "pw-first"};
const Account kOther{"other", "pw-other"};

std::string basic(const Account& a) {
    return "Basic " + QByteArray::fromStdString(a.id + ":" + a.pass).toBase64().toStdString();
}

// The client starts with the first origin's account, sent with every
// request, and looks the account up again at each start.
template <typename Socket> void useAccount(Socket& s) {
    s.AuthorizationID = kFirst.id;
    s.AuthorizationPass = kFirst.pass;
    s.AuthorizationOption = 1;
    s.SavedAccounts = true;
}

using bm::test::SocketClient;

const std::vector<SocketClient> kClients = bm::test::SocketClients([](auto& s) { useAccount(s); });

struct Layout {
    const char* name;
    Hop hop;
    // The saved accounts for the route's start and target URLs.
    std::function<std::vector<std::string>(const std::string& start, const std::string& target)>
        accounts;
    // What the target is sent: the other account, or nothing.
    bool targetGetsOther;
};

std::string entry(const std::string& prefix, const Account& a) {
    return prefix + "\t" + a.id + "\t" + a.pass;
}

// The URL up to its last "/".
std::string folderOf(const std::string& url) {
    return url.substr(0, url.rfind('/') + 1);
}

const Layout kLayouts[] = {
    {"OtherOriginWithItsOwnAccount", Hop::OtherPort,
     [](const std::string& start, const std::string& target) {
         return std::vector<std::string>{entry(folderOf(start), kFirst),
                                         entry(folderOf(target), kOther)};
     },
     true},
    {"OtherOriginWithoutOne", Hop::OtherPort,
     [](const std::string& start, const std::string&) {
         return std::vector<std::string>{entry(folderOf(start), kFirst)};
     },
     false},
    {"OtherFolderOfTheSameOrigin", Hop::SameOrigin,
     [](const std::string& start, const std::string& target) {
         return std::vector<std::string>{entry(folderOf(start), kFirst),
                                         entry(folderOf(target), kOther)};
     },
     true},
};

struct Row {
    SocketClient client;
    Layout layout;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.client.name << "_" << r.layout.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const SocketClient& c : kClients)
        for (const Layout& l : kLayouts)
            out.push_back({c, l});
    return out;
}

class SavedAccountOrigin : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { certs_ = std::make_unique<bm::test::TestCertificates>(); }
    static void TearDownTestSuite() { certs_.reset(); }

    bm::test::ScopedPref pref_;
    QTemporaryDir dir_;
    static inline std::unique_ptr<bm::test::TestCertificates> certs_;
};

TEST_P(SavedAccountOrigin, TheTargetGetsTheAccountKeptForIt) {
    const Row& row = GetParam();
    ASSERT_TRUE(certs_->ok()) << certs_->error();
    bm::test::RedirectOrigins origins(*certs_);
    ASSERT_TRUE(origins.ok());
    const bm::test::RedirectOrigins::Route route =
        origins.For(row.layout.hop, "/a/file.bin", "/b/file.bin");
    pref_->AuthorizationList = row.layout.accounts(route.start, route.target);

    bm::test::RedirectOrigins::Followed followed;
    ASSERT_TRUE(bm::test::RedirectOrigins::Follow(
        route,
        [&](const std::string& url) { return row.client.start(url, dir_.path().toStdString()); },
        followed))
        << "the redirect was not followed";
    const std::string& first = followed.first;
    const std::string& second = followed.second;
    EXPECT_EQ(bm::test::HeaderOf(first, "Authorization"), basic(kFirst)) << first;
    EXPECT_EQ(bm::test::HeaderOf(second, "Authorization"),
              row.layout.targetGetsOther ? basic(kOther) : std::string())
        << second;
}

INSTANTIATE_TEST_SUITE_P(Clients, SavedAccountOrigin, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.client.name) + "_" +
                                    info.param.layout.name;
                         });

} // namespace saved_account_origin_test
