// The real program on a machine shared with other local users: what another
// user's programs can reach of it, and what of it they can read.
#include "app/ProgramProcess.h"
#include "support/ForeignListener.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using bm::test::spinUntil;

class LocalUserProcessTest : public app_test::ProgramProcessTest {
protected:
    std::string history() const {
        return home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    }
    // Waits until the history notes the file as downloaded.
    bool downloaded(const std::string& name) {
        return spinUntil(
            [&] {
                return bm::test::readFileBytes(history()).find("\tOK\t" + name + "\t") !=
                       std::string::npos;
            },
            60000);
    }
};

bm::test::ServerCase file(const std::string& body) {
    bm::test::ServerCase c;
    c.name = "file";
    c.reply = {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body};
    return c;
}

// The chat link starts with the program and goes to the chat program's first
// port, where a program of another user listens and offers a chat line with
// a URL. The program closes that connection without a word, and nothing of
// the line is downloaded: a URL handed over afterwards is, alone.
TEST_F(LocalUserProcessTest, TheChatLinkLeavesAListenerOfAnotherUserUnread) {
    bm::test::ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    site.setRoute("/chat.bin", file("from the chat"));
    site.setRoute("/after.bin", file("handed over"));
    const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
    bm::test::ForeignListener stranger(12800, "MSCCget " + origin + "/chat.bin\n\n");
    if (!stranger.ok())
        GTEST_SKIP() << stranger.whyNot();
    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, "KidouLink=1\nQBLKDLtoroku=3\n");
    startFirst();
    ASSERT_TRUE(spinUntil(
        [&] {
            return stranger.closedByPeer() || !stranger.received().empty() ||
                   !site.requests().empty();
        },
        30000))
        << firstErrors.toStdString();
    EXPECT_TRUE(stranger.closedByPeer());
    EXPECT_EQ(stranger.received(), "") << "no greeting";

    const Run second = run({"--uamw", QString::fromStdString(origin + "/after.bin")});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    ASSERT_TRUE(downloaded("after.bin"))
        << bm::test::readFileBytes(history()) << firstErrors.toStdString();
    for (const std::string& r : site.requests())
        EXPECT_EQ(r.find("/chat.bin"), std::string::npos) << r;
    EXPECT_FALSE(rt::FolderItem(downloads + "/chat.bin").Exists());
}

} // namespace
