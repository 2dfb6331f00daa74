#include "net/FileClaims.h"
#include "support/PeerProcess.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/TestFiles.h"
#include "transfer/CurlRecorder.h"
#include "transfer/curlShell.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace bm::test;

struct GuessRow {
    const char* name;
    int setting;
    std::string text;
    std::string result;
};

void PrintTo(const GuessRow& row, std::ostream* os) {
    *os << row.name;
}

const GuessRow kGuesses[] = {
    {"OffLeavesEverything", 0, "a?b:c/d=e", "a?b:c/d=e"},
    {"AnyOtherSettingIsOff", 2, "dl.cgi?file=a.zip", "dl.cgi?file=a.zip"},
    {"NineCharactersBecomeBlanks", 1, "a=b:c<d>e/f*g\"h", "a b c d e f g h"},
    {"YenSignIsOneBlank", 1,
     "a\xC2\xA5"
     "b",
     "a b"},
    {"PlainNameUnchanged", 1, "report.pdf", "report.pdf"},
    {"Empty", 1, "", ""},
    {"NameFromTheQuery", 1, "dl.cgi?id=12&file=report.pdf&lang=ja", "report.pdf"},
    {"QueryWithoutDot", 1, "view.php?id=1234", "view.php"},
    {"ExtensionBetweenTheFirstTwoDots", 1, "get?name=archive.tar.gz", "archive.tar"},
    {"FourByteExtensionDropped", 1, "get?name=movie.mpeg", "movie"},
    {"BlankDoesNotStopTheName", 1, "dl?file=my report.pdf", "my report.pdf"},
    {"OnlyUpToTheSecondQuestionMark", 1, "a?b=c.d?e=f.zip", "c"},
    {"EmptyQuery", 1, "file.zip?", "file.zip"},
    {"NameEndingInAStopByte", 1, "a?x=.zip", ".zip"},
    {"NothingLeft", 1, "a?x=.jp", ""},
};

class CurlShellGuess : public ::testing::TestWithParam<GuessRow> {};

TEST_P(CurlShellGuess, NamesAreGuessedOnlyWhenSwitchedOn) {
    ScopedPref pref;
    pref->GuessFileName = GetParam().setting;
    EXPECT_EQ(curlShell::MP_FileNameGuess(GetParam().text), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, CurlShellGuess, ::testing::ValuesIn(kGuesses),
                         [](const auto& info) { return std::string(info.param.name); });

class CurlShellStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    rt::FolderItem folder() const { return rt::FolderItem(dir_.path().toStdString()); }
    std::string closedURL(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(refusing_.port()) + path;
    }
    void touch(const std::string& name) {
        ASSERT_TRUE(writeFileBytes(dir_.filePath(QString::fromStdString(name)).toStdString(), "x"));
    }

    QTemporaryDir dir_;
    ScopedPref pref_;
    RefusingPort refusing_;
};

TEST_F(CurlShellStart, NumberedNamesTakeTheFirstFreeNumberBeforeTheLastDot) {
    // Every engine numbers through the one search of FileClaims.
    struct Row {
        std::string name;
        std::vector<std::string> taken;
        std::string result;
    };
    const Row rows[] = {
        {"photo.jpg", {"photo.jpg"}, "photo1.jpg"},
        {"photo.jpg", {"photo.jpg", "photo1.jpg"}, "photo2.jpg"},
        {"photo.jpg", {"photo.jpg", "photo2.jpg"}, "photo1.jpg"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar1.gz"},
        {"README", {"README"}, "README1"},
        {".profile", {".profile"}, "1.profile"},
        {"name.", {"name."}, "name1."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir d;
        for (const std::string& t : row.taken) {
            ASSERT_TRUE(writeFileBytes(d.filePath(QString::fromStdString(t)).toStdString(), "x"));
        }
        const rt::FolderItem folder(d.path().toStdString());
        EXPECT_EQ(FileClaims::FirstFree(folder, folder, row.name, false).item.Name(), row.result);
    }
}

TEST_F(CurlShellStart, TheSameNamePolicyDecidesBeforeTheCommand) {
    struct Row {
        const char* name;
        int policy;
        bool exists;
        bool resume;
        int error;
        std::string fileName;
    };
    const Row rows[] = {
        {"ResumeWithoutFile", 0, false, false, -1, "f.bin"},
        {"ResumeWithFile", 0, true, true, -1, "f.bin"},
        {"RefuseWithoutFile", 1, false, false, -1, "f.bin"},
        {"RefuseWithFile", 1, true, false, 6, ""},
        {"Replace", 2, true, false, -1, "f1.bin"},
        {"NumberWithoutFile", 3, false, false, -1, "f.bin"},
        {"NumberWithFile", 3, true, false, -1, "f1.bin"},
        {"OtherValueIsReplace", 4, true, false, -1, "f1.bin"},
        {"NegativeValueIsReplace", -1, true, false, -1, "f1.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir d;
        if (row.exists) {
            ASSERT_TRUE(writeFileBytes(d.filePath("f.bin").toStdString(), "x"));
        }
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.GetURL = "http://h/f.bin";
        e.DownloadFolder = rt::FolderItem(d.path().toStdString());
        e.FileName = "f.bin";
        e.SameFileName = row.policy;
        EXPECT_EQ(e.MP_FileCheck(), row.resume);
        EXPECT_EQ(ev.error, row.error);
        EXPECT_EQ(e.FileName, row.fileName);
        if (row.error == 6) {
            EXPECT_EQ(ev.errorName, "f.bin");
        }
    }
}

TEST_F(CurlShellStart, TheURLGivesTheNameAndTheCredentials) {
    struct Row {
        const char* name;
        std::string path;
        std::string saveAs;
        std::string fileName;
    };
    const Row rows[] = {
        {"LastPart", "/dir/f.zip", "", "f.zip"},
        {"QueryKept", "/dl.cgi?id=5", "", "dl.cgi?id=5"},
        {"FolderURL", "/dir/", "", "index.html"},
        {"FolderURLOverSaveAsName", "/dir/", "mine.zip", "index.html"},
        {"SaveAsNameWithSlash", "/f.zip", "a/b.zip", "a|b.zip"},
        {"DotDotIsNoName", "/a/..", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.SaveFileName = row.saveAs;
        e.MP_DownloadStart(closedURL(row.path), folder(), "", 0, "");
        if (row.fileName.empty()) {
            EXPECT_EQ(ev.error, 4);
            continue;
        }
        EXPECT_EQ(e.FileName, row.fileName);
        e.MP_Initialize();
    }

    curlShell e;
    e.MP_DownloadStart("HTTP://us%20er:p:w@127.0.0.1:" + std::to_string(refusing_.port()) +
                           "/a@b/f.zip",
                       folder(), "", 0, "");
    EXPECT_EQ(e.GetURL, closedURL("/a@b/f.zip"));
    EXPECT_EQ(e.AuthorizationID, "us er");
    EXPECT_EQ(e.AuthorizationPass, "p:w");
    EXPECT_EQ(e.AuthorizationOption, 1);
    EXPECT_EQ(e.TrueFileName, "f.zip");
}

TEST_F(CurlShellStart, AFolderThatCannotTakeTheFileIsError3BeforeAnyCommand) {
    rt::FolderItem locked = folder().Child("locked");
    ASSERT_TRUE(locked.CreateAsFolder());
    ASSERT_TRUE(locked.SetLocked(true));
    for (const rt::FolderItem& f : {locked, folder().Child("missing"), rt::FolderItem()}) {
        SCOPED_TRACE(f.AbsolutePath());
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.MP_DownloadStart(closedURL("/f.zip"), f, "", 0, "");
        EXPECT_EQ(ev.error, 3);
        EXPECT_EQ(ev.errorName, "f.zip");
        EXPECT_EQ(ev.errorURL, closedURL("/f.zip"));
        EXPECT_FALSE(e.IsRunning());
        EXPECT_TRUE(e.GetURL.empty());
    }
    locked.SetLocked(false);
}

// The refusal of a URL whose port is no port comes with the name and the
// URL the start took from it (without the credentials), as every other
// failure of the start does.
TEST_F(CurlShellStart, AnUnusablePortIsError2WithTheNameAndTheURL) {
    struct Row {
        const char* name;
        std::string url;
        std::string errorURL;
    };
    const Row rows[] = {
        {"PastTheLast", "http://127.0.0.1:99999999999/d/f.zip",
         "http://127.0.0.1:99999999999/d/f.zip"},
        {"Letters", "http://127.0.0.1:80x/d/f.zip", "http://127.0.0.1:80x/d/f.zip"},
        {"WithCredentials", "http://u:secret@127.0.0.1:0/d/f.zip", "http://127.0.0.1:0/d/f.zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.MP_DownloadStart(row.url, folder(), "", 0, "");
        EXPECT_EQ(ev.error, 2);
        EXPECT_EQ(ev.errorName, "f.zip");
        EXPECT_EQ(ev.errorURL, row.errorURL);
        EXPECT_FALSE(e.IsRunning());
        EXPECT_TRUE(e.GetURL.empty());
    }
}

// A proxy of which only the port or only the host is given is refused, as
// the socket engines refuse it: curl never connects around the user's proxy
// to the site itself.
TEST_F(CurlShellStart, AHalfGivenProxyIsError10AndNothingReachesTheSite) {
    ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/d/f.zip";
    struct Row {
        const char* name;
        std::string host;
        int port;
    };
    const Row rows[] = {{"PortAlone", "", site.port()}, {"HostAlone", "127.0.0.1", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        curlShell e;
        CurlEvents ev;
        record(e, ev);
        e.MP_DownloadStart(url, folder(), row.host, row.port, "");
        ASSERT_TRUE(waitForEnd(ev));
        EXPECT_EQ(ev.error, 10);
        EXPECT_EQ(ev.errorName, "f.zip");
    }
    EXPECT_EQ(site.connectionCount(), 0);
}

TEST_F(CurlShellStart, AnErrorResetsTheEngineButKeepsTheSegmentsPlace) {
    curlShell e;
    CurlEvents ev;
    record(e, ev);
    e.StartFileSize = 4001;
    e.ID = 3;
    e.DownloadRestriction = 1000;
    e.GetURL = "http://h/x.zip";
    e.FileName = "x.zip";
    e.UserAgent = "ua";
    e.CustomHeaderUse[5] = true;
    e.MP_Error(9, 404);
    EXPECT_EQ(ev.error, 9);
    EXPECT_EQ(ev.errorName, "x.zip");
    EXPECT_EQ(ev.errorURL, "http://h/x.zip");
    EXPECT_EQ(ev.reason, "404 Not Found");
    EXPECT_EQ(e.StartFileSize, 4001);
    EXPECT_EQ(e.ID, 3);
    EXPECT_EQ(e.DownloadRestriction, 1000);
    EXPECT_TRUE(e.GetURL.empty());
    EXPECT_TRUE(e.UserAgent.empty());
    EXPECT_FALSE(e.CustomHeaderUse[5]);

    e.MP_Error(3, 0);
    EXPECT_EQ(ev.reason, "");
}

} // namespace
