// The built program with saved accounts and items whose URLs are written as
// sites and people write them: a backslash for a "/", the address in hex or
// in percent escapes, three slashes after the scheme. Each URL names the one
// server on 127.0.0.1, and the account kept for that server goes with every
// request to it, however the URL spells it, while the account kept for a host
// the URL only seems to name ("good.example" after a backslash) never does:
// both windows (the single window splitting each file), both engines. The
// server notes every request's Authorization line.
#include "app/ProgramProcess.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace url_spellings_test {

// Above the single window's split size: each item is split in five.
constexpr std::size_t kSize = 600000;
constexpr std::uint64_t kSeed = 41;

std::string basic(const std::string& id, const std::string& pass) {
    return "Basic " + QByteArray::fromStdString(id + ":" + pass).toBase64().toStdString();
}

struct Spelling {
    const char* name; // the file's name
    // The URL with "PORT" for the server's port.
    const char* url;
};
const Spelling kSpellings[] = {
    {"plain.bin", "http://127.0.0.1:PORT/plain.bin"},
    {"backslash.bin", "http://127.0.0.1:PORT\\@good.example/backslash.bin"},
    {"hex.bin", "http://0x7f.0.0.1:PORT/hex.bin"},
    {"escaped.bin", "http://127.0.0.%31:PORT/escaped.bin"},
    {"slashes.bin", "http:///127.0.0.1:PORT/slashes.bin"},
};

struct Row {
    const char* name;
    const char* verb;
    bool curl;
};
const Row kRows[] = {
    {"MultiWindowSocket", "--uamw", false},
    {"MultiWindowCurl", "--uamw", true},
    {"SingleWindowSocket", "--uasw", false},
    {"SingleWindowCurl", "--uasw", true},
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

class URLSpellings : public app_test::ProgramProcessTest,
                     public ::testing::WithParamInterface<Row> {};

TEST_P(URLSpellings, TheServerGetsItsOwnAccountHoweverItsURLIsWritten) {
    const Row& row = GetParam();
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase(bm::test::RangedFile(kSize, kSeed));
    const std::string port = std::to_string(server.port());

    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, std::string("Retry=0\nAuthorizationCheck=1\nAuthorizationOption=1\n"
                                         "cURLengine=") +
                                 (row.curl ? "1" : "0") + "\n");
    std::ofstream(home.SettingsFolder().Child("AuthorizationList").Path(), std::ios::binary)
        << "http://127.0.0.1:" << port << "/\tloop\tpw-loop\n"
        << "http://good.example/\tgood\tpw-good\n";
    startFirst();
    auto urlOf = [&](const Spelling& s) {
        return rt::ReplaceAll(s.url, "PORT", port);
    };
    QStringList args{row.verb};
    for (const Spelling& s : kSpellings)
        args << QString::fromStdString(urlOf(s));
    const Run handOver = run(args);
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    // The history's line of an item ends with its URL as it was handed over.
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    auto ended = [&](const Spelling& s) {
        return bm::test::readFileBytes(history).find("\t" + urlOf(s) + "\t") != std::string::npos;
    };
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            for (const Spelling& s : kSpellings)
                if (!ended(s))
                    return false;
            return true;
        },
        120000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();
    for (const Spelling& s : kSpellings) {
        EXPECT_NE(bm::test::readFileBytes(history).find(std::string("\tOK\t") + s.name + "\t" +
                                                        urlOf(s) + "\t"),
                  std::string::npos)
            << s.name << "\n"
            << bm::test::readFileBytes(history);
        EXPECT_TRUE(bm::test::readFileBytes(downloads + "/" + s.name) ==
                    bm::test::testBytes(kSize, kSeed))
            << s.name;
    }

    const std::string own = basic("loop", "pw-loop");
    for (const Spelling& s : kSpellings) {
        int asked = 0;
        for (const std::string& request : server.requests()) {
            const std::string line = request.substr(0, request.find("\r\n"));
            if (!line.ends_with(std::string("/") + s.name + " HTTP/1.1") &&
                !line.ends_with(std::string("/") + s.name + " HTTP/1.0"))
                continue;
            ++asked;
            EXPECT_EQ(bm::test::HeaderOf(request, "Authorization"), own)
                << s.name << ": " << request;
        }
        EXPECT_GE(asked, 1) << s.name << " was never asked for";
    }
}

INSTANTIATE_TEST_SUITE_P(Program, URLSpellings, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace url_spellings_test
