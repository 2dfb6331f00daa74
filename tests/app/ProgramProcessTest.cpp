/*
 * Runs the built program as separate processes and checks how they behave together: a later start
 * hands its URLs over a local socket to the copy already running and exits, while that copy does
 * the work. Most tests start the first copy, run further starts to their end, then look at exit
 * codes, error output, the trace file the running copy writes, or the requests a scripted local
 * server received. The rest cover the start and the end of a copy: the settings file written at a
 * quit, the permissions of the settings folder, and starts that must fail. As the copies work on
 * their own, results are waited for, not read at once.
 */
#include "app/ProgramProcess.h"
#include "app/IsolatedHome.h"
#include "app/SecondStart.h"
#include "app/SecondStartCodec.h"
#include "common/InterfaceTexts.h"
#include "support/LoopbackName.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using app::SecondStart;
using app::SecondStartCodec;
using app_test::kProgram;
using app_test::ProgramProcessTest;
using bm::test::spinUntil;

// A page for the running copy's web extraction to fetch.
bm::test::ServerCase page() {
    // The Content-Length must equal the body: "no links." is 9 bytes. The body holds no link, so
    // an extraction that starts here has nowhere further to go.
    bm::test::ServerCase c;
    c.name = "page";
    c.reply = {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nno links."};
    return c;
}

TEST_F(ProgramProcessTest, ASecondStartHandsItsURLToTheRunningCopyAndExits) {
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase(page());
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    startFirst();
    // The messages are handled in order; the web extraction fetches its page
    // in the running copy.
    const Run second = run({"--uasw", "http://127.0.0.1/a", "--extu", site + "/e"});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    ASSERT_TRUE(server.waitForRequests(1, 30000)) << firstErrors.toStdString();
    // A search backwards from position 0 can match only at the very start, so this asks whether
    // the request begins with that line.
    EXPECT_EQ(server.requests()[0].rfind("GET /e HTTP/1.0\r\n", 0), 0u) << server.requests()[0];
    EXPECT_FALSE(firstErrors.contains("not opened")) << firstErrors.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The real program crawls a site across folders and two host names: every
// page is fetched once, each with exactly the cookies a browser would send
// (the cookie a subfolder page set for path=/ on every page of its host, none
// on the other host).
TEST_F(ProgramProcessTest, AnExtuCrawlSendsEachPageTheCookiesABrowserWould) {
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "the name localhost does not lead to 127.0.0.1 on this system";
    // Each extra header must bring its own line end, because the blank line that closes the
    // headers follows it directly.
    auto pageWith = [](const std::string& body, const std::string& headers = "") {
        bm::test::ServerCase c;
        c.name = "page";
        c.reply = {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body};
        return c;
    };
    auto links = [](const std::vector<std::string>& to) {
        std::string body;
        for (const std::string& t : to)
            body += "<a href=\"" + t + "\">x</a> ";
        return body;
    };
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    const std::string site = "http://127.0.0.1:" + port;
    const std::string other = "http://localhost:" + port;
    // The links lead to the same pages by several ways: "../b/p.html" here and "/b/p.html" in
    // q.html are one page, and p.html and y.html link to each other. Without a record of the pages
    // already seen the crawl would fetch them again or never end.
    server.setRoute("/a/index.html", pageWith(links({"q.html", "../b/p.html", other + "/x/y.html"}),
                                              "Set-Cookie: sid=1; path=/\r\n"));
    server.setRoute("/a/q.html", pageWith(links({"index.html", "/b/p.html"})));
    server.setRoute("/b/p.html", pageWith(links({other + "/x/y.html"})));
    server.setRoute("/x/y.html", pageWith(links({site + "/b/p.html"})));
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path())
        << "LinkChosa=1\nKaisou=1\nChofuku=1\nURLListSave=1\n";
    startFirst();
    const Run second = run({"--extu", QString::fromStdString(site + "/a/index.html")});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    // The crawl's end saves the list, which then holds the other host's page.
    const rt::FolderItem list = home.SettingsFolder().Child("URLlist.txt");
    // The file is opened afresh on each turn. While it does not exist yet the read gives an empty
    // text, which simply counts as not found.
    ASSERT_TRUE(spinUntil(
        [&] {
            std::ifstream in(list.Path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {}).find("/x/y.html") !=
                   std::string::npos;
        },
        30000))
        << server.requests().size() << " requests\n"
        << firstErrors.toStdString();
    std::map<std::string, std::string> cookieOf;
    for (const std::string& r : server.requests()) {
        const std::size_t a = r.find(' ');
        const std::size_t h = r.find("\r\nHost: ");
        const std::string key = r.substr(h + 8, r.find(':', h + 8) - h - 8) +
                                r.substr(a + 1, r.find(' ', a + 1) - a - 1);
        // The 10 is the length of the line break and "Cookie: ". A request without that header is
        // noted as an empty text, so it can be compared like the others.
        const std::size_t c = r.find("\r\nCookie: ");
        EXPECT_EQ(cookieOf.count(key), 0u) << key << " fetched twice";
        cookieOf[key] =
            c == std::string::npos ? "" : r.substr(c + 10, r.find("\r\n", c + 10) - c - 10);
    }
    // The first page has no cookie because its own answer sets it. The page on localhost has none
    // although the same server and port answer, since a cookie belongs to the host name that set
    // it.
    const std::map<std::string, std::string> expected = {
        {"127.0.0.1/a/index.html", ""},
        {"127.0.0.1/a/q.html", "sid=1; "},
        {"127.0.0.1/b/p.html", "sid=1; "},
        {"localhost/x/y.html", ""},
    };
    EXPECT_EQ(cookieOf, expected);
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The real program's --extu crawl with a proxy given by its port alone: the
// crawler refuses it and nothing reaches the site; the crawl's end saves
// the (empty) list.
TEST_F(ProgramProcessTest, AnExtuCrawlThroughAHalfGivenProxyNeverReachesTheSite) {
    bm::test::ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    site.setDefaultCase(page());
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("Brackenmoore_41.pref").Path())
        << "ProxyCheck=1\nProxy=:9\nExRetry=0\nURLListSave=1\n";
    startFirst();
    const Run second =
        run({"--extu", QStringLiteral("http://127.0.0.1:%1/start.html").arg(site.port())});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    const rt::FolderItem list = home.SettingsFolder().Child("URLlist.txt");
    // The saved list marks the end of the crawl. Only after that does a count of zero connections
    // mean anything; before it, the crawl might merely not have begun.
    ASSERT_TRUE(spinUntil([&] { return list.Exists(); }, 30000)) << firstErrors.toStdString();
    EXPECT_EQ(site.connectionCount(), 0) << site.requests().size() << " requests";
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, RefusedRecordsLeaveTheRunningCopyServing) {
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    server.setDefaultCase(page());
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    startFirst();
    struct Bad {
        const char* name;
        std::string bytes;
    };
    // The length 4 is given because the first byte is zero, where a plain C string would end.
    const Bad bad[] = {
        {"oversized", std::string("\x00\x01\x00\x01", 4) + std::string(65537, 'a')},
        {"unknown verb", SecondStartCodec::Encode({"quit", "now"}) + SecondStartCodec::EncodeEnd()},
        {"control character", SecondStartCodec::Encode({"uasw", "http://127.0.0.1/x\r\nmore"}) +
                                  SecondStartCodec::EncodeEnd()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // 'R' is an answer; rawHandOff gives a zero byte when the connection closes without one.
        // So this also fails if the running copy drops the record silently.
        EXPECT_EQ(rawHandOff(b.bytes), 'R');
        EXPECT_EQ(first->state(), QProcess::Running);
    }
    // The same kind of bad text, this time through a real start. It ends with 1, which keeps it
    // apart from the 2 that wrong usage gives.
    const Run refused = run({"--uamw", QStringLiteral("http://127.0.0.1/c\x01")});
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    const Run second = run({"--extu", site + "/b"});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    // A good hand-over after all the refused ones. Its page being the first request shows that the
    // running copy still serves and fetched nothing before it.
    ASSERT_TRUE(server.waitForRequests(1, 30000)) << firstErrors.toStdString();
    EXPECT_EQ(server.requests()[0].rfind("GET /b HTTP/1.0\r\n", 0), 0u) << server.requests()[0];
    EXPECT_FALSE(firstErrors.contains("http://127.0.0.1/x")) << firstErrors.toStdString();
    EXPECT_FALSE(firstErrors.contains("http://127.0.0.1/c")) << firstErrors.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, BadArgumentsEndTheStartWithUsage) {
    // A verb without a URL, a URL without a verb, and a verb followed at once by another verb.
    const QStringList bad[] = {{"--uasw"}, {"http://127.0.0.1/a"}, {"--uamw", "--extu"}};
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Run r = run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.errors.find("usage: brackenmoore"), std::string::npos) << r.errors;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.root + "/home/http:")))
        << "nothing made of a URL";
}

TEST_F(ProgramProcessTest, AHandOverNeedsNoDisplay) {
    startFirst();
    // run() takes its environment from environment() unchanged, so this start is made by hand with
    // an altered one.
    QProcess p;
    QProcessEnvironment env = environment();
    // A platform that cannot start: only a start that makes no window works.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    p.setProcessEnvironment(env);
    p.start(kProgram, {"--uasw", "http://127.0.0.1/nodisplay"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The exit code speaks only for the second start. The trace shows that the running copy took
    // the URL: one line with the verb, a tab and the text.
    EXPECT_TRUE(spinUntil(
        [&] { return traced().find("uasw\thttp://127.0.0.1/nodisplay\n") != std::string::npos; },
        30000));
}

TEST_F(ProgramProcessTest, EveryURLAfterAVerbIsHandedOver) {
    startFirst();
    const Run second =
        run({"--uamw", "http://127.0.0.1/1", "http://127.0.0.1/2", "--extu", "http://127.0.0.1/3"});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(spinUntil(
        [&] {
            // The URLs of one verb share a line, parted by a carriage return, and the verbs keep
            // their order. Looking for both lines as one text checks the two things together.
            return traced().find("uamw\thttp://127.0.0.1/1\rhttp://127.0.0.1/2\n"
                                 "extu\thttp://127.0.0.1/3\n") != std::string::npos;
        },
        30000))
        << traced();
}

// One --uamw with thousands of URLs, more than one record of the hand-over
// used to hold, opens one window whose ten slots are all the connections the
// server sees. The server answers none, so no slot moves on to another item:
// every request it ever gets is one slot's first, of whichever window.
TEST_F(ProgramProcessTest, ThousandsOfURLsAfterOneUamwMakeOneWindowAndItsTenConnections) {
    constexpr int kURLs = 5000;
    constexpr int kSlots = 10;
    bm::test::ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    bm::test::ServerCase silent;
    silent.name = "no answer";
    silent.idle = true;
    server.setDefaultCase(silent);

    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Asks the running copy how many windows it shows: a start without arguments makes it trace
    // "forward", a tab and the number. `asked` is how many such lines the trace must hold by now,
    // this call's included, so the calls must pass 1, then 2. Otherwise an older line could be
    // read as the new answer.
    auto shownWindows = [&](std::size_t asked) {
        const Run r = run({});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_TRUE(spinUntil([&] { return count(traced(), "forward\t") == asked; }, 30000));
        const std::string t = traced();
        // The last such line is the answer to this call. The 8 skips "forward" and its tab, and
        // atoi stops at the line's end.
        return std::atoi(t.c_str() + t.rfind("forward\t") + 8);
    };

    // MaxDownload is one less than the slots expected: 9 for ten.
    writeSettings(home.root + "/downloads",
                  "Retry=0\nMaxDownload=" + std::to_string(kSlots - 1) + "\nMDLwindowListSave=0\n");
    startFirst();
    // Taken before the URLs are handed over, so that only the difference counts, whatever windows
    // the program opens by itself.
    const int shownBefore = shownWindows(1);

    QStringList args = {"--uamw"};
    const QString site =
        QStringLiteral("http://127.0.0.1:%1/a-longer-folder-name/").arg(server.port());
    for (int i = 1; i <= kURLs; ++i)
        args << site + QStringLiteral("file-%1.bin").arg(i);
    const Run second = run(args);
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    ASSERT_TRUE(server.waitForRequests(kSlots, 120000)) << server.requests().size() << " requests\n"
                                                        << firstErrors.toStdString();

    // One line in the trace means one text, and so one window, however many records carried the
    // URLs.
    EXPECT_EQ(count(traced(), "uamw\t"), 1u)
        << "the URLs reached the running copy as that many window texts";
    // Joined URLs have one separator fewer than there are URLs: 4999 for 5000.
    EXPECT_EQ(count(traced(), "\r"), std::size_t{kURLs - 1}) << "URLs went missing";
    // This asks the running copy once more before the connections are counted, which gives an
    // eleventh one some time to show itself.
    EXPECT_EQ(shownWindows(2) - shownBefore, 1) << "new windows";
    EXPECT_EQ(server.connectionCount(), kSlots) << "connections";
    EXPECT_EQ(server.requests().size(), std::size_t{kSlots});
}

TEST_F(ProgramProcessTest, ASecondStartWithoutArgumentsBringsTheRunningCopyForward) {
    startFirst();
    const Run second = run({});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    ASSERT_TRUE(spinUntil([&] { return traced().find("forward\t") != std::string::npos; }, 30000));
    const std::string t = traced();
    // Without digits after the tab atoi gives 0, which the check for at least 1 turns into a
    // failure.
    const int shown = std::atoi(t.c_str() + t.find("forward\t") + 8);
    EXPECT_GE(shown, 1) << t;
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, TwentySimultaneousStartsMakeOneRunningCopy) {
    constexpr int kStarts = 20;
    // No copy is `first` here, so TearDown has nothing to end. The copy left running belongs to
    // this list, and QProcess kills its process when it is destroyed, also when a check ends the
    // test early.
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < kStarts; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(kProgram, {"--uamw", QStringLiteral("http://127.0.0.1/%1/a").arg(i),
                            QStringLiteral("http://127.0.0.1/%1/b").arg(i)});
        starts.push_back(std::move(p));
    }
    auto finished = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto& p) { return p->state() == QProcess::NotRunning; });
    };
    // Exactly one start must stay as the running copy. If all twenty ended, the count would pass
    // 19 and the wait would fail.
    ASSERT_TRUE(spinUntil([&] { return finished() == kStarts - 1; }, 120000))
        << finished() << " of " << kStarts << " ended";
    int running = -1;
    for (int i = 0; i < kStarts; ++i) {
        if (starts[i]->state() != QProcess::NotRunning) {
            running = i;
            continue;
        }
        EXPECT_EQ(starts[i]->exitStatus(), QProcess::NormalExit) << i;
        EXPECT_EQ(starts[i]->exitCode(), 0) << i << starts[i]->readAllStandardError().toStdString();
    }
    ASSERT_NE(running, -1);
    // Each hand-over is one line of the trace, and the copy that stays traces its own URLs too, so
    // twenty starts make twenty lines.
    auto delivered = [&] {
        const std::string t = traced();
        return std::count(t.begin(), t.end(), '\n');
    };
    // Each start hands its two URLs over as one text.
    ASSERT_TRUE(spinUntil([&] { return delivered() >= kStarts; }, 60000)) << traced();
    // The wait above accepts more than twenty lines; the exact count after it is what catches a
    // text delivered twice.
    const std::string t = traced();
    EXPECT_EQ(delivered(), kStarts) << t;
    for (int i = 0; i < kStarts; ++i) {
        // The closing slash keeps start 1 apart from starts 10 to 19.
        const std::string at = "http://127.0.0.1/" + std::to_string(i) + "/";
        const std::string line = "uamw\t" + at + "a\r" + at + "b\n";
        const std::size_t found = t.find(line);
        EXPECT_NE(found, std::string::npos) << line;
        // Looks on from just behind the first match. If there was none, the position wraps round
        // to 0 and the search finds nothing again, so only the check before it fails.
        EXPECT_EQ(t.find(line, found + 1), std::string::npos) << "twice: " << line;
    }
    EXPECT_EQ(starts[running]->state(), QProcess::Running) << "the running copy stays";
    // On Unix this sends SIGTERM, so an exit code of 0 shows that the copy ended in order and was
    // not cut off by the signal.
    starts[running]->terminate();
    EXPECT_TRUE(starts[running]->waitForFinished(30000));
    EXPECT_EQ(starts[running]->exitCode(), 0);
}

// ------------------------------------------------------ the orderly quit

struct QuitCase {
    // Becomes part of the test's name, so only letters, digits and underscores will do.
    const char* name;
    int signal;
};

class QuitSignalTest : public ProgramProcessTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitSignalTest, WritesTheSettingsAndRemovesTheSocket) {
    const rt::FolderItem folder = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const rt::FolderItem file = folder.Child("Brackenmoore_41.pref");
    // Every read sets BunkatsuMaeCheck to 1: the quit must write that back.
    std::ofstream(file.Path()) << "BunkatsuMaeCheck=0\nTimeOut=45\nSDLwindowListSave=0\n"
                                  "MDLwindowListSave=0\n";
    startFirst();
    // Sent with kill because QProcess itself offers only SIGTERM and SIGKILL.
    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), GetParam().signal), 0);
    ASSERT_TRUE(first->waitForFinished(30000));
    // A process that dies of a signal counts as crashed, so a normal exit shows that the program
    // caught the signal and quit by itself.
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit) << firstErrors.toStdString();
    EXPECT_EQ(first->exitCode(), 0);
    std::ifstream in(file.Path(), std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    // The line breaks on both sides make the whole line count: without them "TimeOut=45" would
    // also be found in "TimeOut=450".
    EXPECT_NE(written.find("\nBunkatsuMaeCheck=1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nTimeOut=45\n"), std::string::npos);
    // startFirst takes this file as the sign that a copy listens, so one left behind would end its
    // wait too early at the next start.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(SecondStart::SocketPath())));
}

const QuitCase kQuitCases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(App, QuitSignalTest, ::testing::ValuesIn(kQuitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramProcessTest, ATruncatedSettingsFileSurvivesAStartAndAQuitByteForByte) {
    const rt::FolderItem folder = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
    const rt::FolderItem file = folder.Child("Brackenmoore_41.pref");
    // Breaks off in the middle of a key and without a line end. It holds BunkatsuMaeCheck=0, which
    // a written-back file would show as 1, so a quit that saved over it could not go unnoticed.
    const std::string cut = "BunkatsuMaeCheck=0\nTimeOut=45\nSDLwindowListSave=0\nMDLwindowLi";
    std::ofstream(file.Path(), std::ios::binary) << cut;
    startFirst();
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
    // The program still starts and quits with 0, but it must say on its error output that the
    // settings could not be read.
    EXPECT_NE(firstErrors.indexOf(S_ErrorText::Error_SettingsUnreadable().c_str()), -1)
        << firstErrors.toStdString();
    // Written and read in binary, so the comparison is of the very bytes.
    std::ifstream in(file.Path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), cut);
}

TEST_F(ProgramProcessTest, TheSettingsFolderAndItsFilesAreTheOwnersAlone) {
    startFirst();
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000));
    const rt::FolderItem folder = home.SettingsFolder();
    auto mode = [](const std::filesystem::path& p) {
        // lstat looks at the entry itself, not at what a link points to. The mask drops the file
        // type and keeps the permissions with the set-id and sticky bits, so these must be off
        // too.
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(folder.Path()), 0700u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
        ++files;
    }
    // With an empty folder the loop above would check nothing and still pass.
    EXPECT_GE(files, 1);

    // Files copied in with looser modes are tightened when the next run reads them.
    for (const char* name : {"Brackenmoore_41.pref", "AuthorizationList"}) {
        // Opening for append creates the file if it is missing and leaves its content alone if it
        // is there, so chmod has a file to work on either way.
        std::ofstream(folder.Child(name).Path(), std::ios::app) << "";
        ASSERT_EQ(::chmod(folder.Child(name).Path().c_str(), 0644), 0);
    }
    // Rewriting a file that exists keeps its mode, so it stays at 0644 while it gets an entry for
    // the next run to read.
    std::ofstream(folder.Child("AuthorizationList").Path()) << "http://h/\tid\t\n";
    // Replaces the ended copy. Its quit removed the socket, so this wait is really for the new
    // one.
    startFirst();
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(30000));
    for (const char* name : {"Brackenmoore_41.pref", "AuthorizationList"})
        EXPECT_EQ(mode(folder.Child(name).Path()), 0600u) << name;
}

struct LockCase {
    const char* name;
    // Also chooses the obstacle: true makes the settings folder read-only, false puts a plain file
    // in its place. Root may write to a read-only folder, so that case is skipped for root.
    bool needsNonRoot;
};

class LockedStartTest : public ProgramProcessTest,
                        public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedStartTest, ShowsTheStartupErrorAndExitsNonZero) {
    const LockCase& c = GetParam();
    if (c.needsNonRoot && ::getuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const rt::FolderItem folder = home.SettingsFolder();
    if (c.needsNonRoot) {
        ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
        // Reading and entering stay allowed, so the folder is found as usual and only creating
        // something in it fails.
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(folder.Path().string()),
                                          QFile::ReadOwner | QFile::ExeOwner));
    } else {
        std::ofstream(folder.Path()) << "a file where the folder belongs";
    }
    // No copy runs yet, so this start would have to become the running one. run() waits for its
    // end, so a program that stayed open after the error would fail here.
    const Run r = run({"--uasw", "http://127.0.0.1/a"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find(S_ErrorText::Error_Startup()), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("not opened"), std::string::npos) << "nothing ran after the error";
    // Nothing can be deleted from a folder without write permission, so it is given back before
    // the test's home goes.
    if (c.needsNonRoot)
        QFile::setPermissions(QString::fromStdString(folder.Path().string()),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const LockCase kLockCases[] = {{"AFileWhereTheFolderBelongs", false}, {"AReadOnlyFolder", true}};

INSTANTIATE_TEST_SUITE_P(App, LockedStartTest, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
