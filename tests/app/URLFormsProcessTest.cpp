// The built program with URLs as the web writes them: a host that is an
// IPv6 address ("http://[::1]:PORT/...") handed to both download windows
// with both engines, and to the extractor, against nginx listening on ::1;
// and a damaged scheme of a secure transport typed into the single-download
// window, against a server that records how each request came: never in
// clear with the URL's credentials or token.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "support/NginxServer.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace url_forms_process_test {

using bm::test::spinUntil;

std::string historyOf(const app_test::IsolatedHome& home) {
    return bm::test::readFileBytes(home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt");
}

class IPv6HostProcess : public app_test::ProgramProcessTest,
                        public ::testing::WithParamInterface<int /*cURLengine*/> {};

TEST_P(IPv6HostProcess, BothWindowsDownloadFromAnIPv6Host) {
    bm::test::NginxOptions o;
    o.ipv6 = true;
    bm::test::NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, "Retry=0\ncURLengine=" + std::to_string(GetParam()) + "\n");
    startFirst();
    int n = 0;
    for (const char* verb : {"--uamw", "--uasw"}) {
        SCOPED_TRACE(verb);
        const std::string name = "v6-" + std::to_string(++n) + ".bin";
        bm::test::writeTestFile(nginx.root(), name, 300 * 1024, 90 + n);
        const std::string url = nginx.url("/" + name);
        ASSERT_EQ(url.rfind("http://[::1]:", 0), 0u) << url;
        const Run r = run({verb, QString::fromStdString(url)});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        ASSERT_TRUE(spinUntil(
            [&] { return historyOf(home).find("\t" + url + "\t") != std::string::npos; }, 120000))
            << historyOf(home) << firstErrors.toStdString();
        EXPECT_NE(historyOf(home).find("\tOK\t" + name + "\t" + url + "\t"), std::string::npos)
            << historyOf(home);
        EXPECT_EQ(bm::test::firstDifference(downloads + "/" + name, nginx.root() + "/" + name), -1);
    }
    // Every request named the host as a browser does.
    for (const bm::test::NginxAccessEntry& e : nginx.accessLog())
        EXPECT_EQ(e.header("host"), "[::1]:" + std::to_string(nginx.port())) << e.line;
}

INSTANTIATE_TEST_SUITE_P(Engines, IPv6HostProcess, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

class URLFormsProcess : public app_test::ProgramProcessTest {};

// A crawl begun at a page on an IPv6 host lists the page's links, resolved
// against that host.
TEST_F(URLFormsProcess, TheExtractorCrawlsAPageOnAnIPv6Host) {
    bm::test::NginxOptions o;
    o.ipv6 = true;
    bm::test::NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    ASSERT_TRUE(bm::test::writeFileBytes(nginx.root() + "/page.html",
                                         "<html><body><a href=\"next.zip\">next</a>"
                                         "<a href=\"/dir/other.zip\">other</a></body></html>"));
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path()) << "URLListSave=1\n";
    startFirst();
    const std::string start = nginx.url("/page.html");
    EXPECT_EQ(run({"--extu", QString::fromStdString(start)}).exitCode, 0);
    const std::string list = home.SettingsFolder().Child("URLlist.txt").Path().string();
    const std::string next = nginx.url("/next.zip");
    const std::string other = nginx.url("/dir/other.zip");
    EXPECT_TRUE(spinUntil(
        [&] {
            const std::string saved = bm::test::readFileBytes(list);
            return saved.find(next) != std::string::npos && saved.find(other) != std::string::npos;
        },
        30000))
        << bm::test::readFileBytes(list) << firstErrors.toStdString();
    ASSERT_FALSE(nginx.accessLog().empty());
    EXPECT_EQ(nginx.accessLog().front().request, "GET /page.html HTTP/1.0");
}

// What a recorded request is: sent in clear as HTTP, or anything else (a
// TLS handshake begins with the byte 0x16).
bool inClear(const std::string& request) {
    return request.rfind("GET ", 0) == 0 || request.rfind("HEAD ", 0) == 0 ||
           request.rfind("POST ", 0) == 0;
}

class SecureSchemeProcess : public app_test::ProgramProcessTest,
                            public ::testing::WithParamInterface<int /*cURLengine*/> {};

// A URL typed into the single window's field whose scheme is a damaged
// "https" or another secure one: its password and token never go out in
// clear. The server listens in plain; what it records tells how the program
// came.
TEST_P(SecureSchemeProcess, ADamagedSecureSchemeNeverGoesOutInClear) {
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    bm::test::ServerCase file;
    file.name = "private file";
    file.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd"};
    server.setDefaultCase(file);
    app_test::DriverClient driver;
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Log_kiroku=1\nRetry=0\nTimeOut=5\ncURLengine=" +
                                                    std::to_string(GetParam()) + "\n"));
    const std::string port = std::to_string(server.port());
    const Run opened =
        run({"--uasw", QString::fromStdString("http://127.0.0.1:" + port + "/placeholder.bin")});
    ASSERT_EQ(opened.exitCode, 0) << opened.errors;
    ASSERT_TRUE(driver({"wait-window", "Downloader"}).ok) << firstErrors.toStdString();
    const std::string secret = QByteArray("user:secret").toBase64().toStdString();
    int n = 0;
    for (const char* scheme : {"ttps", "sftp", "ftps"}) {
        SCOPED_TRACE(scheme);
        const std::string name = "private" + std::to_string(++n) + ".bin";
        const std::string typed =
            std::string(scheme) + "://user:secret@127.0.0.1:" + port + "/" + name + "?token=abc";
        const std::string before = historyOf(home);
        const auto linesBefore = std::count(before.begin(), before.end(), '\n');
        ASSERT_TRUE(driver({"set", "Downloader", "EditField1", typed}).ok);
        ASSERT_TRUE(driver({"press", "Downloader", "PushButton1"}).ok);
        // The item ends, one way or another, with its history line.
        EXPECT_TRUE(spinUntil(
            [&] {
                const std::string h = historyOf(home);
                return std::count(h.begin(), h.end(), '\n') > linesBefore &&
                       h.find(name) != std::string::npos;
            },
            60000))
            << historyOf(home) << firstErrors.toStdString();
        for (const std::string& r : server.requests()) {
            EXPECT_FALSE(inClear(r)) << r;
            EXPECT_EQ(r.find("token=abc"), std::string::npos) << r;
            EXPECT_EQ(r.find(secret), std::string::npos) << r;
        }
        EXPECT_EQ(historyOf(home).find("\tOK\t" + name), std::string::npos) << historyOf(home);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SecureSchemeProcess, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

} // namespace url_forms_process_test
