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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// The history of a run names its URLs, a token in the query included: the
// real program keeps it where only its user can read it, also when an older
// run left the folders open.
TEST_F(LocalUserProcessTest, TheHistoryIsReadableByItsOwnerAlone) {
    bm::test::ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    site.setDefaultCase(file("body"));
    const std::string logs = home.root + "/home/Documents/Brackenmoore/logs";
    ASSERT_TRUE(std::filesystem::create_directories(logs));
    for (const std::string& folder : {logs, logs + "/.."})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    writeSettings(home.root + "/downloads", "Log_hozon=1\n");
    startFirst();
    const std::string url =
        "http://127.0.0.1:" + std::to_string(site.port()) + "/f.bin?access_token=s3cret";
    EXPECT_EQ(run({"--uamw", QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::readFileBytes(history()).find("\tOK\t") != std::string::npos; },
        60000))
        << firstErrors.toStdString();
    auto mode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(logs + "/.."), 0700u);
    EXPECT_EQ(mode(logs), 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
        EXPECT_NE(bm::test::readFileBytes(entry.path()).find("access_token=s3cret"),
                  std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 2) << "the backup file and the day's file";
}

// The real program's saved queues: a URL handed over with its password is
// saved without it, the password kept in the credential store (here the
// owner-only file, as no keyring answers), and the next start restores it
// into the queue, whose next save keeps it again.
struct SavedQueueCase {
    const char* name;
    const char* verb;
    const char* settings;
    const char* file;
};

class SavedQueueProcessTest : public LocalUserProcessTest,
                              public ::testing::WithParamInterface<SavedQueueCase> {
protected:
    // Starts the program, lets `during` act on it, and quits it as the
    // session's end would.
    void runOnce(const std::function<void()>& during) {
        startFirst();
        during();
        first->terminate();
        ASSERT_TRUE(first->waitForFinished(30000));
        EXPECT_EQ(first->exitCode(), 0) << firstErrors.toStdString();
    }
    std::string credentials() const {
        const std::string raw =
            bm::test::readFileBytes(home.SettingsFolder().Child("credentials").Path().string());
        return QByteArray::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
    }
};

TEST_P(SavedQueueProcessTest, KeepsThePasswordOfAURLInTheStore) {
    const SavedQueueCase& c = GetParam();
    const std::string password = "pa55word";
    const std::string url = "ftp://user:" + password + "@127.0.0.1:9/f.bin";
    const std::string inStore[] = {password,
                                   QByteArray::fromStdString(password).toBase64().toStdString()};
    ASSERT_TRUE(rt::FolderItem(home.SettingsFolder()).CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path()) << c.settings;
    const std::string file = home.SettingsFolder().Child(c.file).Path().string();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::string saved = bm::test::readFileBytes(file);
        EXPECT_NE(saved.find("ftp://user@127.0.0.1:9/f.bin"), std::string::npos) << saved;
        EXPECT_EQ(saved.find(password), std::string::npos) << saved;
        const std::string stored = credentials();
        EXPECT_TRUE(stored.find(inStore[0]) != std::string::npos ||
                    stored.find(inStore[1]) != std::string::npos)
            << stored;
    };
    runOnce([&] {
        EXPECT_EQ(run({c.verb, QString::fromStdString(url)}).exitCode, 0);
        ASSERT_TRUE(spinUntil([&] { return traced().find(url) != std::string::npos; }, 30000));
    });
    check("first run");
    // The restored window saves its own state when the program quits again.
    runOnce([] {});
    check("restored and saved again");
}

const SavedQueueCase kSavedQueues[] = {
    {"MultiDownloadWindow", "--uamw", "MDLwindowListSave=1\nSDLwindowListSave=0\n", "MDLlist_1"},
    {"SingleDownloadWindow", "--uasw", "SDLwindowListSave=1\nMDLwindowListSave=0\n", "SDLlist_1"},
};

INSTANTIATE_TEST_SUITE_P(App, SavedQueueProcessTest, ::testing::ValuesIn(kSavedQueues),
                         [](const auto& info) { return std::string(info.param.name); });

// The extractor's saved list, through the real program: a crawl begun at a
// URL with a password lists links found on that page; the list file holds
// neither the page's password nor a link's, the credential store does.
TEST_F(LocalUserProcessTest, TheExtractorsSavedListKeepsNoPasswordOfAURL) {
    bm::test::ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    const std::string body = "<a href=\"next.html\">x</a>";
    bm::test::ServerCase page;
    page.name = "page";
    page.reply = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body};
    site.setDefaultCase(page);
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path()) << "URLListSave=1\n";
    startFirst();
    const std::string start =
        "http://me:cr4wl-pw@127.0.0.1:" + std::to_string(site.port()) + "/index.html";
    EXPECT_EQ(run({"--extu", QString::fromStdString(start)}).exitCode, 0);
    const std::string list = home.SettingsFolder().Child("URLlist.txt").Path().string();
    const std::string credentials = home.SettingsFolder().Child("credentials").Path().string();
    const std::string secret = QByteArray("cr4wl-pw").toBase64().toStdString();
    // The list is written, then its passwords.
    EXPECT_TRUE(spinUntil(
        [&] {
            return bm::test::readFileBytes(list).find("next.html") != std::string::npos &&
                   QByteArray::fromPercentEncoding(
                       QByteArray::fromStdString(bm::test::readFileBytes(credentials)))
                           .toStdString()
                           .find(secret) != std::string::npos;
        },
        30000))
        << firstErrors.toStdString();
    const std::string saved = bm::test::readFileBytes(list);
    EXPECT_NE(saved.find("http://me@127.0.0.1:"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("cr4wl-pw"), std::string::npos) << saved;
}

// The running copy under the usual limit of 1024 file descriptors, and more
// idle connections to its bridge than that: it stays the running copy, and a
// second start, while they are open and after they have closed, is handed to
// it instead of starting a copy of its own.
TEST_F(LocalUserProcessTest, IdleConnectionsPastTheDescriptorLimitLeaveTheBridgeServing) {
    constexpr rlim_t kLimit = 1024;
    constexpr int kIdle = 1040;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kIdle + 256)
        GTEST_SKIP() << "this process may not open " << kIdle << " connections";
    rlimit raised = own;
    raised.rlim_cur = std::max<rlim_t>(own.rlim_cur, kIdle + 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    firstChildSetup = [] {
        const rlimit usual{kLimit, kLimit};
        ::setrlimit(RLIMIT_NOFILE, &usual);
    };
    startFirst();

    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = app::SecondStart::SocketPath();
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    std::vector<int> idle;
    int refused = 0;
    std::string why;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        idle.push_back(fd);
        int result = -1;
        int error = 0;
        spinUntil([&] {
            if (result != 0) {
                result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                error = errno;
            }
            return result == 0 || error != EAGAIN;
        });
        if (result != 0) {
            ++refused;
            why = std::strerror(error);
        }
    }
    EXPECT_EQ(refused, 0) << "connections refused by the running copy: " << why;

    const Run whileOpen = run({"--uamw", "http://127.0.0.1/while-open"});
    EXPECT_EQ(whileOpen.exitCode, 0) << whileOpen.errors;
    for (int fd : idle)
        ::close(fd);
    const Run afterwards = run({"--uamw", "http://127.0.0.1/afterwards"});
    EXPECT_EQ(afterwards.exitCode, 0) << afterwards.errors;
    ::setrlimit(RLIMIT_NOFILE, &own);

    EXPECT_TRUE(spinUntil([&] {
        return traced().find("uamw\thttp://127.0.0.1/while-open\n") != std::string::npos &&
               traced().find("uamw\thttp://127.0.0.1/afterwards\n") != std::string::npos;
    })) << traced();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(first->state(), QProcess::Running) << firstErrors.toStdString();
}

} // namespace
