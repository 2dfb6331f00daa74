#include "app/ProgramProcess.h"
#include "runtime/FolderItem.h"
#include "runtime/Text.h"
#include "support/ChildProcesses.h"
#include "support/FtpServer.h"
#include "support/HalfWayServer.h"
#include "support/ItemEndings.h"
#include "support/NginxServer.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// How each item ended, as the program wrote it into its history: the result
// field of the line that names the URL ("" when there is none).
class DownloadEndingsProcess : public app_test::ProgramProcessTest {
protected:
    std::string downloads() const { return home.root + "/downloads"; }
    std::string history() const {
        return bm::test::readFileBytes(home.root +
                                       "/home/Documents/Brackenmoore/logs/backuplog.txt");
    }
    // The result fields of the history lines that name `url`.
    std::vector<std::string> resultsOf(const std::string& url) const {
        std::vector<std::string> line = bm::test::HistoryLineOf(history(), url);
        if (line.size() < 2)
            return {};
        if (line.size() > 5)
            return {line[1], line.back()};
        return {line[1]};
    }
    // The settings file, with the history's backup file switched on so that
    // its lines can be read, and the temporary folder of the program's own.
    // No retries unless `retries` says otherwise.
    void writeSettings(const std::string& more, int retries = 0) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(downloads())));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temporary())));
        ProgramProcessTest::writeSettings(downloads(),
                                          "Retry=" + std::to_string(retries) + "\n" + more);
        ASSERT_FALSE(HasFatalFailure());
        qputenv("TMPDIR", QByteArray::fromStdString(temporary()));
    }
    std::string temporary() const { return home.root + "/tmp"; }
    void TearDown() override {
        ProgramProcessTest::TearDown();
        qunsetenv("TMPDIR");
    }
};

struct EndingsRun {
    const char* name;
    const char* verb;
    bool curl;
};

const EndingsRun kEndingsRuns[] = {
    {"MultiWindowSocket", "--uamw", false},
    {"MultiWindowCurl", "--uamw", true},
    {"SingleWindowSocket", "--uasw", false},
    {"SingleWindowCurl", "--uasw", true},
};

class DownloadEndings : public DownloadEndingsProcess,
                        public ::testing::WithParamInterface<EndingsRun> {};

// Through the program itself, in both windows and both engines: servers
// that never answer, fall silent in the middle of the body, close or reset
// end their items within the time-out, each with a history line; resumes
// the server does not grant end with the server's whole file or with an
// error that leaves the part as it was, never complete with the old part;
// and the good file queued last still arrives.
TEST_P(DownloadEndings, EveryItemEndsWithItsHistoryLineAndNoneWithAWrongFile) {
    const EndingsRun& r = GetParam();
    bm::test::ScriptedServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    QStringList args{r.verb};
    std::vector<std::string> bad;
    for (const bm::test::BadAnswer& b : bm::test::BadAnswers()) {
        bad.push_back("/" + std::string(b.name) + ".bin");
        server.setRoute(bad.back(), b.answer);
        args << QString::fromStdString(base + bad.back());
    }
    std::vector<std::string> resumed;
    for (const bm::test::RefusedResume& c : bm::test::kRefusedResumes) {
        const std::string name = std::string(c.name) + ".bin";
        server.setRoute("/" + name, bm::test::RefusedResumeServer(c));
        args << QString::fromStdString(base + "/" + name);
        resumed.push_back(name);
    }
    const std::string good = bm::test::testBytes(30000, 9);
    server.setRoute(
        "/good.bin",
        {.name = "good", .reply = {"HTTP/1.1 200 OK\r\nContent-Length: 30000\r\n\r\n" + good}});
    args << QString::fromStdString(base + "/good.bin");
    writeSettings(std::string("TimeOut=1\nMaxDownload=0\nbunkatuDL=0\nSameFileName=0\n") +
                  (r.curl ? "cURLengine=1\n" : "cURLengine=0\n"));
    for (std::size_t i = 0; i < resumed.size(); ++i)
        ASSERT_TRUE(bm::test::writeFileBytes(downloads() + "/" + resumed[i],
                                             bm::test::kRefusedResumes[i].existing()));

    startFirst();
    const Run second = run(args);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    const std::size_t items = bad.size() + resumed.size() + 1;
    ASSERT_TRUE(spinUntil(
        [&] {
            std::size_t ended = 0;
            for (const QString& url : args.mid(1))
                ended += resultsOf(url.toStdString()).empty() ? 0 : 1;
            return ended == items;
        },
        120000))
        << history() << firstErrors.toStdString();

    for (const std::string& path : bad) {
        const std::vector<std::string> results = resultsOf(base + path);
        ASSERT_EQ(results.size(), 1u) << path << "\n" << history();
        EXPECT_TRUE(results[0].starts_with("Error ") && results[0].size() > 6)
            << path << ": " << results[0];
    }
    for (std::size_t i = 0; i < resumed.size(); ++i) {
        const bm::test::RefusedResume& c = bm::test::kRefusedResumes[i];
        const std::vector<std::string> results = resultsOf(base + "/" + resumed[i]);
        ASSERT_EQ(results.size(), 1u) << resumed[i] << "\n" << history();
        const std::string file = bm::test::readFileBytes(downloads() + "/" + resumed[i]);
        if (c.whole) {
            EXPECT_EQ(results[0], "OK") << resumed[i];
            bm::test::ExpectRefusedResumeWhole(
                downloads(), resumed[i],
                bm::test::HistoryLineOf(history(), base + "/" + resumed[i]), c.existing());
        } else {
            EXPECT_TRUE(results[0].starts_with("Error ") && results[0] != "Error 同一ファイル存在")
                << resumed[i] << ": " << results[0];
            EXPECT_TRUE(file == c.existing()) << resumed[i] << ": " << file.size();
        }
    }
    EXPECT_EQ(resultsOf(base + "/good.bin"), std::vector<std::string>{"OK"});
    EXPECT_TRUE(bm::test::readFileBytes(downloads() + "/good.bin") == good);
}

INSTANTIATE_TEST_SUITE_P(Program, DownloadEndings, ::testing::ValuesIn(kEndingsRuns),
                         [](const auto& info) { return std::string(info.param.name); });

struct FtpRefusalRun {
    const char* name;
    const char* verb;
    // The texts each window gives a missing file and a refused login.
    const char* missing;
    const char* refused;
    // The history lines an item leaves with one retry allowed: the
    // multi-download window writes one for every try, the single-download
    // window one when it gives the item up.
    std::size_t lines;
};

const FtpRefusalRun kFtpRefusalRuns[] = {
    {"MultiWindow", "--uamw", "404　ファイル不明", "BASIC認証エラー", 2},
    {"SingleWindow", "--uasw", "404 Not Found", "BASIC認証エラー", 1},
};

void PrintTo(const FtpRefusalRun& r, std::ostream* os) {
    *os << r.name;
}

class FtpRefusals : public DownloadEndingsProcess,
                    public ::testing::WithParamInterface<FtpRefusalRun> {};

// An ftp server that has no such file, and one that refuses the login: each
// item ends, within its one retry, with the window's text for a missing file
// or a refused authorisation in its history lines, and no file is left in the
// download folder.
TEST_P(FtpRefusals, EndWithTheWindowsOwnTextsAndLeaveNoFile) {
    const FtpRefusalRun& r = GetParam();
    bm::test::FtpServer missing("body", 1LL << 40);
    missing.setMissing("nosuch.bin");
    bm::test::FtpServer refusing("body", 1LL << 40);
    refusing.setPassword("right");
    const std::string missingURL =
        "ftp://127.0.0.1:" + std::to_string(missing.port()) + "/nosuch.bin";
    const std::string refusedURL =
        "ftp://127.0.0.1:" + std::to_string(refusing.port()) + "/secret.bin";
    writeSettings("ReTryTimerTicks=100\nMaxDownload=0\n", 1);

    startFirst();
    const Run second =
        run({r.verb, QString::fromStdString(missingURL),
             QString::fromStdString("ftp://u:wrong@127.0.0.1:" + std::to_string(refusing.port()) +
                                    "/secret.bin")});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    // The results of the history lines that name `url`.
    auto resultsFor = [&](const std::string& url) {
        std::vector<std::string> results;
        for (const std::string& line : rt::SplitFieldsB(history(), "\n"))
            if (rt::NthFieldB(line, "\t", 4) == url)
                results.push_back(rt::NthFieldB(line, "\t", 2));
        return results;
    };
    // Both items have ended for good: no try of theirs runs any more.
    ASSERT_TRUE(spinUntil(
        [&] {
            return resultsFor(missingURL).size() >= r.lines &&
                   resultsFor(refusedURL).size() >= r.lines &&
                   bm::test::ChildrenNamed("curl", static_cast<int>(first->processId())).empty();
        },
        60000))
        << history() << firstErrors.toStdString();
    EXPECT_EQ(resultsFor(missingURL),
              std::vector<std::string>(r.lines, "Error " + std::string(r.missing)));
    EXPECT_EQ(resultsFor(refusedURL),
              std::vector<std::string>(r.lines, "Error " + std::string(r.refused)));
    EXPECT_EQ(bm::test::FileNamesIn(downloads()), std::vector<std::string>{})
        << "a file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Program, FtpRefusals, ::testing::ValuesIn(kFtpRefusalRuns),
                         [](const auto& info) { return std::string(info.param.name); });

class FilesAlreadyWhole : public DownloadEndingsProcess,
                          public ::testing::WithParamInterface<bool /*curl*/> {};

// Files the multi-download window has completed, then the same URLs through
// the single-download window under the first same-name policy (resume), the
// large one split: each item is complete without a new copy, and the one URL
// that really fails is the one error of the run.
TEST_P(FilesAlreadyWhole, AreCompleteInTheSingleWindowWithoutANewCopyOrAnError) {
    bm::test::NginxOptions o;
    o.fixedStatus("/missing.bin", 404);
    bm::test::NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    const std::vector<std::string> names = {"big50.bin", "a.bin", "b.bin", "c.bin"};
    bm::test::writeTestFile(nginx.root(), names[0], 50u << 20, 21);
    for (std::size_t i = 1; i < names.size(); ++i)
        bm::test::writeTestFile(nginx.root(), names[i], 30000 + i, 21 + i);
    writeSettings(std::string("MaxDownload=3\nSameFileName=0\nbunkatuDL=1\n") +
                  (GetParam() ? "cURLengine=1\n" : "cURLengine=0\n"));
    QStringList urls;
    for (const std::string& n : names)
        urls << QString::fromStdString(nginx.url("/" + n));
    auto linesOf = [&](const QString& url) {
        std::size_t n = 0;
        for (const std::string& line : rt::SplitFieldsB(history(), "\n"))
            n += rt::NthFieldB(line, "\t", 4) == url.toStdString() ? 1 : 0;
        return n;
    };

    startFirst();
    EXPECT_EQ(run(QStringList{"--uamw"} + urls).exitCode, 0);
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const QString& url : urls)
                if (linesOf(url) == 0)
                    return false;
            return true;
        },
        120000))
        << history() << firstErrors.toStdString();
    for (const QString& url : urls)
        ASSERT_EQ(resultsOf(url.toStdString()), std::vector<std::string>{"OK"}) << history();

    const QString missing = QString::fromStdString(nginx.url("/missing.bin"));
    EXPECT_EQ(run(QStringList{"--uasw"} + urls + QStringList{missing}).exitCode, 0);
    // The single window takes its queue in order: the failing URL is last.
    ASSERT_TRUE(spinUntil([&] { return linesOf(missing) > 0; }, 120000))
        << history() << firstErrors.toStdString();

    std::vector<std::string> errors;
    for (const std::string& line : rt::SplitFieldsB(history(), "\n"))
        if (rt::NthFieldB(line, "\t", 2).starts_with("Error"))
            errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << history();
    EXPECT_EQ(rt::NthFieldB(errors[0], "\t", 4), missing.toStdString());
    for (const QString& url : urls) {
        EXPECT_EQ(linesOf(url), 2u) << url.toStdString() << "\n" << history();
        EXPECT_EQ(bm::test::HistoryLineOf(history(), url.toStdString()).at(1), "OK");
    }
    QStringList saved = QDir(QString::fromStdString(downloads())).entryList(QDir::Files);
    saved.sort();
    EXPECT_EQ(saved.join(" ").toStdString(), "a.bin b.bin big50.bin c.bin");
    for (const std::string& n : names)
        EXPECT_EQ(bm::test::firstDifference(downloads() + "/" + n, nginx.root() + "/" + n), -1)
            << n;
}

INSTANTIATE_TEST_SUITE_P(Program, FilesAlreadyWhole, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

// A program killed outright (as a crash or the OOM killer ends it) in the
// middle of a curl download: its curl ends with it and writes no more, no
// response-head file is left in the temporary folder, and the next copy of
// the program given the file's URL ends with the file whole, written by one
// writer.
TEST_F(DownloadEndingsProcess, CurlEndsWithAKilledProgramAndTheNextCopyFinishesTheFile) {
    constexpr std::size_t kSize = 2u << 20;
    bm::test::NginxOptions o;
    o.slow("/slow/", 512 * 1024);
    bm::test::NginxServer nginx(o);
    ASSERT_TRUE(nginx.ok()) << nginx.error();
    bm::test::writeTestFile(nginx.root(), "big.bin", kSize, 17);
    writeSettings("cURLengine=1\nMaxDownload=0\nSameFileName=0\n");
    const std::string file = downloads() + "/big.bin";

    startFirst();
    const Run second = run({"--uamw", QString::fromStdString(nginx.url("/slow/big.bin"))});
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    std::vector<int> curls;
    ASSERT_TRUE(spinUntil(
        [&] {
            curls = bm::test::ChildrenNamed("curl", static_cast<int>(first->processId()));
            return !curls.empty() && QFileInfo(QString::fromStdString(file)).size() > 0;
        },
        60000))
        << firstErrors.toStdString();

    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));
    const bool ended = spinUntil(
        [&] {
            for (const int pid : curls)
                if (bm::test::ProcessRuns(pid))
                    return false;
            return true;
        },
        30000);
    for (const int pid : curls)
        if (bm::test::ProcessRuns(pid))
            ::kill(pid, SIGKILL);
    ASSERT_TRUE(ended) << "curl still writes after its program was killed";
    EXPECT_TRUE(QDir(QString::fromStdString(temporary()))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "something of the killed run is left in the temporary folder";
    const qint64 left = QFileInfo(QString::fromStdString(file)).size();
    EXPECT_LT(left, static_cast<qint64>(kSize));

    // The next copy, given the same URL, resumes the item's own part. (The
    // killed copy's second-start socket is still there; the next copy
    // replaces it.)
    QFile::remove(QString::fromStdString(app::SecondStart::SocketPath()));
    startFirst();
    const Run again = run({"--uamw", QString::fromStdString(nginx.url("/slow/big.bin"))});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    ASSERT_TRUE(spinUntil([&] { return !resultsOf(nginx.url("/slow/big.bin")).empty(); }, 60000))
        << history() << firstErrors.toStdString();
    EXPECT_EQ(resultsOf(nginx.url("/slow/big.bin")), std::vector<std::string>{"OK"});
    EXPECT_EQ(bm::test::firstDifference(file, nginx.root() + "/big.bin"), -1);
    EXPECT_EQ(QDir(QString::fromStdString(downloads())).entryList(QDir::Files).join(" "),
              "big.bin");
}

} // namespace
