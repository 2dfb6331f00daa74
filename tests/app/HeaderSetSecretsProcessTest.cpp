// The built program with the curl engine and a header set whose lines carry
// a bearer token, a session cookie and a proxy's password, with no proxy in
// use. While curl runs, held by the server at a known point (the probe's
// answer, then the rest of the body), its command line, which every user of
// the machine reads in /proc/<pid>/cmdline, holds none of them: in the
// multi-download window's probe and download, and in the single-download
// window's download (its probe is the program's own socket). The server
// still gets the token and the cookie, and never the proxy's password.
#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "support/ChildProcesses.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace header_set_secrets_test {

using bm::test::spinUntil;

constexpr const char* kToken = "tok-9f3c71";
constexpr const char* kSession = "sess-51ab07";
constexpr const char* kProxyPassword = "cHg6cHctODg=";
const std::string kFreeText =
    std::string("Authorization: Bearer ") + kToken + "\r\nCookie: session=" + kSession +
    "\r\nProxy-Authorization: Basic " + kProxyPassword + "\r\nX-Trace: seven";

constexpr std::size_t kSize = 200000;
// What the server sends of the body before it holds the rest.
constexpr std::size_t kFirstPart = 1000;

struct Row {
    const char* name;
    const char* verb;
    // The window probes with curl (the multi-download window) rather than
    // with its own socket.
    bool curlProbe;
};

const Row kRows[] = {
    {"MultiWindow", "--uamw", true},
    {"SingleWindow", "--uasw", false},
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

class HeaderSetSecrets : public app_test::ProgramProcessTest,
                         public ::testing::WithParamInterface<Row> {
protected:
    // The command lines of the program's running curl processes that hold
    // `option` as an argument of its own.
    std::vector<std::string> curlLinesWith(const std::string& option) const {
        std::vector<std::string> lines;
        for (const int pid :
             bm::test::ChildrenNamed("curl", static_cast<int>(first->processId()))) {
            const std::string line = bm::test::CommandLineOf(pid);
            if (line.find(std::string(1, '\0') + option + '\0') != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }
};

void expectNoSecret(const std::string& commandLine) {
    for (const char* secret : {kToken, kSession, kProxyPassword, "Bearer", "session="})
        EXPECT_EQ(commandLine.find(secret), std::string::npos)
            << secret << " in " << ::testing::PrintToString(commandLine);
}

TEST_P(HeaderSetSecrets, NeverStandInCurlsCommandLine) {
    const Row& row = GetParam();
    const std::string body = bm::test::testBytes(kSize, 63);
    auto holdProbe = std::make_shared<std::atomic<bool>>(true);
    auto holdBody = std::make_shared<std::atomic<bool>>(true);
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    bm::test::ServerCase file;
    file.name = "a file held at the probe and in the middle of its body";
    file.respond = [body](const std::string& request) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        if (request.starts_with("HEAD "))
            return std::vector<std::string>{head};
        return std::vector<std::string>{head + body.substr(0, kFirstPart), body.substr(kFirstPart)};
    };
    file.holdWhile = [holdProbe](const std::string& request) {
        return request.starts_with("HEAD ") && *holdProbe;
    };
    file.holdRestWhile = [holdBody] {
        return holdBody->load();
    };
    server.setRoute("/secret.bin", file);

    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, "Retry=0\ncURLengine=1\nbunkatuDL=1\nCustomHeaderCheck=1\n"
                             "CustomHeaderSelect=1\n");
    std::ofstream(home.SettingsFolder().Child("CustomHeader").Path(), std::ios::binary)
        << app_test::CustomHeaderSets("with secrets", kFreeText);
    startFirst();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/secret.bin";
    const Run handOver = run({row.verb, QString::fromStdString(url)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;

    if (row.curlProbe) {
        std::vector<std::string> probes;
        ASSERT_TRUE(spinUntil(
            [&] {
                probes = curlLinesWith("-I");
                return !probes.empty();
            },
            30000))
            << "no curl probe ran\n"
            << firstErrors.toStdString();
        for (const std::string& line : probes)
            expectNoSecret(line);
    }
    *holdProbe = false;

    const std::string saved = downloads + "/secret.bin";
    std::vector<std::string> downloadsRunning;
    ASSERT_TRUE(spinUntil(
        [&] {
            downloadsRunning = curlLinesWith("-o");
            return !downloadsRunning.empty() && QFileInfo(QString::fromStdString(saved)).size() >=
                                                    static_cast<qint64>(kFirstPart);
        },
        30000))
        << "curl's download never began\n"
        << firstErrors.toStdString();
    for (const std::string& line : downloadsRunning) {
        EXPECT_NE(line.find(url), std::string::npos) << "not this item's download";
        expectNoSecret(line);
    }
    *holdBody = false;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] {
            return bm::test::readFileBytes(history).find("\t" + url + "\t") != std::string::npos;
        },
        60000))
        << firstErrors.toStdString();
    EXPECT_NE(bm::test::readFileBytes(history).find("\tOK\tsecret.bin\t"), std::string::npos)
        << bm::test::readFileBytes(history);
    EXPECT_TRUE(bm::test::readFileBytes(saved) == body);

    // The lines reached the server all the same, but for the proxy's.
    const std::vector<std::string> requests = server.requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& r : requests) {
        EXPECT_TRUE(bm::test::Carries(r, std::string("Authorization: Bearer ") + kToken)) << r;
        EXPECT_TRUE(bm::test::Carries(r, std::string("Cookie: session=") + kSession)) << r;
        EXPECT_TRUE(bm::test::Carries(r, "X-Trace: seven")) << r;
        EXPECT_EQ(r.find(kProxyPassword), std::string::npos) << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Program, HeaderSetSecrets, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace header_set_secrets_test
