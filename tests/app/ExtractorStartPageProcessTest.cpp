// The real program's web extraction (--extu) from a start address that the
// site sends elsewhere, as example.com sends a browser on to www.example.com.
#include "app/ProgramProcess.h"
#include "support/LoopbackName.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using app_test::ProgramProcessTest;
using bm::test::spinUntil;

bm::test::ServerCase htmlPage(const std::string& body) {
    bm::test::ServerCase c;
    c.name = "page";
    c.reply = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body};
    return c;
}

// A start page answered with a redirect to another host name: the links of
// the page it leads to are that host's, listed and followed under the
// same-host rule, as the same page fetched directly is.
TEST_F(ProgramProcessTest, AStartPageRedirectedToAnotherHostListsItsLinks) {
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    const std::string other = "http://localhost:" + port;
    bm::test::ServerCase moved;
    moved.name = "moved";
    moved.reply = {"HTTP/1.0 301 Moved Permanently\r\nLocation: " + other +
                   "/index.html\r\nContent-Length: 0\r\n\r\n"};
    server.setRoute("/", moved);
    server.setRoute("/index.html",
                    htmlPage("<a href=\"a.html\">a</a> <a href=\"/b/b.html?x=1&amp;y=2\">b</a>"));
    server.setRoute("/a.html", htmlPage("a"));
    server.setRoute("/b/b.html?x=1&y=2", htmlPage("b"));
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path())
        << "LinkChosa=1\nKaisou=0\nChofuku=0\nSameHostCheck=0\nURLListSave=1\n";
    startFirst();
    const Run second = run({"--extu", QString::fromStdString("http://127.0.0.1:" + port + "/")});
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const rt::FolderItem list = home.SettingsFolder().Child("URLlist.txt");
    std::string saved;
    ASSERT_TRUE(spinUntil(
        [&] {
            std::ifstream in(list.Path(), std::ios::binary);
            saved = std::string(std::istreambuf_iterator<char>(in), {});
            return !saved.empty();
        },
        30000))
        << server.requests().size() << " requests\n"
        << firstErrors.toStdString();
    EXPECT_NE(saved.find(other + "/a.html"), std::string::npos) << saved;
    EXPECT_NE(saved.find(other + "/b/b.html?x=1&y=2"), std::string::npos) << saved;
    // Each page asked for once, of the host it is on.
    std::vector<std::string> asked;
    for (const std::string& r : server.requests()) {
        const std::size_t a = r.find(' ');
        const std::size_t h = r.find("\r\nHost: ");
        asked.push_back(r.substr(h + 8, r.find(':', h + 8) - h - 8) +
                        r.substr(a + 1, r.find(' ', a + 1) - a - 1));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"127.0.0.1/", "localhost/index.html",
                                               "localhost/a.html", "localhost/b/b.html?x=1&y=2"}));
    EXPECT_EQ(first->state(), QProcess::Running);
}

} // namespace
