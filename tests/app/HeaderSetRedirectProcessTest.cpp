// The built program with a custom header set whose free-text slot holds an
// Authorization and a Cookie line: items handed over by a second start
// (--uamw to the multi-download window, --uasw to the single-download window,
// whose 2 MB file is split in five) are redirected by server A to another
// port, to the name localhost or from https to http, and the target receives
// none of the set's credential lines, in both engines.
#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "support/LoopbackName.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace header_set_process_test {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kSplitSize = 2u << 20;

enum class Hop { OtherPort, OtherHostName, HttpsToHttp };

struct Row {
    const char* name;
    const char* verb;
    Hop hop;
};

// The https start reaches only curl: the program checks certificates against
// the system's authorities, which know no test authority (curl is pointed at
// it by CURL_CA_BUNDLE), and the single-download window probes with its own
// socket whatever its engine.
const Row kRows[] = {
    {"multi window, another port", "--uamw", Hop::OtherPort},
    {"multi window, the name localhost", "--uamw", Hop::OtherHostName},
    {"multi window, https to http", "--uamw", Hop::HttpsToHttp},
    {"single window, another port", "--uasw", Hop::OtherPort},
    {"single window, the name localhost", "--uasw", Hop::OtherHostName},
};

class HeaderSetRedirectProcess : public app_test::ProgramProcessTest,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(HeaderSetRedirectProcess, TheSetsCredentialLinesStayWithTheFirstServer) {
    const int curl = GetParam();
    bm::test::TestCertificates certs;
    ASSERT_TRUE(certs.ok()) << certs.error();
    ScriptedServer a;
    ScriptedServer b;
    ScriptedServer secure(certs.serverPem(), certs.serverKey());
    ASSERT_NE(a.port(), 0);
    ASSERT_NE(b.port(), 0);
    ASSERT_NE(secure.port(), 0);
    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, "Retry=0\ncURLengine=" + std::to_string(curl) +
                                 "\nCustomHeaderCheck=1\nCustomHeaderSelect=1\n");
    const rt::FolderItem settings = home.SettingsFolder();
    std::ofstream(settings.Child("CustomHeader").Path(), std::ios::binary)
        << app_test::CustomHeaderSets("with credentials", bm::test::kCredentialFreeText);
    qputenv("CURL_CA_BUNDLE", QByteArray::fromStdString(certs.caPem()));
    startFirst();
    qunsetenv("CURL_CA_BUNDLE");

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    int n = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        if (row.hop == Hop::HttpsToHttp && !curl)
            continue;
        if (row.hop == Hop::OtherHostName && !bm::test::LocalhostIsLoopback())
            continue;
        ++n;
        const bool split = std::string(row.verb) == "--uasw";
        const std::string from = "/from" + std::to_string(n) + ".bin";
        const std::string to = "/to" + std::to_string(n) + ".bin";
        std::string start = "http://127.0.0.1:" + std::to_string(a.port()) + from;
        std::string target = "http://127.0.0.1:" + std::to_string(b.port()) + to;
        ScriptedServer* redirecting = &a;
        ScriptedServer* serving = &b;
        if (row.hop == Hop::OtherHostName) {
            target = "http://localhost:" + std::to_string(a.port()) + to;
            serving = &a;
        } else if (row.hop == Hop::HttpsToHttp) {
            start = "https://127.0.0.1:" + std::to_string(secure.port()) + from;
            redirecting = &secure;
        }
        redirecting->setRoute(from, bm::test::RedirectTo(target));
        serving->setRoute(to, bm::test::RangedFile(split ? kSplitSize : 70 * 1024, 40 + n));
        const std::size_t before = serving->requests().size();

        const Run handOver = run({row.verb, QString::fromStdString(start)});
        EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;
        // The history line names the item by the URL it began at (the
        // single-download window) or by the one it ended at (the other).
        auto ended = [&] {
            const std::string text = bm::test::readFileBytes(history);
            return text.find("\t" + start + "\t") != std::string::npos ||
                   text.find("\t" + target + "\t") != std::string::npos;
        };
        ASSERT_TRUE(spinUntil(ended, 120000))
            << bm::test::readFileBytes(history) << firstErrors.toStdString();
        EXPECT_NE(bm::test::readFileBytes(history).find("\tOK\tto" + std::to_string(n) + ".bin\t"),
                  std::string::npos)
            << bm::test::readFileBytes(history);

        std::vector<std::string> atFirst;
        for (const std::string& r : redirecting->requests())
            if (r.find(" " + from + " ") != std::string::npos)
                atFirst.push_back(r);
        ASSERT_FALSE(atFirst.empty());
        for (const char* line : bm::test::kSetCredentialLines)
            EXPECT_TRUE(bm::test::Carries(atFirst.front(), line)) << line << "\n"
                                                                  << atFirst.front();
        // No proxy is used: the proxy's password goes nowhere.
        EXPECT_FALSE(bm::test::Carries(atFirst.front(), bm::test::kSetProxyLine))
            << atFirst.front();
        std::size_t ranged = 0;
        const std::vector<std::string> atSecond = serving->requests();
        for (std::size_t i = before; i < atSecond.size(); ++i) {
            const std::string& r = atSecond[i];
            if (r.find(" " + to + " ") == std::string::npos)
                continue;
            EXPECT_TRUE(bm::test::Carries(r, bm::test::kSetOtherLine)) << r;
            for (const char* line : bm::test::kSetCredentialLines)
                EXPECT_FALSE(bm::test::Carries(r, line)) << line << "\n" << r;
            EXPECT_FALSE(bm::test::Carries(r, bm::test::kSetProxyLine)) << r;
            const std::string range = bm::test::HeaderOf(r, "Range");
            if (!range.empty() && range != "bytes=0-" && range != "bytes=10240-")
                ++ranged;
        }
        if (split) {
            EXPECT_EQ(ranged, 5u) << "the file was split in five";
        }
    }
    EXPECT_EQ(first->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Engines, HeaderSetRedirectProcess, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "Curl" : "Socket");
                         });

} // namespace header_set_process_test
