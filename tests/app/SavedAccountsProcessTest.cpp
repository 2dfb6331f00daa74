// The built program with saved accounts (the authorisation list, sent after a
// 401) and an item whose file lies behind a redirect: from one origin to
// another, each with an account of its own, and on one origin from one
// realm's folder to another's. Every hop is answered with the account kept
// for where it leads, each realm's challenge once, and no account ever
// reaches a server or folder it was not kept for: both windows, both
// engines. The servers note every request's Authorization line.
#include "app/ProgramProcess.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace saved_accounts_test {

constexpr std::size_t kSize = 120000;
constexpr std::uint64_t kSeed = 29;

struct Account {
    const char* id;
    const char* pass;
};
constexpr Account kUserA{"user-a", "pass-a1"};
constexpr Account kUserB{"user-b", "pass-b2"};
constexpr Account kUserO{"user-o", "pass-o3"};

std::string basic(const Account& a) {
    return "Basic " +
           QByteArray((std::string(a.id) + ":" + a.pass).c_str()).toBase64().toStdString();
}

// Answers the request with `inner` when it carries `account`, else asks for
// it: 401 with the realm.
bm::test::ServerCase behind(const Account& account, const std::string& realm,
                            bm::test::ServerCase inner) {
    bm::test::ServerCase c;
    c.name = inner.name + " behind realm " + realm;
    const std::string wanted = basic(account);
    c.respond = [wanted, realm, inner](const std::string& request) -> std::vector<std::string> {
        if (bm::test::HeaderOf(request, "Authorization") == wanted)
            return inner.respond ? inner.respond(request) : inner.reply;
        return {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" + realm +
                "\"\r\nContent-Length: 0\r\n\r\n"};
    };
    return c;
}

enum class Layout {
    // /go/file.bin on A (account A) leads to /file.bin on B (account O).
    TwoOrigins,
    // /a/file.bin (realm A, account A) leads to /b/file.bin (realm B,
    // account B) on the same server.
    TwoRealms,
};

struct Row {
    const char* name;
    Layout layout;
    const char* verb;
    bool curl;
};

const Row kRows[] = {
    {"TwoOriginsMultiWindowSocket", Layout::TwoOrigins, "--uamw", false},
    {"TwoOriginsMultiWindowCurl", Layout::TwoOrigins, "--uamw", true},
    {"TwoOriginsSingleWindowSocket", Layout::TwoOrigins, "--uasw", false},
    {"TwoOriginsSingleWindowCurl", Layout::TwoOrigins, "--uasw", true},
    {"TwoRealmsMultiWindowSocket", Layout::TwoRealms, "--uamw", false},
    {"TwoRealmsMultiWindowCurl", Layout::TwoRealms, "--uamw", true},
    {"TwoRealmsSingleWindowSocket", Layout::TwoRealms, "--uasw", false},
    {"TwoRealmsSingleWindowCurl", Layout::TwoRealms, "--uasw", true},
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

// Where requests went: the server and the folder its path begins with.
struct Place {
    const bm::test::ScriptedServer* server;
    std::string folder;
    // The one account that may go there.
    Account account;
};

class SavedAccounts : public app_test::ProgramProcessTest,
                      public ::testing::WithParamInterface<Row> {};

TEST_P(SavedAccounts, EachHopTakesTheAccountKeptForIt) {
    const Row& row = GetParam();
    bm::test::ScriptedServer a;
    bm::test::ScriptedServer b;
    ASSERT_NE(a.port(), 0);
    ASSERT_NE(b.port(), 0);
    const std::string originA = "http://127.0.0.1:" + std::to_string(a.port());
    const std::string originB = "http://127.0.0.1:" + std::to_string(b.port());
    const bm::test::ServerCase file = bm::test::RangedFile(kSize, kSeed);

    std::string start;
    std::string accounts;
    std::vector<Place> places;
    if (row.layout == Layout::TwoOrigins) {
        a.setRoute("/go/file.bin",
                   behind(kUserA, "A", bm::test::RedirectTo(originB + "/file.bin")));
        b.setRoute("/file.bin", behind(kUserO, "O", file));
        start = originA + "/go/file.bin";
        accounts = originA + "/\t" + kUserA.id + "\t" + kUserA.pass + "\n" + originB + "/\t" +
                   kUserO.id + "\t" + kUserO.pass + "\n";
        places = {{&a, "/", kUserA}, {&b, "/", kUserO}};
    } else {
        a.setRoute("/a/file.bin", behind(kUserA, "A", bm::test::RedirectTo("/b/file.bin")));
        a.setRoute("/b/file.bin", behind(kUserB, "B", file));
        start = originA + "/a/file.bin";
        accounts = originA + "/a/\t" + kUserA.id + "\t" + kUserA.pass + "\n" + originA + "/b/\t" +
                   kUserB.id + "\t" + kUserB.pass + "\n";
        places = {{&a, "/a/", kUserA}, {&a, "/b/", kUserB}};
    }

    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, std::string("Retry=0\nAuthorizationCheck=1\nAuthorizationOption=0\n"
                                         "cURLengine=") +
                                 (row.curl ? "1" : "0") + "\n");
    std::ofstream(home.SettingsFolder().Child("AuthorizationList").Path(), std::ios::binary)
        << accounts;
    startFirst();
    const Run handOver = run({row.verb, QString::fromStdString(start)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(bm::test::spinUntil(
        [&] { return bm::test::readFileBytes(history).find("\tfile.bin\t") != std::string::npos; },
        60000))
        << firstErrors.toStdString();
    EXPECT_NE(bm::test::readFileBytes(history).find("\tOK\tfile.bin\t"), std::string::npos)
        << bm::test::readFileBytes(history);
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/file.bin") ==
                bm::test::testBytes(kSize, kSeed));

    // Each place got its own account, and no other.
    std::map<std::string, int> answered;
    for (const Place& place : places) {
        const std::string key = std::to_string(place.server->port()) + place.folder;
        for (const std::string& request : place.server->requests()) {
            const std::string target = request.substr(request.find(' ') + 1);
            if (!target.starts_with(place.folder))
                continue;
            const std::string sent = bm::test::HeaderOf(request, "Authorization");
            if (sent.empty())
                continue;
            EXPECT_EQ(sent, basic(place.account)) << key << ": " << request;
            ++answered[key];
        }
        EXPECT_GE(answered[key], 1) << key << " never got " << place.account.id << "'s account";
    }
}

INSTANTIATE_TEST_SUITE_P(Program, SavedAccounts, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace saved_accounts_test
