#include "app/ProgramProcess.h"
#include "net/BegunVersion.h"
#include "runtime/FolderItem.h"
#include "support/ChildProcesses.h"
#include "support/FtpServer.h"
#include "support/FtpVersionCases.h"
#include "support/HistoryLines.h"
#include "support/ItemEndings.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/VersionedFile.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using bm::test::spinUntil;

constexpr std::size_t kChangedSize = 20000;
constexpr std::size_t kChangedPart = 1000;

struct ChangedFileRow {
    const char* name;
    // The second start's switch: the multi- or the single-download window.
    const char* window;
    bool curl;
    // The server answers a range of the new version whatever If-Range names.
    bool ignoresIfRange;
};
void PrintTo(const ChangedFileRow& row, std::ostream* os) {
    *os << row.name;
}

const ChangedFileRow kChangedFileRows[] = {
    {"MultiWindowSocket", "--uamw", false, false},
    {"MultiWindowSocketIfRangeIgnored", "--uamw", false, true},
    {"MultiWindowCurl", "--uamw", true, false},
    {"MultiWindowCurlIfRangeIgnored", "--uamw", true, true},
    {"SingleWindowSocket", "--uasw", false, false},
    {"SingleWindowSocketIfRangeIgnored", "--uasw", false, true},
    {"SingleWindowCurl", "--uasw", true, false},
    {"SingleWindowCurlIfRangeIgnored", "--uasw", true, true},
};

class ChangedFileProcessTest : public app_test::ProgramProcessTest,
                               public ::testing::WithParamInterface<ChangedFileRow> {};

// The whole road through the program: a second start hands a window the URL
// of f.bin, whose first 1000 bytes lie in the download folder noted as
// version "v1", and then the URL of another file. The server answers the
// first look at f.bin with version 1 and the range request that continues it
// with version 2 (the file replaced in between, or two versions behind a
// load balancer). f.bin ends as version 2 whole, or in an error that leaves
// the part as it was: never the two joined. The other file's history line
// says the window has gone past f.bin.
TEST_P(ChangedFileProcessTest, AFileContinuedWhileTheServerSwitchesVersionsIsNeverSpliced) {
    const ChangedFileRow& row = GetParam();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    const std::string part = bm::test::versionBytes(1, kChangedSize).substr(0, kChangedPart);
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", part));
    if (!rt::FolderItem(downloads + "/f.bin").SetAttribute(BegunVersion::kAttribute, "\"v1\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";

    bm::test::ScriptedServer server;
    bm::test::ServerCase changing;
    const bool honours = !row.ignoresIfRange;
    auto replaced = std::make_shared<std::atomic<bool>>(false);
    changing.respond = [honours, replaced](const std::string& request) -> std::vector<std::string> {
        const bm::test::VersionedAnswer a =
            bm::test::switchingFileAnswer(request, kChangedSize, honours, replaced.get());
        return {a.head + a.body};
    };
    server.setRoute("/f.bin", changing);
    bm::test::ServerCase next;
    next.respond = [](const std::string& request) -> std::vector<std::string> {
        const bm::test::VersionedAnswer a = bm::test::versionedFileAnswer(request, 5, 3000);
        return {a.head + a.body};
    };
    server.setRoute("/next.bin", next);

    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(rt::FolderItem(settings).CreateAsFolder());
    std::ofstream(settings.Child("Brackenmoore_41.pref").Path())
        << "AutoDL=1\nDLFolder=" << downloads << "\nLog_kiroku=1\nRetry=0\nMaxDownload=0\n"
        << "DownloadInterval=0\ncURLengine=" << (row.curl ? 1 : 0) << "\n";

    startFirst();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const Run second = run({row.window, QString::fromStdString(base + "/f.bin"),
                            QString::fromStdString(base + "/next.bin")});
    EXPECT_EQ(second.exitCode, 0) << second.errors;

    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] {
            return bm::test::readFileBytes(history).find("\tOK\tnext.bin\t") != std::string::npos;
        },
        60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();

    const std::string saved = bm::test::readFileBytes(downloads + "/f.bin");
    const bool whole = saved == bm::test::versionBytes(2, kChangedSize);
    EXPECT_TRUE(whole || saved == part)
        << "f.bin is neither the second version whole nor the part it was (" << saved.size()
        << " bytes)";
    if (bm::test::readFileBytes(history).find("\tOK\tf.bin\t") != std::string::npos) {
        EXPECT_TRUE(whole) << "logged OK, but not the second version whole";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ChangedFileProcessTest, ::testing::ValuesIn(kChangedFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct AgainRow {
    const char* name;
    const char* window;
    bool curl;
    // The program quits and starts again between the two items.
    bool restart;
};
void PrintTo(const AgainRow& row, std::ostream* os) {
    *os << row.name;
}

const AgainRow kAgainRows[] = {
    {"MultiWindowSocket", "--uamw", false, false},
    {"MultiWindowCurl", "--uamw", true, false},
    {"SingleWindowSocket", "--uasw", false, false},
    {"SingleWindowCurl", "--uasw", true, false},
    {"MultiWindowSocketAfterARestart", "--uamw", false, true},
    {"MultiWindowCurlAfterARestart", "--uamw", true, true},
    {"SingleWindowSocketAfterARestart", "--uasw", false, true},
    {"SingleWindowCurlAfterARestart", "--uasw", true, true},
};

class SameURLAgainProcessTest : public app_test::ProgramProcessTest,
                                public ::testing::WithParamInterface<AgainRow> {};

// f.bin downloaded whole, then handed over again, to the same running program
// or after a restart over the same settings (its file whole on disk, the
// server's unchanged), then another file: each item that ends has its
// history line, the second f.bin too, and f.bin stays whole.
TEST_P(SameURLAgainProcessTest, EveryItemThatEndsHasItsHistoryLine) {
    const AgainRow& row = GetParam();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    bm::test::ScriptedServer server;
    for (const auto& [path, version, size] :
         {std::tuple{"/f.bin", 1, kChangedSize}, std::tuple{"/next.bin", 5, std::size_t{3000}}}) {
        bm::test::ServerCase c;
        c.respond = [version, size](const std::string& request) -> std::vector<std::string> {
            const bm::test::VersionedAnswer a =
                bm::test::versionedFileAnswer(request, version, size);
            return {a.head + a.body};
        };
        server.setRoute(path, c);
    }
    // The daily history files, which outlast a quit (the backup file does
    // not).
    writeSettings(downloads, "Log_hozon=1\nLog_kiroku=0\nRetry=0\nMaxDownload=0\nSameFileName=0\n"
                             "cURLengine=" +
                                 std::string(row.curl ? "1" : "0") + "\n");
    const std::string logs = home.root + "/home/Documents/Brackenmoore/logs";
    auto history = [&] {
        std::string all;
        if (std::filesystem::is_directory(logs))
            for (const auto& e : std::filesystem::directory_iterator(logs))
                if (e.path().string().ends_with("_log.txt"))
                    all += bm::test::readFileBytes(e.path().string());
        return all;
    };
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string f = base + "/f.bin";
    auto logged = [&](const std::string& url) {
        return bm::test::LinesFor(history(), url).size();
    };

    startFirst();
    const Run once = run({row.window, QString::fromStdString(f)});
    EXPECT_EQ(once.exitCode, 0) << once.errors;
    ASSERT_TRUE(spinUntil([&] { return logged(f) >= 1; }, 60000))
        << history() << firstErrors.toStdString();
    if (row.restart) {
        first->terminate();
        ASSERT_TRUE(first->waitForFinished(30000));
        QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
        startFirst();
    }
    const Run again =
        run({row.window, QString::fromStdString(f), QString::fromStdString(base + "/next.bin")});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    ASSERT_TRUE(spinUntil([&] { return logged(base + "/next.bin") >= 1; }, 60000))
        << history() << firstErrors.toStdString();

    const std::vector<std::string> lines = bm::test::LinesFor(history(), f);
    ASSERT_EQ(lines.size(), 2u) << history();
    for (const std::string& line : lines)
        EXPECT_NE(line.find("\tOK\tf.bin\t"), std::string::npos) << line;
    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f.bin") ==
                bm::test::versionBytes(1, kChangedSize));
}

INSTANTIATE_TEST_SUITE_P(Windows, SameURLAgainProcessTest, ::testing::ValuesIn(kAgainRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnprovenPartRow {
    const char* name;
    const char* window;
    bool curl;
    // The size the server's file has changed to.
    std::size_t size;
};
void PrintTo(const UnprovenPartRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr std::size_t kPartSize = 150000;
constexpr std::size_t kFirstSize = 200000;

const UnprovenPartRow kUnprovenPartRows[] = {
    {"MultiWindowSameSize", "--uamw", false, kFirstSize},
    {"MultiWindowAnotherSize", "--uamw", false, kFirstSize + 70000},
    {"SingleWindowSameSize", "--uasw", false, kFirstSize},
    {"SingleWindowAnotherSize", "--uasw", false, kFirstSize + 70000},
    {"MultiWindowCurlSameSize", "--uamw", true, kFirstSize},
    {"MultiWindowCurlAnotherSize", "--uamw", true, kFirstSize + 70000},
    {"SingleWindowCurlSameSize", "--uasw", true, kFirstSize},
    {"SingleWindowCurlAnotherSize", "--uasw", true, kFirstSize + 70000},
};

class UnprovenPartProcessTest : public app_test::ProgramProcessTest,
                                public ::testing::WithParamInterface<UnprovenPartRow> {};

// A stopped part of f.bin's first version lies in the download folder with
// no notes that tie it to a version (they were lost, or the folder keeps
// none), while the server's file has changed to a second version. The
// program is handed the URL under the resuming policy: no file ever holds
// the first version's bytes followed by the second's, and an "OK" names a
// file that is the second version whole.
TEST_P(UnprovenPartProcessTest, IsNeverSplicedWithAnotherVersion) {
    const UnprovenPartRow& row = GetParam();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    const std::string part = bm::test::versionBytes(1, kFirstSize).substr(0, kPartSize);
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", part));

    bm::test::ScriptedServer server;
    bm::test::ServerCase second;
    second.respond = [size = row.size](const std::string& request) -> std::vector<std::string> {
        const bm::test::VersionedAnswer a = bm::test::versionedFileAnswer(request, 2, size);
        return {a.head + a.body};
    };
    server.setRoute("/f.bin", second);
    writeSettings(downloads, std::string("Retry=0\nMaxDownload=0\nSameFileName=0\ncURLengine=") +
                                 (row.curl ? "1" : "0") + "\n");

    startFirst();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    const Run handOver = run({row.window, QString::fromStdString(url)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return !bm::test::LinesFor(bm::test::readFileBytes(history), url).empty(); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();

    const std::string v2 = bm::test::versionBytes(2, row.size);
    for (const char* name : {"f.bin", "f1.bin"}) {
        const std::string saved = bm::test::readFileBytes(downloads + "/" + name);
        EXPECT_FALSE(saved.size() > kPartSize && saved.compare(0, kPartSize, part) == 0)
            << name << " begins with the first version's part and goes on (" << saved.size()
            << " bytes)";
    }
    const std::vector<std::string> lines =
        bm::test::LinesFor(bm::test::readFileBytes(history), url);
    ASSERT_EQ(lines.size(), 1u);
    const bool ok = lines.back().find("\tOK\t") != std::string::npos;
    EXPECT_TRUE(ok) << lines.back();
    if (ok) {
        const std::string name =
            lines.back().find("\tOK\tf1.bin\t") != std::string::npos ? "f1.bin" : "f.bin";
        EXPECT_TRUE(bm::test::readFileBytes(downloads + "/" + name) == v2)
            << "logged OK, but " << name << " is not the second version whole";
        // The user's part, which nothing ties to the item, stays as it was.
        EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f.bin") == part ||
                    name == std::string("f.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, UnprovenPartProcessTest, ::testing::ValuesIn(kUnprovenPartRows),
                         [](const auto& info) { return std::string(info.param.name); });

// How the server answers the check of a user's file (a range request for
// its last bytes), or what the user's file is.
enum class UsersFileCase {
    // Every range answered with the whole file (200), with a length or
    // ended by its close; the user's file is the server's first bytes, or
    // other bytes longer than the server's file.
    Whole,
    WholeByClose,
    LongerAnsweredWhole,
    // A user's copy of other bytes of the server's length, whose check is
    // refused with 416 and that length.
    CopyAnswered416,
    // The server's first bytes, whose check is answered with a part of
    // 1000 bytes naming the server's length.
    AnsweredShort,
    // The first bytes of version 1 noted as begun for it and naming no item
    // (an older release's file, a copy that took its notes along), while
    // the server has version 2.
    VersionNoteWithoutItem,
};

struct UsersFileRow {
    const char* name;
    const char* window;
    bool curl;
    UsersFileCase kind;
};
void PrintTo(const UsersFileRow& row, std::ostream* os) {
    *os << row.name;
}

const UsersFileRow kUsersFileRows[] = {
    {"MultiWindowSocketAnsweredWhole", "--uamw", false, UsersFileCase::Whole},
    {"MultiWindowCurlAnsweredWhole", "--uamw", true, UsersFileCase::Whole},
    {"SingleWindowSocketAnsweredWhole", "--uasw", false, UsersFileCase::Whole},
    {"SingleWindowCurlAnsweredWhole", "--uasw", true, UsersFileCase::Whole},
    {"MultiWindowSocketAnsweredWholeByClose", "--uamw", false, UsersFileCase::WholeByClose},
    {"MultiWindowCurlAnsweredWholeByClose", "--uamw", true, UsersFileCase::WholeByClose},
    {"SingleWindowSocketLongerAnsweredWhole", "--uasw", false, UsersFileCase::LongerAnsweredWhole},
    {"SingleWindowCurlLongerAnsweredWhole", "--uasw", true, UsersFileCase::LongerAnsweredWhole},
    {"MultiWindowSocketCopyAnswered416", "--uamw", false, UsersFileCase::CopyAnswered416},
    {"MultiWindowCurlCopyAnswered416", "--uamw", true, UsersFileCase::CopyAnswered416},
    {"SingleWindowSocketCopyAnswered416", "--uasw", false, UsersFileCase::CopyAnswered416},
    {"MultiWindowSocketAnsweredShort", "--uamw", false, UsersFileCase::AnsweredShort},
    {"MultiWindowCurlAnsweredShort", "--uamw", true, UsersFileCase::AnsweredShort},
    {"SingleWindowCurlAnsweredShort", "--uasw", true, UsersFileCase::AnsweredShort},
    {"MultiWindowSocketVersionNoteWithoutItem", "--uamw", false,
     UsersFileCase::VersionNoteWithoutItem},
    {"MultiWindowCurlVersionNoteWithoutItem", "--uamw", true,
     UsersFileCase::VersionNoteWithoutItem},
    {"SingleWindowSocketVersionNoteWithoutItem", "--uasw", false,
     UsersFileCase::VersionNoteWithoutItem},
    {"SingleWindowCurlVersionNoteWithoutItem", "--uasw", true,
     UsersFileCase::VersionNoteWithoutItem},
};

class UsersFileProcessTest : public app_test::ProgramProcessTest,
                             public ::testing::WithParamInterface<UsersFileRow> {};

// A user's file of the item's name lies in the download folder under the
// resuming policy, and the program is handed the URL: the user's file is
// never written over. Where the server answers its check with the whole
// file, or the file is of another version, the server's file lands whole
// under the numbered name; where the answer proves nothing (a 416 to a
// range inside the file, a part shorter than asked), the item ends in an
// error and nothing is written.
TEST_P(UsersFileProcessTest, IsNeverWrittenOver) {
    const UsersFileRow& row = GetParam();
    const std::string downloads = home.root + "/downloads";
    ASSERT_TRUE(rt::FolderItem(downloads).CreateAsFolder());
    const int version = row.kind == UsersFileCase::VersionNoteWithoutItem ? 2 : 1;
    const std::string v1 = bm::test::versionBytes(1, kFirstSize);
    const std::string users =
        row.kind == UsersFileCase::LongerAnsweredWhole ? bm::test::testBytes(kFirstSize + 30000, 77)
        : row.kind == UsersFileCase::CopyAnswered416   ? bm::test::testBytes(kFirstSize, 78)
                                                       : v1.substr(0, kPartSize);
    ASSERT_TRUE(bm::test::writeFileBytes(downloads + "/f.bin", users));
    if (row.kind == UsersFileCase::VersionNoteWithoutItem &&
        !rt::FolderItem(downloads + "/f.bin").SetAttribute(BegunVersion::kAttribute, "\"v1\""))
        GTEST_SKIP() << "this file system keeps no extended attributes";

    bm::test::ScriptedServer server;
    bm::test::ServerCase file;
    file.respond = [kind = row.kind, version](const std::string& request) {
        const std::string whole = bm::test::versionBytes(version, kFirstSize);
        const std::size_t at = request.find("\r\nRange: bytes=");
        if (at != std::string::npos && !request.starts_with("HEAD ")) {
            const std::size_t first = std::stoull(request.substr(at + 15));
            const std::string size = std::to_string(whole.size());
            switch (kind) {
            case UsersFileCase::Whole:
            case UsersFileCase::LongerAnsweredWhole:
                return std::vector<std::string>{
                    "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + size + "\r\n\r\n" +
                    whole};
            case UsersFileCase::WholeByClose:
                return std::vector<std::string>{
                    "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n" + whole};
            case UsersFileCase::CopyAnswered416:
                if (first > 0)
                    return std::vector<std::string>{
                        "HTTP/1.1 416 Requested Range Not Satisfiable\r\nETag: \"v1\"\r\n"
                        "Content-Range: bytes */" +
                        size + "\r\nContent-Length: 0\r\n\r\n"};
                break;
            case UsersFileCase::AnsweredShort:
                return std::vector<std::string>{
                    "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes " +
                    std::to_string(first) + "-" + std::to_string(first + 999) + "/" + size +
                    "\r\nContent-Length: 1000\r\n\r\n" + whole.substr(first, 1000)};
            case UsersFileCase::VersionNoteWithoutItem:
                break;
            }
        }
        const bm::test::VersionedAnswer a =
            bm::test::versionedFileAnswer(request, version, kFirstSize);
        return std::vector<std::string>{a.head + a.body};
    };
    server.setRoute("/f.bin", file);
    writeSettings(downloads, std::string("Retry=0\nMaxDownload=0\nSameFileName=0\ncURLengine=") +
                                 (row.curl ? "1" : "0") + "\n");

    startFirst();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin";
    const Run handOver = run({row.window, QString::fromStdString(url)});
    EXPECT_EQ(handOver.exitCode, 0) << handOver.errors;
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return !bm::test::LinesFor(bm::test::readFileBytes(history), url).empty(); }, 60000))
        << bm::test::readFileBytes(history) << firstErrors.toStdString();

    EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f.bin") == users)
        << "the user's file was written (" << bm::test::readFileBytes(downloads + "/f.bin").size()
        << " bytes)";
    const std::vector<std::string> lines =
        bm::test::LinesFor(bm::test::readFileBytes(history), url);
    ASSERT_EQ(lines.size(), 1u);
    const bool proves =
        row.kind != UsersFileCase::CopyAnswered416 && row.kind != UsersFileCase::AnsweredShort;
    if (proves) {
        EXPECT_NE(lines.back().find("\tOK\tf1.bin\t"), std::string::npos) << lines.back();
        EXPECT_TRUE(bm::test::readFileBytes(downloads + "/f1.bin") ==
                    bm::test::versionBytes(version, kFirstSize))
            << "f1.bin is not the server's file whole";
    } else {
        EXPECT_EQ(lines.back().find("\tOK\t"), std::string::npos) << lines.back();
        EXPECT_FALSE(rt::FolderItem(downloads + "/f1.bin").Exists()) << "a file was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, UsersFileProcessTest, ::testing::ValuesIn(kUsersFileRows),
                         [](const auto& info) { return std::string(info.param.name); });

class ChangedFtpFileProcessTest : public app_test::ProgramProcessTest {};

// The program killed in the middle of an ftp:// download leaves its part;
// the server's file grows into another version before the next copy of the
// program is given the URL again: the file is written anew, never the old
// part joined to the new file's tail, and the history says OK.
TEST_F(ChangedFtpFileProcessTest, AChangedFileAfterACrashIsWrittenAnewWhole) {
    const auto row =
        std::find_if(std::begin(bm::test::kFtpChangeRows), std::end(bm::test::kFtpChangeRows),
                     [](const auto& r) { return std::string(r.name) == "ChangedLonger"; });
    ASSERT_NE(row, std::end(bm::test::kFtpChangeRows));
    const std::string downloads = home.root + "/downloads";
    const std::string file = downloads + "/f.bin";
    bm::test::FtpServer ftp(bm::test::testBytes(bm::test::kFtpSize, bm::test::kFtpSeed), 1LL << 40);
    ftp.holdAfter(row->held);
    const std::string url = ftp.url("f.bin");
    writeSettings(downloads, "Retry=0\nMaxDownload=0\nSameFileName=0\n");

    startFirst();
    EXPECT_EQ(run({"--uamw", QString::fromStdString(url)}).exitCode, 0);
    std::vector<int> curls;
    ASSERT_TRUE(spinUntil(
        [&] {
            curls = bm::test::ChildrenNamed("curl", static_cast<int>(first->processId()));
            return !curls.empty() &&
                   bm::test::FtpPartSize(file) >= static_cast<std::uintmax_t>(row->held);
        },
        60000))
        << firstErrors.toStdString();
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));
    ASSERT_TRUE(
        spinUntil([&] { return std::none_of(curls.begin(), curls.end(), bm::test::ProcessRuns); }));
    bm::test::ChangeAfterTheCrash(*row, ftp, file);

    // The killed copy's second-start socket is still there; the next copy
    // replaces it.
    QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
    startFirst();
    EXPECT_EQ(run({"--uamw", QString::fromStdString(url)}).exitCode, 0);
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return !bm::test::HistoryLineOf(bm::test::readFileBytes(history), url).empty(); },
        60000))
        << firstErrors.toStdString();
    bm::test::ExpectTheServersFile(*row, ftp, file, bm::test::readFileBytes(history), url);
}

} // namespace
