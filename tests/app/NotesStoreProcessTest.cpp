#include "app/ProgramProcess.h"
#include "net/BegunVersion.h"
#include "net/FileNotes.h"
#include "net/OwnFile.h"
#include "support/FuseFolder.h"
#include "support/HistoryLines.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Through the program itself, on shares that keep no extended attributes,
// where the notes of whose a file is live in the program's store in the
// download folder: what the store does when the share goes away for a
// moment, and when two machines save into one share at once.
namespace {

namespace fs = std::filesystem;
using bm::test::LinesFor;
using bm::test::spinUntil;

std::string HistoryIn(const std::string& home) {
    return bm::test::readFileBytes(home + "/home/Documents/Brackenmoore/logs/backuplog.txt");
}

std::string Requested(const std::vector<std::string>& requests) {
    std::string out;
    for (const std::string& r : requests) {
        out += "  " + r.substr(0, r.find("\r\n"));
        const std::size_t range = r.find("\r\nRange: ");
        if (range != std::string::npos)
            out += " | " + r.substr(range + 2, r.find("\r\n", range + 2) - range - 2);
        out += "\n";
    }
    return out;
}

// The share goes away while an item writes (its server gone: every call
// fails with EIO) and comes back. The item ends "ダウンロードファイル不明";
// its part stays as it was, and once the share answers again the item's
// next start continues that part from where it ended, byte for byte, and
// later downloads into that folder are noted and end whole, in both windows
// and both engines. The share's client may answer a look at a file's
// attributes from what it knows while the server is away (sshfs keeps them
// for a while), or fail that too.
struct AwayRow {
    const char* name;
    bool curl;
    bool single;
    bm::test::FuseFolder::Scope scope;
    // The share comes back by itself this long after the program first
    // meets the fault (0: when the test heals it, once the item has ended).
    int awaySeconds = 0;
};

class ShareAwayProcess : public app_test::ProgramProcessTest,
                         public ::testing::WithParamInterface<AwayRow> {};

TEST_P(ShareAwayProcess, ThePartIsContinuedOnceTheShareAnswers) {
    const AwayRow& row = GetParam();
    bm::test::FuseFolder share(home.root + "/beneath", home.root + "/share",
                               {.noAttributes = true});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    const std::string downloads = share.mountPoint() + "/dl";
    const std::string beneath = home.root + "/beneath/dl";
    ASSERT_TRUE(fs::create_directories(downloads));

    constexpr std::size_t kSize = 3000000;
    constexpr std::size_t kPart = 1500000;
    const std::string body = bm::test::testBytes(kSize, 71);
    const std::string later = bm::test::testBytes(40000, 72);
    auto held = std::make_shared<std::atomic<bool>>(true);
    bm::test::ScriptedServer server;
    bm::test::ServerCase f;
    f.respond = [body](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::rangedAnswer(request, body, "ETag: \"v1\"\r\n");
        const bool whole = a.head.starts_with("HTTP/1.1 200");
        if (!whole || request.starts_with("HEAD ") || a.body.size() < kSize)
            return std::vector<std::string>{a.head + a.body};
        return std::vector<std::string>{a.head + a.body.substr(0, kPart), a.body.substr(kPart)};
    };
    f.holdRestWhile = [held] {
        return held->load();
    };
    server.setRoute("/f/f.bin", f);
    bm::test::ServerCase g;
    g.respond = [later](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::rangedAnswer(request, later, "ETag: \"g1\"\r\n");
        return std::vector<std::string>{a.head + a.body};
    };
    server.setRoute("/g/g.bin", g);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string url = base + "/f/f.bin";
    const std::string laterUrl = base + "/g/g.bin";
    const QString window = row.single ? "--uasw" : "--uamw";

    writeSettings(downloads, "Retry=0\nListEndRetry=0\nSameFileName=0\nbunkatuDL=0\n"
                             "cURLengine=" +
                                 std::to_string(row.curl ? 1 : 0) + "\n");
    startFirst();
    EXPECT_EQ(run({window, QString::fromStdString(url)}).exitCode, 0);
    // Looked at beneath the share, which the fault does not reach.
    ASSERT_TRUE(spinUntil(
        [&] {
            std::error_code ec;
            return fs::file_size(beneath + "/f.bin", ec) == kPart && !ec;
        },
        60000))
        << firstErrors.toStdString();

    share.fail(EIO, row.scope, std::chrono::seconds(row.awaySeconds));
    held->store(false);
    ASSERT_TRUE(spinUntil([&] { return !LinesFor(HistoryIn(home.root), url).empty(); }, 60000))
        << firstErrors.toStdString();
    const std::vector<std::string> ended = LinesFor(HistoryIn(home.root), url);
    EXPECT_NE(ended.back().find("ダウンロードファイル不明"), std::string::npos) << ended.back();
    if (row.awaySeconds == 0)
        share.heal();
    // The share answers again.
    ASSERT_TRUE(spinUntil(
        [&] {
            const int fd = ::open((downloads + "/f.bin").c_str(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
            return fd >= 0;
        },
        60000));
    EXPECT_TRUE(bm::test::readFileBytes(beneath + "/f.bin") == body.substr(0, kPart))
        << "the part was changed while the share was away: "
        << bm::test::readFileBytes(beneath + "/f.bin").size() << " bytes";

    // The user starts the item again once the share answers.
    const std::size_t asked = server.requests().size();
    EXPECT_EQ(run({window, QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return LinesFor(HistoryIn(home.root), url).size() >= 2; }, 60000))
        << firstErrors.toStdString();
    const std::vector<std::string> again = LinesFor(HistoryIn(home.root), url);
    EXPECT_NE(again.back().find("\tOK\tf.bin\t"), std::string::npos)
        << again.back() << "\nrequests:\n"
        << Requested(server.requests());
    const std::string after = bm::test::readFileBytes(beneath + "/f.bin");
    EXPECT_TRUE(after.size() >= kPart && after.compare(0, kPart, body, 0, kPart) == 0)
        << "the part was cut: " << after.size() << " bytes";
    EXPECT_TRUE(after == body) << "not the file whole";
    // From the part's end, or from the bytes before it that it is compared
    // with; never the whole file again.
    const std::vector<std::string> requests = server.requests();
    bool continued = false;
    for (std::size_t i = asked; i < requests.size(); ++i) {
        const std::string range = bm::test::HeaderOf(requests[i], "Range");
        if (range.starts_with("bytes=") && range != "bytes=0-" &&
            std::stoull(range.substr(6)) + 64 * 1024 >= kPart)
            continued = true;
    }
    EXPECT_TRUE(continued) << "the part was not continued:\n" << Requested(requests);

    EXPECT_EQ(run({window, QString::fromStdString(laterUrl)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return !LinesFor(HistoryIn(home.root), laterUrl).empty(); }, 60000))
        << firstErrors.toStdString();
    EXPECT_TRUE(bm::test::EndedOK(HistoryIn(home.root), laterUrl))
        << LinesFor(HistoryIn(home.root), laterUrl).back();
    EXPECT_TRUE(bm::test::readFileBytes(beneath + "/g.bin") == later);
}

using Scope = bm::test::FuseFolder::Scope;
const AwayRow kAwayRows[] = {
    {"SocketMulti", false, false, Scope::All},
    {"CurlMulti", true, false, Scope::All},
    {"SocketSingle", false, true, Scope::All},
    {"CurlSingle", true, true, Scope::All},
    {"SocketMultiAttributesKnown", false, false, Scope::Bytes},
    {"CurlMultiAttributesKnown", true, false, Scope::Bytes},
    {"SocketSingleAttributesKnown", false, true, Scope::Bytes},
    {"CurlSingleAttributesKnown", true, true, Scope::Bytes},
    // Away for 5 s, as an sshfs share whose server restarts.
    {"SocketMultiAwayFiveSeconds", false, false, Scope::Bytes, 5},
    {"CurlSingleAwayFiveSeconds", true, true, Scope::All, 5},
};

INSTANTIATE_TEST_SUITE_P(NotesStoreProcessTest, ShareAwayProcess, ::testing::ValuesIn(kAwayRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The share's store of notes cannot be read (a log of it is no regular
// file, a share that answers a look at it but not its bytes), while a file
// of the item's name is there, the first bytes of the server's file (a
// download begun earlier, which the resuming policy goes on with where its
// notes can be read): the item ends "ダウンロードファイル不明" and the file
// stays as it was, whole, in both windows and both engines: nothing is cut
// before the file names its item.
struct UnreadRow {
    const char* name;
    bool curl;
    bool single;
};

class UnreadStoreProcess : public app_test::ProgramProcessTest,
                           public ::testing::WithParamInterface<UnreadRow> {};

TEST_P(UnreadStoreProcess, CutsNothing) {
    const UnreadRow& row = GetParam();
    bm::test::FuseFolder share(home.root + "/beneath", home.root + "/share",
                               {.noAttributes = true});
    if (!share.ok())
        GTEST_SKIP() << share.why();
    const std::string downloads = share.mountPoint() + "/dl";
    ASSERT_TRUE(fs::create_directories(downloads));
    const std::string body = bm::test::testBytes(300000, 81);
    const std::string begun = body.substr(0, 100000);
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", begun));
    ASSERT_TRUE(fs::create_directories(downloads + "/" + FileNotes::kStoreFileName));
    bm::test::ScriptedServer server;
    bm::test::ServerCase f;
    f.respond = [body](const std::string& request) {
        const bm::test::VersionedAnswer a =
            bm::test::rangedAnswer(request, body, "ETag: \"v1\"\r\n");
        return std::vector<std::string>{a.head + a.body};
    };
    server.setRoute("/f/f.bin", f);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f/f.bin";

    writeSettings(downloads, "Retry=0\nListEndRetry=0\nSameFileName=0\nbunkatuDL=0\ncURLengine=" +
                                 std::to_string(row.curl ? 1 : 0) + "\n");
    startFirst();
    EXPECT_EQ(run({row.single ? "--uasw" : "--uamw", QString::fromStdString(url)}).exitCode, 0);
    ASSERT_TRUE(spinUntil([&] { return !LinesFor(HistoryIn(home.root), url).empty(); }, 60000))
        << firstErrors.toStdString();
    const std::vector<std::string> ended = LinesFor(HistoryIn(home.root), url);
    EXPECT_NE(ended.back().find("ダウンロードファイル不明"), std::string::npos) << ended.back();
    const std::string after = bm::test::readFileBytes(downloads + "/f.bin");
    EXPECT_TRUE(after == begun) << "the file was changed: " << after.size() << " bytes";
}

const UnreadRow kUnreadRows[] = {
    {"SocketMulti", false, false},
    {"CurlMulti", true, false},
    {"SocketSingle", false, true},
    {"CurlSingle", true, true},
};

INSTANTIATE_TEST_SUITE_P(NotesStoreProcessTest, UnreadStoreProcess,
                         ::testing::ValuesIn(kUnreadRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Two machines save into one share at once: two copies of the program, each
// with its own home, on two views of one folder whose clients have no
// shared append (as two sshfs mounts of one export), 30 small files each.
// Every one of the 60 ends "OK", whole, and every file's notes read: the
// item that finished it, whole, from either view.
class TwoMachinesProcess : public app_test::ProgramProcessTest,
                           public ::testing::WithParamInterface<bool /*curl*/> {};

TEST_P(TwoMachinesProcess, EveryFileEndsWholeAndNoted) {
    const bm::test::FuseOptions options{.noAttributes = true, .sharedAppend = false};
    bm::test::FuseFolder one(home.root + "/beneath", home.root + "/one", options);
    if (!one.ok())
        GTEST_SKIP() << one.why();
    bm::test::FuseFolder two(home.root + "/beneath", home.root + "/two", options);
    ASSERT_TRUE(two.ok()) << two.why();
    ASSERT_TRUE(fs::create_directories(home.root + "/beneath/dl"));

    constexpr int kEach = 30;
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::string> urls[2];
    std::map<std::string, std::string> bodies;
    for (int m = 0; m < 2; ++m)
        for (int i = 1; i <= kEach; ++i) {
            const std::string name = std::string(1, "ab"[m]) + std::to_string(i) + ".bin";
            const std::string body = bm::test::testBytes(static_cast<std::size_t>(3000 + 997 * i),
                                                         static_cast<std::uint64_t>(100 * m + i));
            bm::test::ServerCase c;
            c.respond = [body, name](const std::string& request) {
                const bm::test::VersionedAnswer a =
                    bm::test::rangedAnswer(request, body, "ETag: \"" + name + "\"\r\n");
                return std::vector<std::string>{a.head + a.body};
            };
            server.setRoute("/" + name, c);
            urls[m].push_back(base + "/" + name);
            bodies[name] = body;
        }

    // The second machine: a home of its own, over the second view.
    const std::string second = home.root + "/machine2";
    for (const char* d : {"home", "config/Brackenmoore", "run"})
        ASSERT_TRUE(fs::create_directories(second + "/" + d));
    fs::permissions(second + "/run", fs::perms::owner_all);
    QProcessEnvironment env = environment();
    env.insert("HOME", QString::fromStdString(second + "/home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(second + "/config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(second + "/run"));
    env.insert("BRACKENMOORE_SECOND_START_TRACE", QString::fromStdString(second + "/trace.txt"));
    const std::string settings = "Retry=0\nListEndRetry=0\nSameFileName=0\n"
                                 "cURLengine=" +
                                 std::to_string(GetParam() ? 1 : 0) + "\n";
    std::ofstream(second + "/config/Brackenmoore/" + PrefFile::kFileName)
        << "AutoDL=1\nDLFolder=" << two.mountPoint() << "/dl\nLog_kiroku=1\nDownloadInterval=0\n"
        << settings;
    writeSettings(one.mountPoint() + "/dl", settings);

    QProcess machine2;
    machine2.setProcessEnvironment(env);
    QByteArray machine2Errors;
    QObject::connect(&machine2, &QProcess::readyReadStandardError,
                     [&] { machine2Errors += machine2.readAllStandardError(); });
    startFirst();
    machine2.start(program, {});
    ASSERT_TRUE(machine2.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return fs::exists(second + "/run/brackenmoore.socket"); }, 30000))
        << machine2Errors.toStdString();
    QStringList firstArgs{"--uamw"};
    QStringList secondArgs{"--uamw"};
    for (const std::string& u : urls[0])
        firstArgs << QString::fromStdString(u);
    for (const std::string& u : urls[1])
        secondArgs << QString::fromStdString(u);
    QProcess toFirst;
    QProcess toSecond;
    toFirst.setProcessEnvironment(environment());
    toSecond.setProcessEnvironment(env);
    toFirst.start(program, firstArgs);
    toSecond.start(program, secondArgs);
    EXPECT_TRUE(toFirst.waitForFinished(30000));
    EXPECT_TRUE(toSecond.waitForFinished(30000));

    const std::string homes[2] = {home.root, second};
    const auto linesOf = [&](int m) {
        int n = 0;
        for (const std::string& u : urls[m])
            n += LinesFor(HistoryIn(homes[m]), u).empty() ? 0 : 1;
        return n;
    };
    const bool ended =
        spinUntil([&] { return linesOf(0) == kEach && linesOf(1) == kEach; }, 120000);
    // As the histories were when every item had ended (a copy that quits
    // puts its history away).
    const std::string histories[2] = {HistoryIn(homes[0]), HistoryIn(homes[1])};
    machine2.terminate();
    machine2.waitForFinished(30000);
    ASSERT_TRUE(ended) << linesOf(0) << " and " << linesOf(1) << " ended\n"
                       << firstErrors.toStdString() << machine2Errors.toStdString();

    // Read as a third copy of the program would, through the first view.
    FileNotes::SetAttributesKeptForTests(false);
    FileNotes::SetStoreForTests(rt::FolderItem(home.root + "/nothing"));
    int ok = 0;
    std::string failures;
    for (int m = 0; m < 2; ++m)
        for (const std::string& u : urls[m]) {
            const std::string name = u.substr(u.rfind('/') + 1);
            const std::vector<std::string> lines = LinesFor(histories[m], u);
            if (!lines.empty() && lines.back().find("\tOK\t" + name + "\t") != std::string::npos)
                ++ok;
            else
                failures += "  " + (lines.empty() ? u + ": no line" : lines.back()) + "\n";
            const std::string there = bm::test::readFileBytes(home.root + "/beneath/dl/" + name);
            if (there != bodies[name])
                failures += "  " + name + " (" + std::to_string(there.size()) +
                            " bytes) is not the server's file\n";
            const OwnFile::Note note =
                OwnFile::Read(rt::FolderItem(one.mountPoint() + "/dl/" + name));
            if (note.owner != OwnFile::KeyOf(u) || !note.whole)
                failures += "  " + name + "'s notes do not name its item, whole\n";
        }
    FileNotes::SetStoreForTests({});
    FileNotes::SetAttributesKeptForTests(true);
    EXPECT_EQ(ok, 2 * kEach) << failures;
    EXPECT_TRUE(failures.empty()) << failures;
    for (const auto& e : fs::recursive_directory_iterator(home.root + "/beneath/dl"))
        EXPECT_EQ(e.path().string().find(".damaged"), std::string::npos)
            << "a store was found damaged: " << e.path();
    const std::string errors = firstErrors.toStdString() + machine2Errors.toStdString();
    EXPECT_EQ(errors.find("Notes store"), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(NotesStoreProcessTest, TwoMachinesProcess, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

} // namespace
