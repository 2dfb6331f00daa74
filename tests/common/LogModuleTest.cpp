#include "common/LogModule.h"

#include "common/LogTestEnvironment.h"
#include "common/LogWindowFeed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using bm::test::LogTestEnvironment;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Records what the writers hand an open log window.
class FakeLogWindow : public LogWindowFeed {
public:
    void AppendErrorLine(const std::string& line) override { calls.push_back("error:" + line); }
    void MP_LogList(const std::string& result, const std::string& url, const std::string& fileName,
                    const std::string& time, const std::string& size) override {
        calls.push_back("row:" + result + "|" + url + "|" + fileName + "|" + time + "|" + size);
    }
    void ScrollHistoryToEnd() override { calls.push_back("scroll"); }
    void MP_print(const std::string& text) override { calls.push_back("print:" + text); }
    std::vector<std::string> calls;
};

class LogModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        historyFolder = fs::path(env.Root()) / "history";
        fs::create_directory(historyFolder);
        env.pref->DownloadRirekiFolder = historyFolder.string();
        LogModule::SetLogWindow(&window);
    }
    void TearDown() override { LogModule::SetLogWindow(nullptr); }

    fs::path logs() const { return historyFolder / "logs"; }

    LogTestEnvironment env;
    FakeLogWindow window;
    fs::path historyFolder;
};

// --- Line forms -------------------------------------------------------------

struct TwoDigitCase {
    std::int32_t n;
    const char* expected;
};

TEST(LogModuleTwoDigits, PadsOneCharacterTextsOnly) {
    const TwoDigitCase cases[] = {{0, "00"},  {7, "07"},      {9, "09"}, {10, "10"},
                                  {59, "59"}, {2009, "2009"}, {-5, "-5"}};
    for (const auto& c : cases)
        EXPECT_EQ(LogModule::MP_zeroset(c.n), c.expected) << c.n;
}

struct LineCase {
    const char* name;
    LogModule::LocalTime time;
    const char* errorLine;
    const char* historyTime;
    const char* dailyFile;
};

const LineCase kLineCases[] = {
    {"MorningOfTheFifth",
     {2009, 3, 5, 9, 5, 3},
     "05-09:05:03  M\r",
     "09:05:03",
     "20090305_log.txt"},
    {"SingleDigitsEverywhere",
     {2024, 1, 1, 0, 0, 0},
     "01-00:00:00  M\r",
     "00:00:00",
     "20240101_log.txt"},
    {"LastSecondOfTheYear",
     {1999, 12, 31, 23, 59, 59},
     "31-23:59:59  M\r",
     "23:59:59",
     "19991231_log.txt"},
    {"TwoDigitMonth", {2010, 10, 9, 14, 30, 7}, "09-14:30:07  M\r", "14:30:07", "20101009_log.txt"},
};

class LogModuleLineForms : public LogModuleTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LogModuleLineForms, ErrorAndHistoryLinesTakeTheClockReadingApart) {
    const auto& c = GetParam();
    env.now = c.time;
    env.pref->ErrorLogCheck = 1;
    env.pref->Log_hozon = 1;
    LogModule::MG_ErrorLogPrint("M");
    EXPECT_EQ(myglobal::g_ErrorLog, c.errorLine);
    EXPECT_EQ(LogModule::MP_SaveTime() + "_log.txt", c.dailyFile);
    LogModule::MG_Log("OK", "http://example.com/a.zip", "a.zip", "1,234 KB");
    EXPECT_EQ(readFile(logs() / c.dailyFile),
              std::string(c.historyTime) + "\tOK\ta.zip\thttp://example.com/a.zip\t1,234 KB\n");
}

INSTANTIATE_TEST_SUITE_P(Clock, LogModuleLineForms, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogModuleTest, ErrorLogLinesAccumulateInCallOrder) {
    env.pref->ErrorLogCheck = 1;
    LogModule::MG_ErrorLogPrint("Error<MP_RandomProxyG>");
    LogModule::MG_ErrorLogPrint("Error<MP_RandomProxyG>");
    env.now.second = 4;
    LogModule::MG_ErrorLogPrint("");
    LogModule::MG_ErrorLogPrint("エラー\tタブ");
    EXPECT_EQ(myglobal::g_ErrorLog, "05-09:05:03  Error<MP_RandomProxyG>\r"
                                    "05-09:05:03  Error<MP_RandomProxyG>\r"
                                    "05-09:05:04  \r"
                                    "05-09:05:04  エラー\tタブ\r");
}

TEST_F(LogModuleTest, ErrorLogRecordsNothingUnlessSwitchedOnWithOne) {
    myglobal::g_LogwindowCheck = true;
    for (int value : {0, 2, -1}) {
        env.pref->ErrorLogCheck = value;
        LogModule::MG_ErrorLogPrint("ignored");
    }
    EXPECT_EQ(myglobal::g_ErrorLog, "");
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(LogModuleTest, EmptyArgumentsKeepAllFourTabs) {
    env.pref->Log_kiroku = 1;
    LogModule::MG_Log("OK", "http://h/", "", "");
    LogModule::MG_Log("", "", "", "");
    EXPECT_EQ(readFile(logs() / "backuplog.txt"), "09:05:03\tOK\t\thttp://h/\t\n"
                                                  "09:05:03\t\t\t\t\n");
}

TEST_F(LogModuleTest, FieldsAreWrittenUnchangedExceptLineBreaks) {
    env.pref->Log_kiroku = 1;
    LogModule::MG_Log("OK 検証済", "http://h/a b%20c", "名前\tタブ.txt", "不明");
    LogModule::MG_Log("Error 保存\rキャンセル", "http://h/x\n09:00:00\tOK\tfake", "f", "");
    EXPECT_EQ(readFile(logs() / "backuplog.txt"),
              "09:05:03\tOK 検証済\t名前\tタブ.txt\thttp://h/a b%20c\t不明\n"
              "09:05:03\tError 保存 キャンセル\tf\thttp://h/x 09:00:00\tOK\tfake\t\n");
}

// --- Switches and files -----------------------------------------------------

struct SwitchCase {
    const char* name;
    int hozon;
    int kiroku;
    bool windowOpen;
    bool daily;
    bool backup;
    bool windowFed;
};

const SwitchCase kSwitchCases[] = {
    {"BothOff", 0, 0, false, false, false, false},
    {"BothOffWindowOpen", 0, 0, true, false, false, false},
    {"DailyOnly", 1, 0, false, true, false, false},
    {"DailyOnlyWindowOpen", 1, 0, true, true, false, false},
    {"BackupOnly", 0, 1, false, false, true, false},
    {"BackupOnlyWindowOpen", 0, 1, true, false, true, true},
    {"Both", 1, 1, false, true, true, false},
    {"BothWindowOpen", 1, 1, true, true, true, true},
    {"OtherThanOneIsOff", 2, -1, true, false, false, false},
};

class LogModuleSwitches : public LogModuleTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(LogModuleSwitches, WriteExactlyTheFilesTheyName) {
    const auto& c = GetParam();
    env.pref->Log_hozon = c.hozon;
    env.pref->Log_kiroku = c.kiroku;
    myglobal::g_LogwindowCheck = c.windowOpen;
    LogModule::MG_Log("OK", "http://example.com/f.bin", "f.bin", "12 KB");
    const std::string line = "09:05:03\tOK\tf.bin\thttp://example.com/f.bin\t12 KB\n";

    std::set<std::string> expectedFiles;
    if (c.daily)
        expectedFiles.insert("20090305_log.txt");
    if (c.backup)
        expectedFiles.insert("backuplog.txt");
    std::set<std::string> files;
    if (fs::exists(logs()))
        for (const auto& e : fs::directory_iterator(logs()))
            files.insert(e.path().filename().string());
    EXPECT_EQ(files, expectedFiles);
    for (const auto& f : expectedFiles)
        EXPECT_EQ(readFile(logs() / f), line) << f;

    std::vector<std::string> expectedCalls;
    if (c.windowFed)
        expectedCalls = {"row:OK|http://example.com/f.bin|f.bin|09:05:03|12 KB", "scroll"};
    EXPECT_EQ(window.calls, expectedCalls);
    // Nothing is written beside the history folder (no Documents fallback).
    EXPECT_FALSE(fs::exists(fs::path(env.Home()) / "Documents"));
}

INSTANTIATE_TEST_SUITE_P(Combinations, LogModuleSwitches, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogModuleTest, ExistingFilesAreAppendedToAndNewDaysGetNewFiles) {
    env.pref->Log_hozon = 1;
    env.pref->Log_kiroku = 1;
    fs::create_directory(logs());
    writeFile(logs() / "20090305_log.txt", "08:00:00\tOK\told\thttp://old/\t\n");
    writeFile(logs() / "backuplog.txt", "earlier run\n");
    LogModule::MG_Log("OK", "http://a/", "a", "1 KB");
    LogModule::MG_Log("OK", "http://b/", "b", "2 KB");
    env.now = {2009, 3, 6, 0, 0, 1};
    LogModule::MG_Log("OK", "http://c/", "c", "3 KB");
    EXPECT_EQ(readFile(logs() / "20090305_log.txt"), "08:00:00\tOK\told\thttp://old/\t\n"
                                                     "09:05:03\tOK\ta\thttp://a/\t1 KB\n"
                                                     "09:05:03\tOK\tb\thttp://b/\t2 KB\n");
    EXPECT_EQ(readFile(logs() / "20090306_log.txt"), "00:00:01\tOK\tc\thttp://c/\t3 KB\n");
    EXPECT_EQ(readFile(logs() / "backuplog.txt"), "earlier run\n"
                                                  "09:05:03\tOK\ta\thttp://a/\t1 KB\n"
                                                  "09:05:03\tOK\tb\thttp://b/\t2 KB\n"
                                                  "00:00:01\tOK\tc\thttp://c/\t3 KB\n");
}

struct FallbackCase {
    const char* name;
    const char* folder; // relative to the temporary root; nullptr = empty setting
    bool documentsExists;
};

class LogModuleFallback : public LogModuleTest,
                          public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(LogModuleFallback, AHistoryFolderThatIsNotThereSendsLinesToDocuments) {
    const auto& c = GetParam();
    env.pref->DownloadRirekiFolder = c.folder ? env.Root() + "/" + c.folder : "";
    if (c.documentsExists)
        fs::create_directory(fs::path(env.Home()) / "Documents");
    env.pref->Log_kiroku = 1;
    env.pref->ErrorLogCheck = 1;
    LogModule::MG_Log("OK", "http://h/", "f", "");
    EXPECT_EQ(readFile(fs::path(env.Home()) / "Documents/Brackenmoore/logs/backuplog.txt"),
              "09:05:03\tOK\tf\thttp://h/\t\n");
    EXPECT_EQ(myglobal::g_ErrorLog, "");
    EXPECT_EQ(LogModule::HistoryBaseFolder().Path(),
              fs::path(env.Home()) / "Documents/Brackenmoore");
}

const FallbackCase kFallbackCases[] = {
    {"RemovedDisk", "gone/away", true},
    {"EmptySetting", nullptr, true},
    {"NoDocumentsFolderYet", "gone", false},
};

INSTANTIATE_TEST_SUITE_P(Folders, LogModuleFallback, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogModuleTest, AHistoryFolderThatIsAFileLosesTheLineAndSaysSo) {
    const fs::path file = fs::path(env.Root()) / "plainfile";
    writeFile(file, "x");
    env.pref->DownloadRirekiFolder = file.string();
    env.pref->Log_hozon = 1;
    env.pref->Log_kiroku = 1;
    env.pref->ErrorLogCheck = 1;
    LogModule::MG_Log("OK", "http://h/", "f", "");
    EXPECT_EQ(readFile(file), "x");
    EXPECT_EQ(myglobal::g_ErrorLog, "05-09:05:03  Error<MP_LogSave>\r"
                                    "05-09:05:03  Error<MP_LogSave2>\r");
}

TEST_F(LogModuleTest, LogSaveWritesTheGivenLineToEachFile) {
    LogModule::MP_LogSave("daily line");
    LogModule::MP_LogSave2("backup line");
    EXPECT_EQ(readFile(logs() / "20090305_log.txt"), "daily line\n");
    EXPECT_EQ(readFile(logs() / "backuplog.txt"), "backup line\n");
}

// --- Who may read the history ----------------------------------------------

// The history names every URL downloaded, tokens in their queries included:
// the folders the program keeps it in are its owner's alone, and so are its
// files, also where an older run left them open to everyone. A history
// folder the user chose keeps its own permissions.
struct ModeCase {
    const char* name;
    // The history folder the settings name, relative to the temporary root;
    // nullptr: none (the Documents fallback); "FALLBACK": the fallback's path
    // itself, as the preferences store it.
    const char* chosen;
    // Before the line: the base folder, "logs" and both files exist with the
    // permissions a usual umask gives (folders 0755, files 0644).
    bool leftOpen;
    // The base folder's permissions afterwards.
    unsigned baseMode;
};

const ModeCase kModeCases[] = {
    {"NewFallbackFolders", nullptr, false, 0700},
    {"FallbackFoldersLeftOpen", nullptr, true, 0700},
    {"FallbackChosenByItsPath", "FALLBACK", true, 0700},
    {"ChosenFolderNew", "history", false, 0755},
    {"ChosenFolderLeftOpen", "history", true, 0755},
};

class LogModuleModes : public LogModuleTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    void SetUp() override {
        LogModuleTest::SetUp();
        savedMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedMask_);
        LogModuleTest::TearDown();
    }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

private:
    mode_t savedMask_ = 0;
};

TEST_P(LogModuleModes, FoldersAndFilesAreTheOwnersAlone) {
    const ModeCase& c = GetParam();
    const fs::path fallback = fs::path(env.Home()) / "Documents/Brackenmoore";
    fs::path base = fallback;
    if (c.chosen && std::string(c.chosen) != "FALLBACK")
        base = fs::path(env.Root()) / c.chosen;
    env.pref->DownloadRirekiFolder = c.chosen ? base.string() : "";
    fs::create_directories(base.parent_path());
    if (c.leftOpen || base != fallback) {
        fs::create_directory(base);
        ::chmod(base.c_str(), 0755);
    }
    if (c.leftOpen) {
        fs::create_directory(base / "logs");
        ::chmod((base / "logs").c_str(), 0755);
        for (const char* name : {"20090305_log.txt", "backuplog.txt"}) {
            writeFile(base / "logs" / name, "earlier\n");
            ::chmod((base / "logs" / name).c_str(), 0644);
        }
    }
    env.pref->Log_hozon = 1;
    env.pref->Log_kiroku = 1;
    LogModule::MG_Log("OK", "http://h/f?access_token=t0ken", "f", "1 KB");
    EXPECT_EQ(mode(base), c.baseMode);
    EXPECT_EQ(mode(base / "logs"), 0700u);
    for (const char* name : {"20090305_log.txt", "backuplog.txt"}) {
        EXPECT_EQ(mode(base / "logs" / name), 0600u) << name;
        EXPECT_NE(readFile(base / "logs" / name).find("access_token=t0ken"), std::string::npos)
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LogModuleModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A "logs" folder that is a link the user made elsewhere is written through
// as before; what it leads to keeps its permissions.
TEST_F(LogModuleTest, ALinkedLogsFolderKeepsItsTargetsPermissions) {
    const fs::path elsewhere = fs::path(env.Root()) / "shared";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    fs::create_directory_symlink(elsewhere, logs());
    env.pref->Log_kiroku = 1;
    LogModule::MG_Log("OK", "http://h/f", "f", "");
    struct stat st {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((elsewhere / "backuplog.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// --- The open window --------------------------------------------------------

TEST_F(LogModuleTest, AnOpenWindowGetsEachErrorLineAsRecorded) {
    env.pref->ErrorLogCheck = 1;
    LogModule::MG_ErrorLogPrint("closed");
    myglobal::g_LogwindowCheck = true;
    LogModule::MG_ErrorLogPrint("open");
    EXPECT_EQ(window.calls, std::vector<std::string>{"error:05-09:05:03  open\r"});
    EXPECT_EQ(myglobal::g_ErrorLog, "05-09:05:03  closed\r05-09:05:03  open\r");
}

TEST_F(LogModuleTest, AFlagWithoutARegisteredWindowFeedsNothing) {
    LogModule::SetLogWindow(nullptr);
    myglobal::g_LogwindowCheck = true;
    env.pref->ErrorLogCheck = 1;
    env.pref->Log_kiroku = 1;
    LogModule::MG_ErrorLogPrint("m");
    LogModule::MG_Log("OK", "u", "f", "s");
    EXPECT_EQ(myglobal::g_ErrorLog, "05-09:05:03  m\r");
    EXPECT_TRUE(window.calls.empty());
}

// --- Secrets ----------------------------------------------------------------

struct SecretCase {
    const char* name;
    const char* text;
    const char* expected;
};

const SecretCase kSecretCases[] = {
    {"UserAndPassword", "http://user:pass@host/a.zip", "http://host/a.zip"},
    {"UserOnly", "https://user@host:8443/", "https://host:8443/"},
    {"AtInPassword", "ftp://u:p@ss@host/f", "ftp://host/f"},
    {"AtInPathStays", "http://host/a@b?c=d@e", "http://host/a@b?c=d@e"},
    {"AtInQueryStays", "http://host?mail=a@b", "http://host?mail=a@b"},
    {"NoPath", "http://u:p@host", "http://host"},
    {"InsideText", "Error 404 http://u:p@h/x and https://v:q@g/y.",
     "Error 404 http://h/x and https://g/y."},
    {"NestedURL", "http://h/r?to=http://u:p@g/", "http://h/r?to=http://g/"},
    {"MailAddressStays", "mail me@example.com", "mail me@example.com"},
    {"BasicHeader", "GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n",
     "GET / HTTP/1.1\r\nHost: h\r\nAuthorization: Basic ****\r\n\r\n"},
    {"ProxyHeaderAnyCase", "proxy-authorization: basic abc==\nX: y",
     "proxy-authorization: basic ****\nX: y"},
    {"BareCredentials", "Authorization: secret", "Authorization: ****"},
    {"OtherHeadersStay", "X-Authorization-Hint: none", "X-Authorization-Hint: none"},
};

class LogModuleSecrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(LogModuleSecrets, AreHidden) {
    EXPECT_EQ(LogModule::HideSecrets(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, LogModuleSecrets, ::testing::ValuesIn(kSecretCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogModuleTest, NoLogLineOrWindowRowHoldsAPassword) {
    env.pref->ErrorLogCheck = 1;
    env.pref->Log_hozon = 1;
    env.pref->Log_kiroku = 1;
    myglobal::g_LogwindowCheck = true;
    LogModule::MG_Log("Error 404 http://me:hunter2@h/", "http://me:hunter2@h/f", "f", "");
    LogModule::MG_ErrorLogPrint("Error<MP_DownloadStart> http://me:hunter2@h/f");
    LogModule::MP_LogSave("http://me:hunter2@h/g");
    const std::string all = readFile(logs() / "20090305_log.txt") +
                            readFile(logs() / "backuplog.txt") + myglobal::g_ErrorLog;
    EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
    EXPECT_EQ(all.find("me:"), std::string::npos) << all;
    EXPECT_NE(all.find("http://h/f"), std::string::npos) << all;
    for (const auto& call : window.calls)
        EXPECT_EQ(call.find("hunter2"), std::string::npos) << call;
}

} // namespace
