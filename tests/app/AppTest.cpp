/*
 * Drives the App object through start-up, menu commands, incoming messages and quit, with fake
 * windows and an isolated home folder. The usual path is to write a settings file, start the
 * application, note the log's size as a mark, act, and compare the entries after the mark with an
 * expected list. Order is therefore part of most checks, not just the set of operations. The
 * application and the myglobal functions share process-wide state, which the fixture resets before
 * and after each test. Table-driven suites cover the backup log, the window openers, damaged
 * settings files, coming to the front and the menu commands.
 */
#include "app/App.h"
#include "app/AppFakes.h"
#include "app/AppMenuTable.h"
#include "app/DownloadWindowOpener.h"
#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/CustomHeader.h"
#include "common/InterfaceTexts.h"
#include "multi/MultiListFile.h"
#include "settings/PrefFile.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using app_test::FakeFactory;
using app_test::Log;
using bm::test::spinUntil;
using Kind = app::WindowFactory::Kind;

// The globals outlive a test, so anything left set here would change what the next one sees. The
// window lists go back to a single null entry, not to an empty list.
void resetGlobals() {
    myglobal::g_FirstOpenCheckS = false;
    myglobal::g_FirstOpenCheckM = false;
    myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
    myglobal::g_LogwindowCheck = false;
    myglobal::g_QBLKwindowCheck = false;
    myglobal::g_MainWindowCheck = false;
    myglobal::g_stop = false;
    myglobal::g_ErrorLog.clear();
    myglobal::g_DownloaderS = {nullptr};
    myglobal::g_DownloaderM = {nullptr};
}

// Binary mode and the string's own length put the bytes on disk exactly as given, NUL and invalid
// UTF-8 included, which the damaged-file cases need.
void writeFile(const rt::FolderItem& file, const std::string& text) {
    std::ofstream(file.Path(), std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty checks Exists().
std::string readFile(const rt::FolderItem& file) {
    std::ifstream in(file.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An application with fake windows in an isolated home.
class AppTest : public ::testing::Test {
protected:
    AppTest() { resetGlobals(); }
    ~AppTest() override {
        // The application goes first, so whatever it does to the globals while being destroyed is
        // covered by the reset that follows.
        app.reset();
        resetGlobals();
    }

    // Call before start(), which reads the file. The folder is created if it is missing. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void settings(const std::string& lines) {
        ASSERT_TRUE(home.SettingsFolder().Exists() || home.SettingsFolder().CreateAsFolder());
        writeFile(settingsFile(), lines);
    }
    rt::FolderItem settingsFile() const { return home.SettingsFolder().Child(PrefFile::kFileName); }

    // Builds the application without opening it, for tests that act before start-up or expect it
    // to fail. Replacing Terminate turns the end of the program into a recorded exit code, so the
    // test process lives on.
    void make() {
        app = std::make_unique<App>(factory, hooks, menus);
        app->Terminate = [this](int code) {
            terminated = code;
        };
    }
    void start() {
        make();
        ASSERT_TRUE(app->Event_Open());
    }
    // The log from `mark` on.
    Log entries(std::size_t mark = 0) const { return Log(log.begin() + mark, log.end()); }

    // Dereferences the global at each call, so it must not be used while a test has set Pref to
    // null.
    prefa& pref() { return *myglobal::Pref; }

public:
    // Public because the setup functions in the menu command table are not members of the fixture,
    // yet write queue files through it.
    app_test::IsolatedHome home;

protected:
    // The declaration order matters: the factory and the hooks keep references to the log, and the
    // application refers to all of them. Members are destroyed in reverse, so the application goes
    // before what it uses.
    Log log;
    FakeFactory factory{log};
    app_test::FakeMenus menus;
    app_test::RecordingHooks hooks{log};
    std::unique_ptr<App> app;
    // Stays -1 until Terminate is called, which tells "not ended" apart from exit code 0.
    int terminated = -1;
};

// No settings file exists, so this takes the first-run path. The script hook sees errorlog=0 and
// the checks afterwards find 1, which proves the scripts ran before the first-run values were
// applied.
TEST_F(AppTest, FirstRunLoadsScriptsBeforeSettingsAndAsksForTheStartupWindowsLater) {
    start();
    EXPECT_TRUE(app->FirstRun());
    EXPECT_TRUE(app->p_OpenCheck);
    EXPECT_TRUE(home.SettingsFolder().Directory());
    // First-run settings: the extractor opens (Kidou_MainWindow 0) and the
    // saved queues are looked for, none being there.
    EXPECT_EQ(entries(), (Log{"scripts open=0 errorlog=0", "filters accounts=0", "extractor Show",
                              "clipboard timer", "about Show"}));
    EXPECT_EQ(pref().ErrorLogCheck, 1);
    EXPECT_EQ(pref().BunkatsuMaeCheck, 1);
    ASSERT_NE(hooks.clipboardTimer, nullptr);
    EXPECT_EQ(myglobal::g_ClipboardTimer, hooks.clipboardTimer);
    EXPECT_EQ(hooks.clipboardTimer->Period(), 1000);
    // The clipboard timer is created in any case but left off here; the next test sets
    // ClipboardURL=1 and finds it repeating.
    EXPECT_EQ(hooks.clipboardTimer->Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(app->StartupTimer().Mode(), rt::Timer::ModeSingle);
    EXPECT_EQ(app->StartupTimer().Period(), App::kStartupTimerPeriod);
    EXPECT_EQ(menus.Text("menu_All"), S_Menu::SelAll());

    // From here on only what the start-up timer and the user's answer cause is compared.
    const std::size_t mark = log.size();
    // Runs the timer's action directly instead of waiting for its period to pass.
    app->StartupTimer().Action();
    ASSERT_EQ(entries(mark), (Log{"choice Show"}));
    // The settings change after the question is shown and before it is answered, so the windows
    // that open show that they are read at the moment of the answer.
    pref().Kidou_MainWindow = 1;
    pref().Kidou_SpeedDownloadWindow = 1;
    pref().kidou_DropWindow = 1;
    pref().DropWindowForm = 1;
    pref().DropWindowWidth = 80; // the palette still opens at its first-run place
    factory.chosen();
    EXPECT_EQ(entries(mark + 1),
              (Log{"single1 new", "single1 Hide", "single1 FirstSetupCheck", "single1 Show",
                   "DropWindow2 Invisible", "DropWindow2 Left 414", "DropWindow2 Top 326",
                   "DropWindow2 Visible", "DropWindow2 Show"}));
    EXPECT_EQ(app->Downloader(), nullptr) << "only the settings reader sets it";
}

// Checks the whole start-up order with a settings file present. Of the stored single-window
// bounds, left 30, top 20 and width 300 are used while height 99 is passed as 0. The palette's
// width of 50 does not reach its bounds either: 7,8 0x0. The multi window has no stored height and
// is not moved at all.
TEST_F(AppTest, AccountsAndFiltersAreLoadedBeforeTheSettingsOpenTheStartupWindows) {
    settings("Kidou_MainWindow=1\nKidou_SpeedDownloadWindow=1\nKidou_DownloadWindow=1\n"
             "kidou_DropWindow=1\nDropWindowWidth=50\nDropWindowLeft=7\nDropWindowTop=8\n"
             "KidouLink=1\nDownloadWindowWidth=300\nDownloadWindowTop=20\n"
             "DownloadWindowLeft=30\nDownloadWindowHeight=99\nSDLwindowListSave=0\n"
             "MDLwindowListSave=0\nClipboardURL=1\n");
    // Two tab-separated accounts. The filter hook logs accounts=2, so the list was already loaded
    // when the filters were set, ahead of the first window.
    writeFile(home.SettingsFolder().Child("AuthorizationList"),
              "http://a/\tid\tpw\nhttp://b/\tid2\tpw2\n");
    start();
    EXPECT_FALSE(app->FirstRun());
    EXPECT_EQ(entries(),
              (Log{"scripts open=0 errorlog=0", "filters accounts=2", "single1 new", "single1 Hide",
                   "single1 Bounds 30,20 300x0", "single1 FirstSetupCheck", "single1 Show",
                   "multi1 new", "multi1 Hide", "multi1 FirstSetupCheck", "multi1 Show",
                   "DropWindow Invisible", "DropWindow Bounds 7,8 0x0", "DropWindow Visible",
                   "DropWindow Show", "chat Show", "clipboard timer"}));
    EXPECT_EQ(hooks.clipboardTimer->Mode(), rt::Timer::ModeMultiple);
    // With a settings file there is no first-run question to ask, so its timer stays off.
    EXPECT_EQ(app->StartupTimer().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(app->Downloader(), factory.singles.at(0).get());
    EXPECT_EQ(app->DownloaderM(), factory.multis.at(0).get());
    // The fake object still exists after closing, so the null below must come from its closed
    // state, not from its destruction.
    factory.singles[0]->Close();
    EXPECT_EQ(app->Downloader(), nullptr) << "a closed start-up window is no target";
    // Here the window is destroyed without being closed first, the other way a start-up window can
    // go away.
    factory.multis.clear();
    EXPECT_EQ(app->DownloaderM(), nullptr) << "nor a released one";
}

TEST_F(AppTest, ALockedSettingsFolderShowsTheStartupErrorAndEndsTheStart) {
    // A file where the settings folder belongs: it cannot be made, for root
    // as for anyone.
    writeFile(home.SettingsFolder(), "in the way");
    // Uses make() rather than start(), since start() asserts that opening succeeds.
    make();
    EXPECT_FALSE(app->Event_Open());
    EXPECT_FALSE(app->p_OpenCheck);
    EXPECT_EQ(entries(),
              (Log{"scripts open=0 errorlog=0", "message " + S_ErrorText::Error_Startup()}));
    // Closing after a failed start must not write over the file that stands in the folder's place.
    app->MP_AppClose();
    EXPECT_EQ(readFile(home.SettingsFolder()), "in the way");
}

// Once the program runs, a header-set file that cannot be read is said in a
// message box, and a settings folder found locked (the preferences or the
// header editor reading the sets) is reported as at start-up and ends the
// program, once the code that found it has returned.
TEST_F(AppTest, AfterStartUpTheHeaderSetsReportABadFileAndALockedFolder) {
    start();
    const std::size_t mark = log.size();
    const rt::FolderItem sets = home.SettingsFolder().Child("CustomHeader");
    ASSERT_TRUE(!sets.Exists() || rt::FolderItem(sets).Delete());
    // A folder in the file's place makes reading fail whatever the user's permissions are, root
    // included.
    ASSERT_TRUE(rt::FolderItem(sets).CreateAsFolder()) << "a file that cannot be read";
    std::vector<std::string> list;
    myglobal::MG_CustomHeaderRead(list);
    EXPECT_EQ(entries(mark), Log{"message Error <MG_CustomHeaderRead>"});

    SettingsFolder::Resolution locked = SettingsFolder::Resolve();
    // Only the flag is changed on an otherwise real resolution, so the locked path can be tested
    // without touching the disk.
    locked.Locked = true;
    myglobal::MG_CustomHeaderRead(list, locked);
    // Called a second time on purpose: the count below must still be one.
    myglobal::MG_CustomHeaderRead(list, locked);
    EXPECT_EQ(terminated, -1) << "not from inside the code that found it";
    // The exit is deferred to the event loop, so the test has to let the loop run before the code
    // 0 arrives.
    EXPECT_TRUE(bm::test::spinUntil([&] { return terminated == 0; }));
    // Skips the bad-file message already checked above.
    const Log said = entries(mark + 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), "message " + S_ErrorText::Error_Startup()), 1)
        << "reported once";
}

// Fixes the order of a quit: close the windows, delete the backup log, write the settings,
// terminate. A first run has written no settings file by the time the windows close, which makes
// its absence in the callback a real check.
TEST_F(AppTest, QuitClosesTheWindowsThenDeletesTheBackupLogThenWritesTheSettings) {
    start();
    rt::FolderItem logs = home.Documents().Child("Brackenmoore");
    ASSERT_TRUE(logs.CreateAsFolder());
    logs = logs.Child("logs");
    ASSERT_TRUE(logs.CreateAsFolder());
    writeFile(logs.Child("backuplog.txt"), "10:00:00\tOK\ta\thttp://a/\t1\n");
    bool backupAtClose = false;
    // Runs in the middle of the quit and looks at the two later steps, neither of which may have
    // happened yet.
    factory.onCloseAll = [&] {
        // A window stores its bounds as it closes.
        pref().LogwindowWidth = 321;
        backupAtClose = logs.Child("backuplog.txt").Exists();
        EXPECT_FALSE(settingsFile().Exists());
    };
    ASSERT_TRUE(app->HandleMenu(app::AppMenuTable::kQuit));
    EXPECT_TRUE(backupAtClose);
    EXPECT_FALSE(logs.Child("backuplog.txt").Exists());
    // The width was set during closing; finding it in the file proves the settings were written
    // after the windows had stored their bounds.
    EXPECT_NE(readFile(settingsFile()).find("LogwindowWidth=321\n"), std::string::npos);
    EXPECT_EQ(terminated, 0);
}

// When CloseAllWindows answers false, the steps after it must not run: the backup log stays, no
// settings are written and Terminate is not called.
TEST_F(AppTest, AWindowThatRefusesToCloseCallsTheQuitOff) {
    start();
    factory.refuseQuit = true;
    rt::FolderItem logs = home.Documents().Child("Brackenmoore");
    ASSERT_TRUE(logs.CreateAsFolder());
    logs = logs.Child("logs");
    ASSERT_TRUE(logs.CreateAsFolder());
    writeFile(logs.Child("backuplog.txt"), "x\n");
    app->Quit();
    EXPECT_EQ(terminated, -1);
    EXPECT_TRUE(logs.Child("backuplog.txt").Exists());
    EXPECT_FALSE(settingsFile().Exists());
}

TEST_F(AppTest, TheSettingsAreNeverWrittenBeforeStartUpHasFinished) {
    make();
    // With no settings object there is nothing valid to save, so the close step must neither crash
    // nor create a file.
    myglobal::Pref = nullptr;
    app->MP_AppClose();
    EXPECT_FALSE(settingsFile().Exists());
}

// One row places a backup log in a single folder, points the history setting somewhere, and says
// whether that file must go.
struct BackupCase {
    const char* name;
    // The history folder setting, relative to the temporary root ("" none,
    // "~rel" a relative path).
    const char* rireki;
    // Where backuplog.txt exists before, and which copy must be gone after.
    const char* present;
    // Equal to `present` when the file must be deleted, empty when it must stay.
    const char* deleted;
};

// A history folder that is set is the only place looked in, so the Documents copy survives even
// when that folder does not exist. An empty or relative setting falls back to Documents.
const BackupCase kBackupCases[] = {
    {"HistoryFolderSet", "/hist", "/hist", "/hist"},
    {"HistoryFolderSetKeepsTheDocumentsCopy", "/hist", "/home/Documents/Brackenmoore", ""},
    {"EmptyPathUsesDocuments", "", "/home/Documents/Brackenmoore", "/home/Documents/Brackenmoore"},
    {"RelativePathUsesDocuments", "~hist", "/home/Documents/Brackenmoore",
     "/home/Documents/Brackenmoore"},
    {"MissingFolderDeletesNothing", "/nowhere", "/home/Documents/Brackenmoore", ""},
};

class BackupLogTest : public AppTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupLogTest, DeletesOnlyTheBackupFileOfTheHistoryFolder) {
    const BackupCase& c = GetParam();
    start();
    const std::string base = home.root + c.present;
    // Creates the whole chain of folders at once, since a base such as /hist does not exist yet.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base + "/logs")));
    writeFile(rt::FolderItem(base + "/logs/backuplog.txt"), "x\n");
    // A dated log beside the backup must survive, which shows that the deletion picks one file and
    // does not empty the folder.
    writeFile(rt::FolderItem(base + "/logs/20240101_log.txt"), "x\n");
    const std::string r = c.rireki;
    // Turns the table's notation into a real setting: "" stays empty, "~hist" becomes the relative
    // path "hist", and "/hist" becomes a path under the temporary root.
    pref().DownloadRirekiFolder = r.empty() ? "" : r[0] == '~' ? r.substr(1) : home.root + r;
    app->MP_BackuplogDelete();
    const bool gone = !rt::FolderItem(base + "/logs/backuplog.txt").Exists();
    // For MissingFolderDeletesNothing, `deleted` is "" and differs from `present`, so the file
    // must still be there.
    EXPECT_EQ(gone, std::string(c.deleted) == c.present);
    EXPECT_TRUE(rt::FolderItem(base + "/logs/20240101_log.txt").Exists());
    EXPECT_FALSE(rt::FolderItem(home.root + "/nowhere").Exists()) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(App, BackupLogTest, ::testing::ValuesIn(kBackupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only names made of the exact prefix and a plain number count. The lower-case prefix, the letter,
// the leading zero in 07 and the missing number are all passed over.
TEST_F(AppTest, SavedQueuesReopenOneWindowPerExactlyNamedFileInNumberOrder) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    // SDLlist_10 is created before SDLlist_0, so the expected order 0, 10 cannot come from the
    // order of creation. The twelve-digit number is too large for 32 bits and still has to reach
    // the window unchanged.
    for (const char* name : {"SDLlist_10", "SDLlist_0", "sdllist_2", "SDLlist_x", "SDLlist_07",
                             "SDLlist_123456789012", "MDLlist_3", "MDLlist_1", "MDLlist_"})
        writeFile(home.SettingsFolder().Child(name), "");
    start(); // a first run reopens both kinds (SDL/MDLwindowListSave 1)
    // Picks out one kind of window, so the rest of the start-up entries need not be listed.
    auto of = [&](const std::string& prefix) {
        Log out;
        for (const std::string& e : log)
            if (e.compare(0, prefix.size(), prefix) == 0)
                out.push_back(e);
        return out;
    };
    EXPECT_EQ(of("single"), (Log{"single1 new", "single1 Hide", "single1 ListRead 0",
                                 "single1 Show", "single2 new", "single2 Hide",
                                 "single2 ListRead 10", "single2 Show", "single3 new",
                                 "single3 Hide", "single3 ListRead 123456789012", "single3 Show"}));
    EXPECT_EQ(of("multi"), (Log{"multi1 new", "multi1 Hide", "multi1 ListRead 1", "multi1 Show",
                                "multi2 new", "multi2 Hide", "multi2 ListRead 3", "multi2 Show"}));
    EXPECT_EQ(myglobal::g_FirstOpenCheckS, false) << "restored windows are not marked";
}

TEST_F(AppTest, ReopeningSavedMultiWindowsSkipsAFileAnOpenWindowHolds) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    for (const char* name : {"MDLlist_1", "MDLlist_2"})
        writeFile(home.SettingsFolder().Child(name), "");
    start(); // the first run reopens both files into multi1 and multi2
    // Its address serves as the identity of an open window; no window object is needed for the
    // mark.
    int openWindow = 0;
    MultiListFile::MarkRestored("1", &openWindow);
    const std::size_t mark = log.size();
    app->MP_OpenSaveDLWindowM(false);
    // Drops the mark before openWindow goes out of scope, so no address of a dead local is left
    // behind.
    MultiListFile::Forget(&openWindow);
    Log reads;
    for (const std::string& e : entries(mark))
        if (e.find("ListRead") != std::string::npos)
            reads.push_back(e);
    // File 1 is held and skipped. The window for file 2 is multi3 because start-up had already
    // made two.
    EXPECT_EQ(reads, (Log{"multi3 ListRead 2"}));
}

// Each row opens the same kind of window twice with the same stored bounds; `expected` lists both
// openings.
struct OpenerCase {
    const char* name;
    bool multi;
    int width, height; // the stored width and height of the kind
    Log expected;
};

// A non-zero width decides whether a single window is placed, and its stored height of 200 is
// still passed as 0. For a multi window the height decides: width 300 with height 0 leaves it
// unplaced. FirstSetupCheck appears for the first window alone, and the URL follows Show in every
// row.
const OpenerCase kOpenerCases[] = {
    {"SingleWithBoundsTakesTopLeftWidthNeverHeight",
     false,
     300,
     200,
     {"single1 new", "single1 Hide", "single1 Bounds 22,11 300x0", "single1 FirstSetupCheck",
      "single1 Show", "single1 ReadURL http://h/a [http://h/]", "single2 new", "single2 Hide",
      "single2 Bounds 22,11 300x0", "single2 Show", "single2 ReadURL http://h/a [http://h/]"}},
    {"SingleWithoutBounds",
     false,
     0,
     200,
     {"single1 new", "single1 Hide", "single1 FirstSetupCheck", "single1 Show",
      "single1 ReadURL http://h/a [http://h/]", "single2 new", "single2 Hide", "single2 Show",
      "single2 ReadURL http://h/a [http://h/]"}},
    {"MultiWithAStoredHeightTakesAllFour",
     true,
     300,
     200,
     {"multi1 new", "multi1 Hide", "multi1 Bounds 22,11 300x200", "multi1 FirstSetupCheck",
      "multi1 Show", "multi1 ReadURL http://h/a [http://h/]", "multi2 new", "multi2 Hide",
      "multi2 Bounds 22,11 300x200", "multi2 Show", "multi2 ReadURL http://h/a [http://h/]"}},
    {"MultiWithoutAStoredHeight",
     true,
     300,
     0,
     {"multi1 new", "multi1 Hide", "multi1 FirstSetupCheck", "multi1 Show",
      "multi1 ReadURL http://h/a [http://h/]", "multi2 new", "multi2 Hide", "multi2 Show",
      "multi2 ReadURL http://h/a [http://h/]"}},
};

class OpenerTest : public AppTest, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenerTest, PlacesMarksTheFirstOfTheRunShowsThenHandsOverTheURL) {
    const OpenerCase& c = GetParam();
    // These settings keep start-up from opening download windows or the extractor, so numbering
    // begins at 1 and the first-window mark is still unused.
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    start();
    const std::size_t mark = log.size();
    prefa& p = pref();
    // The two kinds keep their bounds in separate settings, so only the matching set is filled.
    if (c.multi) {
        p.DownloadWindowMTop = 11, p.DownloadWindowMLeft = 22;
        p.DownloadWindowMWidth = c.width, p.DownloadWindowMHeight = c.height;
    } else {
        p.DownloadWindowTop = 11, p.DownloadWindowLeft = 22;
        p.DownloadWindowWidth = c.width, p.DownloadWindowHeight = c.height;
    }
    for (int i = 0; i < 2; ++i) {
        if (c.multi)
            myglobal::MG_OpenMultiDownloadWindow("http://h/a", "http://h/");
        else
            myglobal::MG_OpenSingleDownloadWindow("http://h/a", "http://h/");
    }
    EXPECT_EQ(entries(mark), c.expected);
}

INSTANTIATE_TEST_SUITE_P(App, OpenerTest, ::testing::ValuesIn(kOpenerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, AnOpenerWithoutSuchAWindowOpensNothing) {
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    start();
    // Taken away after start-up, so the openers get null from the factory. They must then log
    // nothing and leave the first-window flag unset, or a later window would miss its first-time
    // check.
    factory.provided.clear();
    const std::size_t mark = log.size();
    myglobal::MG_OpenSingleDownloadWindow("http://user:secret@h/a", "");
    myglobal::MG_OpenMultiDownloadWindow("http://h/b", "");
    EXPECT_TRUE(entries(mark).empty());
    EXPECT_FALSE(myglobal::g_FirstOpenCheckS);
}

// The pointers are addresses of plain ints, with no window behind them, so the functions under
// test may compare them but not use them.
TEST(DownloadWindowNil, EmptiesEveryEntryOfTheWindowAndKeepsTheLength) {
    int a = 0, b = 0;
    auto* wa = reinterpret_cast<DownloadWindow*>(&a);
    auto* wb = reinterpret_cast<DownloadWindow*>(&b);
    // The same window is listed twice: both entries must become null, while the other window and
    // the length of four stay as they were.
    myglobal::g_DownloaderS = {nullptr, wa, wb, wa};
    myglobal::MG_DownloadWindowS_Nil(wa);
    EXPECT_EQ(myglobal::g_DownloaderS,
              (std::vector<DownloadWindow*>{nullptr, nullptr, wb, nullptr}));
    auto* ma = reinterpret_cast<DownloadWindowM*>(&a);
    myglobal::g_DownloaderM = {ma};
    myglobal::MG_DownloadWindowM_Nil(ma);
    EXPECT_EQ(myglobal::g_DownloaderM, (std::vector<DownloadWindowM*>{nullptr}));
    // This test has no fixture to reset the globals, so it restores them itself and leaves no
    // address of its locals in the lists.
    myglobal::g_DownloaderS = {nullptr};
    myglobal::g_DownloaderM = {nullptr};
}

TEST_F(AppTest, MessagesWaitForTheEndOfStartUpThenRunInOrder) {
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    make();
    // Everything up to Event_Open arrives before start-up and has to be held back. The message
    // with an empty URL leaves no entry at all, so five messages produce four actions.
    app->Receive({"uasw", "http://h/a"});
    app->Receive({"extu", ""});
    app->Receive({"extu", "http://h/b"});
    app->Receive({"odoc", "/tmp/list.txt"});
    app->Receive({"uamw", "http://h/c"});
    ASSERT_TRUE(app->Event_Open());
    const std::size_t mark = log.size();
    EXPECT_EQ(std::count(log.begin(), log.end(), "extract http://h/b"), 0)
        << "nothing before the loop runs";
    // Waits for the entry expected last. Since the messages run in order, the earlier ones are in
    // the log by then and the full comparison below is not a race.
    ASSERT_TRUE(spinUntil(
        [&] { return log.size() > mark && log.back() == "multi1 ReadURL http://h/c []"; }));
    EXPECT_EQ(entries(mark),
              (Log{"single1 new", "single1 Hide", "single1 FirstSetupCheck", "single1 Show",
                   "single1 ReadURL http://h/a []", "extract http://h/b",
                   "extractor OpenDocument /tmp/list.txt", "multi1 new", "multi1 Hide",
                   "multi1 FirstSetupCheck", "multi1 Show", "multi1 ReadURL http://h/c []"}));
}

TEST_F(AppTest, ADocumentWaitsForNoExtractionToRun) {
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    start();
    const std::size_t mark = log.size();
    // While the flag is set the request leaves no entry. The second one, after the flag is
    // cleared, opens its document within the call, without the event loop running.
    myglobal::g_stop = true;
    app->Event_OpenDocument("/tmp/a.txt");
    myglobal::g_stop = false;
    app->Event_OpenDocument("/tmp/b.txt");
    EXPECT_EQ(entries(mark), (Log{"extractor OpenDocument /tmp/b.txt"}));
}

// ------------------------------------- a settings file that cannot be read

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool needsNonRoot = false; // made unreadable by its permissions
    int timeOutRead = 30;      // what the run goes on with (30 is the first-run value)
};

// Complete lines before a cut are still used, so the first row goes on with 45. Text that is not
// valid UTF-8 or holds a NUL is rejected as a whole: its TimeOut=45 is ignored and the value stays
// 30.
const DamagedCase kDamagedCases[] = {
    {"CutInsideALine", "TimeOut=45\nRetry=3\nSaveFol", false, 45},
    {"Empty", "", false, 30},
    {"NotUTF8", "TimeOut=45\nUserAgent=\xff\xfe\n", false, 30},
    {"ANulByte", std::string("TimeOut=45\n\0\n", 13), false, 30},
    {"NotReadableByItsOwner", "TimeOut=45\n", true, 30},
};

class DamagedSettingsTest : public AppTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSettingsTest, IsReportedOnceAndNeverWrittenOver) {
    const DamagedCase& c = GetParam();
    // Root can read a file whatever its mode, so this row would not be damaged for it.
    if (c.needsNonRoot && ::getuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    settings(c.bytes);
    if (c.needsNonRoot) {
        // Has to follow settings(), which could not write the file once its permissions are gone.
        ASSERT_EQ(::chmod(settingsFile().Path().c_str(), 0), 0);
    }
    start();
    EXPECT_TRUE(app->SettingsKept());
    EXPECT_FALSE(app->FirstRun()) << "no first-run questions over a damaged file";
    EXPECT_EQ(pref().TimeOut, c.timeOutRead);
    // The message names the file on a second line, so the user can find it.
    const std::string message = "message " + S_ErrorText::Error_SettingsUnreadable() + "\n" +
                                settingsFile().Path().string();
    EXPECT_EQ(std::count(log.begin(), log.end(), message), 1) << ::testing::PrintToString(log);
    EXPECT_NE(myglobal::g_ErrorLog.find("Settings file not read"), std::string::npos);

    // Changes a setting so that a write at quit would show up as different bytes in the file.
    pref().TimeOut = 99;
    app->Quit();
    EXPECT_EQ(terminated, 0) << "the quit goes on";
    if (c.needsNonRoot) {
        // Gives the permissions back so that the test itself can read the file.
        ASSERT_EQ(::chmod(settingsFile().Path().c_str(), 0600), 0);
    }
    // Byte for byte as it was, even though the program ran and quit normally.
    EXPECT_EQ(readFile(settingsFile()), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(App, DamagedSettingsTest, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both ways a quit can be repeated: from inside the closing of the windows and again after
// it has finished. Without a guard set before the windows close, the nested call would recurse.
TEST_F(AppTest, AQuitAskedForWhileTheQuitRunsRunsOnce) {
    start();
    int closes = 0;
    factory.onCloseAll = [&] {
        ++closes;
        app->Quit(); // a quit signal while a window asks whether it may close
    };
    app->Quit();
    app->Quit();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(app->HasQuit());
    EXPECT_EQ(terminated, 0);
}

// --------------------------------------------------- coming to the front

struct ForwardCase {
    const char* name;
    int openWindows;
    std::set<Kind> provided;
    Log expected;
};

// The choice falls through in steps: show the window in front if there is one, else open what the
// start-up settings name, else fall back to the About window, which the fake factory can always
// make.
const ForwardCase kForwardCases[] = {
    {"TheFrontWindow", 2, {Kind::Extractor}, {"show window 0"}},
    {"TheWindowsTheStartupChoiceNames",
     0,
     {Kind::Extractor, Kind::SingleDownload},
     {"extractor Show", "single1 new", "single1 Hide", "single1 FirstSetupCheck", "single1 Show"}},
    {"TheAboutWindowWhenNoneOfThemExists", 0, {}, {"about Show"}},
};

class BringForwardTest : public AppTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(BringForwardTest, ShowsAWindow) {
    const ForwardCase& c = GetParam();
    settings("Kidou_MainWindow=1\nKidou_SpeedDownloadWindow=0\nSDLwindowListSave=0\n"
             "MDLwindowListSave=0\n");
    // Set before start() so that start-up and the call under test see the same kinds of window.
    factory.provided = c.provided;
    start();
    // Changed only after start-up, which therefore opened neither window; the entries below come
    // from BringForward alone.
    pref().Kidou_MainWindow = 0;
    pref().Kidou_SpeedDownloadWindow = 1;
    factory.windowCount = c.openWindows;
    const std::size_t mark = log.size();
    app->BringForward();
    EXPECT_EQ(entries(mark), c.expected);
}

INSTANTIATE_TEST_SUITE_P(App, BringForwardTest, ::testing::ValuesIn(kForwardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers three states: the first-run question still to come, no window at all, and one window
// open. Only the second may bring up the About window.
TEST_F(AppTest, AStartThatOpenedNoWindowShowsOneUnlessTheFirstRunQuestionIsToCome) {
    factory.provided.clear();
    start(); // a first run: About, then the start-up question
    std::size_t mark = log.size();
    app->EnsureWindow();
    EXPECT_EQ(entries(mark), Log{});

    // Destroyed without a quit, so no settings were saved. The file written next makes the second
    // start an ordinary one with no question to come.
    app.reset();
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\n");
    start();
    mark = log.size();
    app->EnsureWindow();
    EXPECT_EQ(entries(mark), (Log{"about Show"}));
    // One open window is enough for EnsureWindow to do nothing.
    factory.windowCount = 1;
    mark = log.size();
    app->EnsureWindow();
    EXPECT_EQ(entries(mark), Log{});
}

// ------------------------------------------------------------ menu commands

struct CommandCase {
    const char* name;
    const char* item;
    // Runs after start-up, so what it sets is not overwritten by reading the settings, and before
    // the mark, so nothing it logs is compared.
    std::function<void(AppTest&, prefa&, FakeFactory&)> setup;
    Log expected;
    // What HandleMenu must return. False does not mean that nothing happened: the scrap pad row
    // logs "scrap1 new" and still expects false.
    bool handled = true;
    // The chat-link item's text afterwards (it reads "...のリンクを解除" before).
    const char* chatItemText = app::AppMenuTable::kQuillbeckUnlink;
};

const auto noSetup = [](AppTest&, prefa&, FakeFactory&) {
};

// The log window exists and shows tab `tab`.
auto logOpenOn(int tab) {
    return [tab](AppTest&, prefa& p, FakeFactory& f) {
        myglobal::g_LogwindowCheck = true;
        f.LogWindow();
        // Assigned directly because SetTab would log an entry.
        f.logWindow->tab = tab;
        p.Log_hozon = 1;
        // Bounds are stored, yet the rows that use this expect no Bounds entry: a window that is
        // already open is not moved.
        p.LogwindowWidth = 500;
    };
}

// A width of 0 stands for no stored bounds. `connected` matters only when the window is open. The
// parameters are captured by value because the returned function runs long after this one has
// ended.
auto chatLink(bool open, bool connected, int width) {
    return [=](AppTest&, prefa& p, FakeFactory& f) {
        myglobal::g_QBLKwindowCheck = open;
        p.QBLKwindowLeft = 1, p.QBLKwindowTop = 2, p.QBLKwindowWidth = width;
        p.QBLKwindowHeight = 4;
        if (open) {
            f.ChatLinkWindow();
            f.chatLink->connected = connected;
        }
    };
}

// `first` and `second` say which palette counts as open. A non-zero width makes the palette take
// its stored position 5,6, with the size still passed as 0x0.
auto palettes(bool first, bool second, int form, int width) {
    return [=](AppTest&, prefa& p, FakeFactory&) {
        myglobal::g_DropWindowCheck[0] = first;
        myglobal::g_DropWindowCheck[1] = second;
        p.DropWindowForm = form;
        p.DropWindowWidth = width;
        p.DropWindowLeft = 5, p.DropWindowTop = 6;
    };
}

// An open palette is closed whatever the form says, and with both flags set only the first one
// closes. An open log window closes when its own tab is asked for and otherwise switches in place.
// A newly opened history is shown before it is filled, the error log after.
const CommandCase kCommandCases[] = {
    {"ScrapPadAtItsPlace", "menu_Scrap", noSetup, {"scrap1 new"}, false},
    {"ScrapPadAtTheStoredBounds",
     "MENU_SCRAP",
     [](AppTest&, prefa& p, FakeFactory&) {
         // The item name above is in capitals, so this row also checks that case is ignored.
         p.ScrapWindowTop = 1, p.ScrapWindowLeft = 2, p.ScrapWindowWidth = 3;
         p.ScrapWindowHeight = 4;
     },
     {"scrap1 new", "scrap1 Bounds 2,1 3x4"},
     false},
    {"PaletteOpensInItsForm",
     "menu_DropWindow",
     palettes(false, false, 0, 0),
     {"DropWindow Invisible", "DropWindow Visible", "DropWindow Show"},
     false},
    {"OtherFormsOpenTheVerticalPaletteAtItsPlace",
     "menu_DropWindow",
     palettes(false, false, 3, 9),
     {"DropWindow2 Invisible", "DropWindow2 Bounds 5,6 0x0", "DropWindow2 Visible",
      "DropWindow2 Show"},
     false},
    {"OpenHorizontalPaletteCloses",
     "menu_DropWindow",
     palettes(true, true, 1, 0),
     {"DropWindow Close"},
     false},
    {"OpenVerticalPaletteCloses",
     "menu_DropWindow",
     palettes(false, true, 0, 0),
     {"DropWindow2 Close"},
     false},
    {"CloseWindowClosesTheFrontWindow",
     "menu_WindowClose",
     [](AppTest&, prefa&, FakeFactory& f) { f.windowCount = 2; },
     {"close front window"}},
    // Which window is the one in front, a drop palette aside, the window
    // layer knows (AppWindowsTest's PaletteOrder).
    {"CloseWindowWithoutWindowsClosesNothing",
     "menu_WindowClose",
     [](AppTest&, prefa&, FakeFactory& f) { f.windowCount = 0; },
     {}},
    {"OneTouchShowsTheExtractorFirst",
     "menu_OneTouch",
     noSetup,
     {"extractor Show", "extractor OneTouch"},
     false},
    {"TextFileIntoTheExtractor",
     "menu_yomikomi",
     noSetup,
     {"extractor Show", "extractor yomikomi"}},
    {"WebImportOverTheExtractor",
     "menu_webtorikomi",
     noSetup,
     {"extractor Show", "extractor WebImport"}},
    {"Preferences", "menu_pref", noSetup, {"prefs Show"}},
    {"About", "menu_apple", noSetup, {"about Show"}},
    {"DownloadFolder",
     "menu_DLfolderOpen",
     [](AppTest&, prefa& p, FakeFactory&) { p.DLFolder = "/dl/here"; },
     {"open folder /dl/here"}},
    {"ReopenSavedSingleWindowsWithoutTheSetting",
     "menu_SDLwindowOpen",
     [](AppTest& t, prefa& p, FakeFactory&) {
         // Switches off reopening at start-up; the menu command must work regardless.
         p.SDLwindowListSave = 0;
         writeFile(t.home.SettingsFolder().Child("SDLlist_3"), "");
     },
     {"single1 new", "single1 Hide", "single1 ListRead 3", "single1 Show"}},
    {"ReopenSavedMultiWindows",
     "menu_MDLwindowOpen",
     [](AppTest& t, prefa&, FakeFactory&) {
         writeFile(t.home.SettingsFolder().Child("MDLlist_0"), "");
     },
     {"multi1 new", "multi1 Hide", "multi1 ListRead 0", "multi1 Show"}},
    {"HistoryOpensShownBeforeRefilling",
     "menu_logwindow",
     [](AppTest&, prefa& p, FakeFactory&) {
         // A non-empty text makes the two steps visible: the field is first cleared, "ErrorText
         // []", then filled, "ErrorText [E]".
         myglobal::g_ErrorLog = "E";
         p.Log_hozon = 1;
     },
     {"log ErrorText []", "log ErrorText [E]", "log DeleteAllRows", "log Tab 0", "log Show",
      "log LogRead"}},
    {"ErrorLogOpensAtTheStoredBoundsShownAfterRefilling",
     "menu_Errorlog",
     [](AppTest&, prefa& p, FakeFactory&) {
         myglobal::g_ErrorLog = "E";
         p.Log_kiroku = 1;
         // Four different values, so a swapped argument would show in "Bounds 1,2 3x4".
         p.LogwindowLeft = 1, p.LogwindowTop = 2, p.LogwindowWidth = 3, p.LogwindowHeight = 4;
     },
     {"log Bounds 1,2 3x4", "log ErrorText []", "log ErrorText [E]", "log DeleteAllRows",
      "log Tab 1", "log LogRead2", "log Show"}},
    {"LogOnTheSameTabCloses", "menu_Errorlog", logOpenOn(1), {"log Close"}},
    {"LogOnTheOtherTabSwitchesInPlace",
     "menu_logwindow",
     logOpenOn(1),
     {"log ErrorText []", "log ErrorText []", "log DeleteAllRows", "log Tab 0", "log LogRead"}},
    {"ChatLinkOpensAtItsPlace", "menu_quillbeck", chatLink(false, false, 0), {"chat Show"}},
    {"ChatLinkOpensAtTheStoredBounds",
     "menu_quillbeck",
     chatLink(false, false, 3),
     {"chat Invisible", "chat Bounds 1,2 3x4", "chat Show", "chat Visible"}},
    {"ChatLinkOpenStartsTheLink", "menu_quillbeck", chatLink(true, false, 3), {"chat LinkStart"}},
    {"ChatLinkConnectedEndsTheLink",
     "menu_quillbeck",
     chatLink(true, true, 0),
     {"chat LinkInitialize"},
     true,
     app::AppMenuTable::kQuillbeckLink},
    {"QuitClosesTheWindowsFirst", "menu_quit", noSetup, {"close all windows"}},
    {"HomepageHasNoHandler", "menu_HP", noSetup, {}, false},
    {"WindowItemsAreNotTheApplications", "EditCopy", noSetup, {}, false},
};

class MenuCommandTest : public AppTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MenuCommandTest, ReachesItsHandler) {
    const CommandCase& c = GetParam();
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    start();
    // Start-up has already created the folder that the rows with queue files write into.
    c.setup(*this, pref(), factory);
    // Starts from the unlink text, so a change is visible. Only the row that ends a live link
    // expects it to become the link text.
    menus.SetText(app::AppMenuTable::kQuillbeck, app::AppMenuTable::kQuillbeckUnlink);
    const std::size_t mark = log.size();
    EXPECT_EQ(app->HandleMenu(c.item), c.handled);
    EXPECT_EQ(entries(mark), c.expected);
    EXPECT_EQ(menus.Text("menu_quillbeck"), c.chatItemText);
}

INSTANTIATE_TEST_SUITE_P(App, MenuCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the same check in three states: everything available, an extraction running, and no window
// kinds provided.
TEST_F(AppTest, EnablingFollowsTheWindowsThatExistAndTheExtractionFlag) {
    settings("SDLwindowListSave=0\nMDLwindowListSave=0\nKidou_MainWindow=1\n");
    start();
    const char* windowItems[] = {"menu_DropWindow",    "menu_Scrap",        "menu_logwindow",
                                 "menu_Errorlog",      "menu_OneTouch",     "menu_yomikomi",
                                 "menu_webtorikomi",   "menu_quillbeck",    "menu_pref",
                                 "menu_SDLwindowOpen", "menu_MDLwindowOpen"};
    app->Event_EnableMenuItems();
    for (const char* item : windowItems)
        EXPECT_TRUE(menus.Enabled(item)) << item;
    EXPECT_FALSE(menus.Enabled("menu_WindowClose")) << "no window to close";
    EXPECT_FALSE(menus.Enabled("menu_HP"));
    // Start-up did not make the extractor either, so a null slot shows that availability was asked
    // without creating the window.
    EXPECT_EQ(factory.extractor, nullptr) << "enabling never opens the extractor";

    // Says that an extraction is running. Together with the open extractor below, this disables
    // the three items that would start another one and turns its source button off.
    myglobal::g_stop = true;
    myglobal::g_MainWindowCheck = true;
    factory.windowCount = 1;
    // Creates the window before the mark. The later check then shows that the button change is the
    // one operation performed on it.
    factory.ExtractorWindow();
    const std::size_t mark = log.size();
    app->Event_EnableMenuItems();
    for (const char* item : {"menu_OneTouch", "menu_yomikomi", "menu_webtorikomi"})
        EXPECT_FALSE(menus.Enabled(item)) << item;
    EXPECT_TRUE(menus.Enabled("menu_WindowClose"));
    EXPECT_EQ(entries(mark), (Log{"extractor SourceButton off"}));

    factory.provided.clear();
    // Cleared again so that the missing window kinds are the one reason left for these items to be
    // disabled.
    myglobal::g_stop = false;
    app->Event_EnableMenuItems();
    for (const char* item : windowItems)
        EXPECT_FALSE(menus.Enabled(item)) << item << " with no such window";
    // These three do not depend on a kind of window the factory can lack, so they stay enabled.
    for (const char* item : {"menu_DLfolderOpen", "menu_apple", "menu_quit"})
        EXPECT_TRUE(menus.Enabled(item)) << item;
}

} // namespace
