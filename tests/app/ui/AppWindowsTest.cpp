/*
 * Runs the application with its real windows in a home of its own and checks how they open, close,
 * keep their bounds and receive commands. Tests on the fixture write a settings file or leave it
 * out for a first run, call make(), then Event_Open, and after that drive the program through
 * HandleMenu, the factory or the windows' own controls. Two tables of function pointers feed the
 * parameterised tests, one for saved bounds and one for commands given beside an open drop
 * palette. Window lists and settings are process-wide, so tests must close what they open, and
 * effects that need the event loop are awaited with spinUntil.
 */
#include "app/App.h"
#include "app/AppFakes.h"
#include "app/DownloadWindowOpener.h"
#include "app/IsolatedHome.h"
#include "app/SecondStart.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/QuitOnLastWindow.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/LogWindow.h"
#include "common/ui/SelListBox.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/URLwindow.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/DropWindow.h"
#include "intake/ui/DropWindow2.h"
#include "intake/ui/QBLKwindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/PrefFile.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/QuietChatPeer.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

namespace {

using bm::test::spinUntil;

// Binary mode keeps the line ends as they are on disk, which the searches for "key=value\n" depend
// on. A file that cannot be opened gives an empty string, so those searches fail and do not pass
// by accident.
std::string readFile(const rt::FolderItem& file) {
    std::ifstream in(file.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StartupWindow, StartsFromTheSettingsAndStoresTheChoice) {
    bm::test::ScopedPref pref;
    pref->Kidou_MainWindow = 0;
    pref->kidou_DropWindow = 1;
    app::StartupWindow w;
    w.Show();
    EXPECT_TRUE(w.ExtractorBox().Value());
    EXPECT_FALSE(w.SingleBox().Value());
    EXPECT_FALSE(w.MultiBox().Value());
    EXPECT_TRUE(w.PaletteBox().Value());
    rt::SaveScreenshot(w, "app_StartupWindow");
    int chosen = 0;
    // Set before OK is pushed; the counter shows that the callback ran once, not merely that it
    // ran.
    w.Chosen = [&] {
        ++chosen;
    };
    // Moves the choice from the extractor to the multi window. Kidou_MainWindow therefore goes
    // from 0 to 1 and Kidou_DownloadWindow ends at 1, while the untouched single and palette boxes
    // store 0 and 1.
    w.ExtractorBox().SetValue(false);
    w.MultiBox().SetValue(true);
    w.OKButton().Push();
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(w.IsClosed());
    EXPECT_EQ(pref->Kidou_MainWindow, 1) << "kept inverted: 0 opens the extractor";
    EXPECT_EQ(pref->Kidou_SpeedDownloadWindow, 0);
    EXPECT_EQ(pref->Kidou_DownloadWindow, 1);
    EXPECT_EQ(pref->kidou_DropWindow, 1);
}

TEST(AppWindowFactory, AboutWindowIsMadeAgainAfterItClosed) {
    app::AppWindowFactory factory;
    app::WindowPort* about = factory.AboutWindow();
    about->Show();
    rt::SaveScreenshot(*factory.About(), "app_AboutWindow");
    // While the window is open, asking again must give the same one, not a second.
    EXPECT_EQ(factory.AboutWindow(), about);
    EXPECT_TRUE(about->Close());
    // The new pointer is not compared with the old one, since a new window could be given the same
    // address; being open is what tells it apart from the closed one.
    app::WindowPort* again = factory.AboutWindow();
    EXPECT_FALSE(again->IsClosed());
    factory.CloseAllWindows();
}

TEST(AppWindowFactory, CloseAllWindowsStopsAtAWindowThatRefuses) {
    app::AppWindowFactory factory;
    rt::Window a, b;
    bool keep = true;
    // Refuses only when told that the application is quitting. A factory that closed its windows
    // without passing that on would get past this and fail the checks below.
    b.CancelClose = [&](bool appQuitting) {
        return appQuitting && keep;
    };
    a.Show();
    b.Show();
    // Whether `a` has closed by now is not checked, as that depends on the order in which the
    // windows are asked. What counts is the false result and that `b` stays open.
    EXPECT_FALSE(factory.CloseAllWindows());
    EXPECT_FALSE(b.IsClosed());
    keep = false;
    EXPECT_TRUE(factory.CloseAllWindows());
    EXPECT_TRUE(a.IsClosed());
    EXPECT_TRUE(b.IsClosed());
    EXPECT_EQ(factory.WindowCount(), 0);
}

// The application with its real windows, in a home of its own.
class AppWindowsTest : public ::testing::Test {
protected:
    // Clears process-wide state only. No settings file is written here, so a test that writes none
    // before make() gets a first run.
    void SetUp() override {
        myglobal::g_LogwindowCheck = false;
        myglobal::g_ErrorLog.clear();
    }
    // Runs before the members are destroyed, so the windows close while the App and the factory
    // still exist.
    void TearDown() override {
        factory.CloseAllWindows();
        // The log window may go only once events are processed. The wait is bounded and its result
        // ignored, and the error log is cleared after it, so text added during the closing is
        // dropped too.
        spinUntil([] { return LogWindow::Current() == nullptr; }, 2000);
        myglobal::g_ErrorLog.clear();
    }
    // Kept apart from SetUp so that a test can put its settings file in place first. Event_Open is
    // left to the test, which can then change the App before the start-up.
    void make() {
        app = std::make_unique<App>(factory, hooks, menus);
        menus.Attach(*app);
        // Records the exit code instead of acting on it, so a test can let the program quit and go
        // on checking.
        app->Terminate = [this](int code) {
            terminated = code;
        };
    }

    // The App is declared after the home, the factory, the hooks and the bar, and is therefore
    // destroyed before them.
    app_test::IsolatedHome home;
    // The chat-link window links to it, never to this machine's chat ports.
    bm::test::QuietChatPeer chatPeer;
    app_test::Log log;
    app::AppMenuBar menus;
    app::AppWindowFactory factory;
    app_test::RecordingHooks hooks{log};
    std::unique_ptr<App> app;
    // -1 means that no quit has been asked for, which keeps it distinct from the normal exit code
    // 0.
    int terminated = -1;
};

TEST_F(AppWindowsTest, FirstRunShowsAboutThenAsksAndTheQuitWritesTheChoice) {
    make();
    ASSERT_TRUE(app->Event_Open());
    ASSERT_NE(factory.About(), nullptr);
    EXPECT_TRUE(factory.About()->Visible());
    // The question is asked some time after the start-up returns, so Startup() can still be null
    // here and is tested before it is used.
    ASSERT_TRUE(spinUntil([&] { return factory.Startup() && factory.Startup()->Visible(); }));
    factory.Startup()->SingleBox().SetValue(true);
    factory.Startup()->OKButton().Push();
    app->Quit();
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(factory.About()->IsClosed());
    // Read only after Quit, which writes the settings. The line end in the searched text keeps a
    // value such as 10 from passing for 1.
    const std::string written = readFile(home.SettingsFolder().Child(PrefFile::kFileName));
    EXPECT_NE(written.find("Kidou_SpeedDownloadWindow=1\n"), std::string::npos) << written;
}

// The first run's About box stays in sight while the start-up question is
// asked beside it, and goes with the question's OK.
TEST_F(AppWindowsTest, OnTheFirstRunTheQuestionLeavesTheAboutBoxInSightAndItsOKClosesBoth) {
    make();
    ASSERT_TRUE(app->Event_Open());
    ASSERT_NE(factory.About(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return factory.Startup() && factory.Startup()->Visible(); }));
    // Delivers what is already queued, such as moves and layout requests, so that the geometry
    // read next is settled.
    QCoreApplication::sendPostedEvents();
    // frameGeometry includes the title bar and borders, so an overlap of the frames alone fails
    // the test as well.
    const QRect about = factory.About()->qtWindow()->frameGeometry();
    const QRect question = factory.Startup()->qtWindow()->frameGeometry();
    EXPECT_FALSE(about.intersects(question)) << "the question covers the About box";
    // Not overlapping would also hold for a window pushed off the screen; these two checks rule
    // that out.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(about));
    EXPECT_TRUE(screen.contains(question));
    factory.Startup()->OKButton().Push();
    EXPECT_TRUE(factory.Startup()->IsClosed());
    EXPECT_TRUE(factory.About()->IsClosed()) << "the About box stays after the question's OK";
    // Stops the start-up timer so that it does not act on the stored choice while the test is
    // being torn down.
    app->StartupTimer().SetMode(rt::Timer::ModeOff);
}

TEST_F(AppWindowsTest, TheLogCommandsOpenSwitchAndCloseTheLogWindow) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    // With this file present it is not a first run. Kidou_MainWindow=1 keeps the extractor shut,
    // as the key is stored inverted.
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
    make();
    ASSERT_TRUE(app->Event_Open());
    // Set before the window opens, so the text found in its field shows that opening loads the log
    // kept so far.
    myglobal::g_ErrorLog = "01-10:00:00  Error<Test>\r";
    app->HandleMenu("menu_Errorlog");
    LogWindow* w = LogWindow::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(myglobal::g_LogwindowCheck);
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->PagePanel1().Value(), 1);
    EXPECT_EQ(w->EditField1().Text(), myglobal::g_ErrorLog);
    app->HandleMenu("menu_logwindow");
    // Page 1 holds the error log and page 0 the download history. Asking for the other page must
    // keep the window, hence the comparison of pointers.
    EXPECT_EQ(LogWindow::Current(), w) << "another tab switches in place";
    EXPECT_EQ(w->PagePanel1().Value(), 0);
    // A place and size that fit the screen, as the user leaves them.
    w->SetWidth(480);
    w->SetLeft(150);
    w->SetTop(120);
    // Page 0 is already up, so this is the same command again and it closes the window;
    // menu_Errorlog would have switched the page instead.
    app->HandleMenu("menu_logwindow");
    EXPECT_FALSE(myglobal::g_LogwindowCheck) << "the same tab closes";
    // After this wait `w` no longer points to an open window, so the reopened one is reached
    // through Current().
    ASSERT_TRUE(spinUntil([] { return LogWindow::Current() == nullptr; }));
    EXPECT_GT(myglobal::Pref->LogwindowWidth, 0);
    app->HandleMenu("menu_logwindow");
    ASSERT_NE(LogWindow::Current(), nullptr);
    EXPECT_EQ(LogWindow::Current()->Left(), 150) << "reopened at its stored place";
    EXPECT_EQ(LogWindow::Current()->Top(), 120);
    EXPECT_EQ(LogWindow::Current()->Width(), 480);
}

// Every window that opens at saved bounds, by each way the program opens
// it, with bounds near the screen's right and bottom edges that fit but are
// smaller than the window's layout: it opens at them, not shifted.
struct SavedBoundsCase {
    const char* name;
    // The saved size; a height of 0 when the window keeps its layout's.
    QSize size;
    // Stores `b` as the window's saved bounds.
    void (*save)(prefa& p, const QRect& b);
    // Opens the window as the program does and returns it; `saved` for the
    // rows whose bounds a window stores in a file of its own.
    rt::Window* (*open)(App& app, app::AppWindowFactory& factory, const QRect& saved);
};

// Walks the program's window order, front window first, so the frontmost of several open windows
// of type W is found. A closed window can still be in the list and is skipped; with no match the
// result is null.
template <typename W> W* openWindowOf() {
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (auto* w = dynamic_cast<W*>(rt::WindowAt(i)); w && !w->IsClosed())
            return w;
    return nullptr;
}

void saveScrapPad(prefa& p, const QRect& b) {
    p.ScrapWindowLeft = b.left(), p.ScrapWindowTop = b.top();
    p.ScrapWindowWidth = b.width(), p.ScrapWindowHeight = b.height();
}
// No height is stored, because this window keeps the height of its layout; its rows in the table
// give 0 for it.
void saveSingle(prefa& p, const QRect& b) {
    p.DownloadWindowLeft = b.left(), p.DownloadWindowTop = b.top();
    p.DownloadWindowWidth = b.width();
}
void saveMulti(prefa& p, const QRect& b) {
    p.DownloadWindowMLeft = b.left(), p.DownloadWindowMTop = b.top();
    p.DownloadWindowMWidth = b.width(), p.DownloadWindowMHeight = b.height();
}
void saveScriptWindow(prefa& p, const QRect& b) {
    p.ScriptWindowLeft = b.left(), p.ScriptWindowTop = b.top();
    p.ScriptWindowWidth = b.width(), p.ScriptWindowHeight = b.height();
}
void savePalette(prefa& p, const QRect& b) {
    p.DropWindowLeft = b.left(), p.DropWindowTop = b.top();
    p.DropWindowWidth = b.width(), p.DropWindowHeight = b.height();
}
// A download window that keeps its state in a file when it closes, left at
// `saved`, then reopened from that file by the application's menu item.
template <typename W>
rt::Window* reopenedFromItsFile(App& app, app::AppWindowFactory& factory, const QRect& saved,
                                const char* item) {
    prefa& p = *myglobal::Pref;
    // The test's settings file starts both at 0. They have to be 1 before the window closes, since
    // that is when it writes its state.
    p.SDLwindowListSave = 1;
    p.MDLwindowListSave = 1;
    // W decides which factory call runs. Both give a port, so the cast goes across to the window
    // class that implements it.
    auto* w =
        dynamic_cast<W*>(std::is_same_v<W, DownloadWindow> ? factory.NewSingleDownloadWindow()
                                                           : factory.NewMultiDownloadWindow());
    w->Show();
    w->SetBounds(saved.left(), saved.top(), saved.width(), saved.height());
    // Something queued, so that the window has a state to keep.
    w->ReadURL("http://127.0.0.1:9/kept.zip", "");
    // Closing writes the file that the menu item reads, so it has to come first. The closed window
    // may still be listed, but openWindowOf passes over it and finds the reopened one.
    w->Close();
    app.HandleMenu(item);
    return openWindowOf<W>();
}

// The palette's 新規ウインドウ, chosen in the menu of a long press on
// `button`.
rt::Window* newFromThePalette(int button) {
    DropWindow& palette = DropWindow::Instance();
    palette.Show();
    rt::TestDialogs dialogs;
    // The answer is set beforehand, because the menu is opened and answered inside the calls that
    // follow.
    dialogs.AnswerPopupMenu("新規ウインドウ");
    // The press and the timer's action are called directly, so a long press takes no real waiting.
    palette.Canvas1_MouseDown(button, 5, 5);
    palette.Timer1_Action(button);
    // Button 0 makes a single window and button 1 a multi window. The new one is read from the
    // globals that hold the active window of each kind.
    if (button == 0)
        return myglobal::g_ActiveDWindowS;
    return myglobal::g_ActiveDWindowM;
}

// The lambdas capture nothing, so they convert to plain function pointers, but only if the return
// type matches exactly. That is why a body returning a derived pointer or a cast result spells out
// rt::Window*. Some windows appear more than once, as each way of opening them has its own code to
// place them.
const SavedBoundsCase kSavedBounds[] = {
    {"ScrapPadFromTheMenu",
     {480, 330},
     saveScrapPad,
     [](App& app, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         app.HandleMenu("menu_Scrap");
         return openWindowOf<ScrapWindow>();
     }},
    {"ScrapPadFromTheItemSheetsHTMLRow",
     {480, 330},
     saveScrapPad,
     [](App&, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         // Hands text straight to a pad without going through the application's menu handler, so
         // this row covers a second way in.
         MItemInfoWindow::ToScrapWindow("<p>sent</p>");
         return openWindowOf<ScrapWindow>();
     }},
    {"LogWindow",
     {430, 170},
     [](prefa& p, const QRect& b) {
         p.LogwindowLeft = b.left(), p.LogwindowTop = b.top();
         p.LogwindowWidth = b.width(), p.LogwindowHeight = b.height();
     },
     [](App& app, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         app.HandleMenu("menu_logwindow");
         return LogWindow::Current();
     }},
    {"ChatLinkWindow",
     {420, 290},
     [](prefa& p, const QRect& b) {
         p.QBLKwindowLeft = b.left(), p.QBLKwindowTop = b.top();
         p.QBLKwindowWidth = b.width(), p.QBLKwindowHeight = b.height();
     },
     [](App& app, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         app.HandleMenu("menu_quillbeck");
         QBLKwindow* w = openWindowOf<QBLKwindow>();
         // The link stands, with the test's own peer: nothing it hears
         // later can open a message in the middle of the row.
         EXPECT_TRUE(w && spinUntil([&] { return w->Connectioncheck(); }))
             << "the chat link never stood";
         return w;
     }},
    {"Extractor",
     {540, 260},
     [](prefa& p, const QRect& b) {
         p.MainWindowLeft = b.left(), p.MainWindowTop = b.top();
         p.MainWindowWidth = b.width(), p.MainWindowHeight = b.height();
     },
     [](App&, app::AppWindowFactory& factory, const QRect&) -> rt::Window* {
         factory.ExtractorWindow()->Show();
         return MainWindow::IfOpen();
     }},
    {"SingleDownloadWindow",
     {430, 0},
     saveSingle,
     [](App&, app::AppWindowFactory& factory, const QRect&) -> rt::Window* {
         // Made through the opener, as the program does, and not by the bare factory call that the
         // script window rows use.
         app::DownloadWindowPort* w = app::DownloadWindowOpener::NewSingle(factory);
         w->Show();
         return dynamic_cast<rt::Window*>(w);
     }},
    {"MultiDownloadWindow",
     {640, 250},
     saveMulti,
     [](App&, app::AppWindowFactory& factory, const QRect&) -> rt::Window* {
         app::DownloadWindowPort* w = app::DownloadWindowOpener::NewMulti(factory);
         w->Show();
         return dynamic_cast<rt::Window*>(w);
     }},
    {"SingleDownloadWindowFromThePalette",
     {430, 0},
     saveSingle,
     [](App&, app::AppWindowFactory&, const QRect&) {
         return newFromThePalette(0);
     }},
    {"MultiDownloadWindowFromThePalette",
     {640, 250},
     saveMulti,
     [](App&, app::AppWindowFactory&, const QRect&) {
         return newFromThePalette(1);
     }},
    {"ScriptWindowOfASingleDownloadWindow",
     {280, 330},
     saveScriptWindow,
     [](App&, app::AppWindowFactory& factory, const QRect&) -> rt::Window* {
         auto* w = dynamic_cast<DownloadWindow*>(factory.NewSingleDownloadWindow());
         w->Show();
         // Setting the opposite of the present value guarantees a change, whichever way the
         // triangle starts. The window under test is the script window this brings up, not the
         // download window.
         w->DisclosureTriangle2().SetValue(!w->DisclosureTriangle2().Value());
         return w->ScriptWindowHeld();
     }},
    {"ScriptWindowOfAMultiDownloadWindow",
     {280, 330},
     saveScriptWindow,
     [](App&, app::AppWindowFactory& factory, const QRect&) -> rt::Window* {
         auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
         w->Show();
         w->DisclosureTriangle1().SetValue(!w->DisclosureTriangle1().Value());
         // The download window keeps ownership and the row only lends a raw pointer, so the
         // download window must stay alive during the checks.
         return w->p_ScriptWindow.get();
     }},
    {"SingleDownloadWindowFromItsSavedState",
     {430, 0},
     [](prefa&, const QRect&) {},
     [](App& app, app::AppWindowFactory& factory, const QRect& saved) {
         // The bounds come from the window's own state file here, so this row's save function does
         // nothing and `saved` is applied to a live window instead.
         return reopenedFromItsFile<DownloadWindow>(app, factory, saved, "menu_SDLwindowOpen");
     }},
    {"MultiDownloadWindowFromItsSavedState",
     {640, 250},
     [](prefa&, const QRect&) {},
     [](App& app, app::AppWindowFactory& factory, const QRect& saved) {
         return reopenedFromItsFile<DownloadWindowM>(app, factory, saved, "menu_MDLwindowOpen");
     }},
    {"HorizontalPalette",
     {40, 40},
     savePalette,
     [](App& app, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         // Chosen before the command: form 0 opens DropWindow, form 1 opens DropWindow2.
         myglobal::Pref->DropWindowForm = 0;
         app.HandleMenu("menu_DropWindow");
         return &DropWindow::Instance();
     }},
    {"VerticalPalette",
     {40, 40},
     savePalette,
     [](App& app, app::AppWindowFactory&, const QRect&) -> rt::Window* {
         myglobal::Pref->DropWindowForm = 1;
         app.HandleMenu("menu_DropWindow");
         return &DropWindow2::Instance();
     }},
};

// Joins the fixture to the table, so every row runs with a fresh home and App.
class AppWindowsAtSavedBounds : public AppWindowsTest,
                                public ::testing::WithParamInterface<SavedBoundsCase> {};

TEST_P(AppWindowsAtSavedBounds, OpensAtThemUnshifted) {
    const SavedBoundsCase& c = GetParam();
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    // kidou_DropWindow=0 keeps the palette shut at the start. The palette rows rely on it, as
    // menu_DropWindow closes a palette that is already open.
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nkidou_DropWindow=0\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
    make();
    ASSERT_TRUE(app->Event_Open());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Near the right edge and, where the height is saved, the bottom one;
    // the frame's border still inside.
    const int height = c.size.height() > 0 ? c.size.height() : 100;
    // On a screen of 1920 by 1080 at the origin, right() is 1919 and bottom() is 1079, so a size
    // of 480 by 330 gives left 1919 - 12 - 480 = 1427 and top 1079 - 12 - 330 = 737. Rows without
    // a saved height sit 60 below the top, and the 100 that fills their rectangle is not compared.
    const QRect saved(screen.right() - 12 - c.size.width(),
                      c.size.height() > 0 ? screen.bottom() - 12 - height : screen.top() + 60,
                      c.size.width(), height);
    // Stored after the start-up, so that reading the settings file cannot replace the values, and
    // before the window opens, which is when they are used.
    c.save(*myglobal::Pref, saved);
    rt::Window* w = c.open(*app, factory, saved);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return w->Visible(); }));
    // Lets late moves and resizes arrive before the comparison, so a window that is shifted just
    // after it shows is caught too.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w->Left(), saved.left());
    EXPECT_EQ(w->Top(), saved.top());
    EXPECT_EQ(w->Width(), saved.width());
    if (c.size.height() > 0) {
        EXPECT_EQ(w->Height(), saved.height());
    }
    // Its opener puts it at them before it shows it. Put at them again while
    // it stands on the screen, larger, elsewhere, as the program puts a shown
    // window at saved bounds: it takes them as one, not shifted by the size
    // it had.
    const int grownHeight = c.size.height() > 0 ? saved.height() + 100 : 0;
    // With the example above the window is now 580 wide. If the next call fitted the new position
    // against that old width, 1427 + 580 = 2007 would pass the edge at 1919 and the window would
    // be pulled to the left.
    w->SetBounds(screen.left() + 20, screen.top() + 20, saved.width() + 100, grownHeight);
    w->SetBounds(saved.left(), saved.top(), saved.width(),
                 c.size.height() > 0 ? saved.height() : 0);
    EXPECT_EQ(w->Left(), saved.left()) << "put at them while shown";
    EXPECT_EQ(w->Top(), saved.top()) << "put at them while shown";
    EXPECT_EQ(w->Width(), saved.width()) << "put at them while shown";
    if (!w->IsClosed())
        w->Close();
}

// The row's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, AppWindowsAtSavedBounds, ::testing::ValuesIn(kSavedBounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppWindowsTest, ThePreferencesItemOpensTheOneWindowAndItsOKSavesTheSettings) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    // 41 is written here so that finding it in the field shows it was read from the file, and the
    // later 42 can only come from the edit.
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nSDLwindowListSave=0\nMDLwindowListSave=0\nTimeOut=41\n";
    make();
    ASSERT_TRUE(app->Event_Open());
    app->HandleMenu("menu_pref");
    Kankyou* w = Kankyou::Existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Visible());
    app->HandleMenu("menu_pref");
    EXPECT_EQ(Kankyou::Existing(), w) << "one window";
    auto& timeOut = w->Get<rt::TextField>("allEditfield5");
    EXPECT_EQ(timeOut.Text(), "41");
    timeOut.SetText("42");
    // OK closes the one window, so `w` and `timeOut` must not be used after this line. The new
    // value is then looked for both in memory and in the written file.
    w->Get<rt::PushButton>("PushButton1").Push();
    EXPECT_EQ(Kankyou::Existing(), nullptr);
    EXPECT_EQ(myglobal::Pref->TimeOut, 42);
    const std::string written = readFile(home.SettingsFolder().Child(PrefFile::kFileName));
    EXPECT_NE(written.find("TimeOut=42\n"), std::string::npos) << written;
}

TEST_F(AppWindowsTest, ThePreferencesEditButtonOpensTheHeaderEditor) {
    make();
    ASSERT_TRUE(app->Event_Open());
    app->HandleMenu("menu_pref");
    Kankyou* w = Kankyou::Existing();
    ASSERT_NE(w, nullptr);
    w->Get<rt::PushButton>("PushButton11").Push();
    forms::ui::HeaderWindow* editor = forms::ui::HeaderWindow::Existing();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(editor->PopupMenu1().Text(), "デフォルト");
    // Its "閉じる" has the preferences window list the sets again.
    w->Get<rt::PopupMenu>("PopupMenu18").DeleteAllRows();
    // The sets list was emptied just above, so the single row found afterwards shows that it was
    // filled again.
    editor->PushButton1().Push();
    EXPECT_EQ(forms::ui::HeaderWindow::Existing(), nullptr);
    EXPECT_EQ(w->Get<rt::PopupMenu>("PopupMenu18").ListCount(), 1);
}

// The window menu's intake items open the program's real windows.
TEST_F(AppWindowsTest, TheIntakeItemsOpenTheirWindows) {
    make();
    ASSERT_TRUE(app->Event_Open());
    auto scrapPad = []() -> rt::Window* {
        for (int i = 0; i < rt::WindowCount(); ++i)
            if (auto* w = dynamic_cast<ScrapWindow*>(rt::WindowAt(i)); w && !w->IsClosed())
                return w;
        return nullptr;
    };
    const struct {
        const char* item;
        // Gives the open window or null, so the same function serves for the check before the
        // command and the one after it.
        std::function<rt::Window*()> opened;
    } rows[] = {
        {"menu_Scrap", scrapPad},
        {"menu_DropWindow",
         [] {
             return static_cast<rt::Window*>(DropWindow::IfOpen());
         }},
        {"menu_webtorikomi",
         [] {
             return static_cast<rt::Window*>(URLwindow::IfOpen());
         }},
    };
    for (const auto& row : rows) {
        // Without this check a window opened by the start-up could pass for one opened by the menu
        // item.
        EXPECT_EQ(row.opened(), nullptr) << row.item;
        app->HandleMenu(row.item);
        rt::Window* w = row.opened();
        ASSERT_NE(w, nullptr) << row.item;
        EXPECT_TRUE(spinUntil([&] { return w->Visible(); })) << row.item;
    }
    // The palette's item closes the open palette.
    app->HandleMenu("menu_DropWindow");
    EXPECT_TRUE(spinUntil([] { return DropWindow::IfOpen() == nullptr; })) << "palette closed";
}

// While the drop palette is open, the menu bar's commands go to the window
// the user clicked last, whether the palette stands in front of it in the
// program's window order or behind it: the shortcut pastes into its list,
// the list export asks where to save its list and Close Window closes it,
// never the palette nor a window further back.
struct PaletteOrderWindow {
    const char* name;
    // Opens the window with rows in its list, the list holding the focus.
    rt::Window* (*open)(App& app, app::AppWindowFactory& factory);
    // Whether the window's list took `url` (false: the window takes no paste).
    std::optional<bool> (*pasted)(rt::Window& w, const std::string& url);
};

// Compares the whole text of column 0, so a URL that merely contains the wanted one does not
// count.
bool listHolds(const SelListBox& list, const std::string& url) {
    for (int r = 0; r < list.ListCount(); ++r)
        if (list.Cell(r, 0) == url)
            return true;
    return false;
}

// A download window shown with two URLs handed over (the single window
// takes the first as its current item), its list holding the focus.
template <typename W> rt::Window* queued(app::DownloadWindowPort* port) {
    auto* w = dynamic_cast<W*>(port);
    w->Show();
    // The URLs are separated by a carriage return. Two are needed because the single window takes
    // the first for itself, which leaves one row in its list for the export.
    w->ReadURL("http://127.0.0.1:9/current.zip\rhttp://127.0.0.1:9/queued.zip", "");
    // The focus flag is set directly, since the test does not click into the list.
    w->ListBox1().ForcusCheck = true;
    return w;
}

// The static_cast is unchecked, so a table row must pair this with an opener that returns the same
// W. The result always holds a value, which marks a window that takes pastes.
template <typename W> std::optional<bool> queueHolds(rt::Window& w, const std::string& url) {
    return listHolds(static_cast<W&>(w).ListBox1(), url);
}

const PaletteOrderWindow kPaletteOrderWindows[] = {
    {"MultiDownloadWindow",
     [](App&, app::AppWindowFactory& factory) {
         return queued<DownloadWindowM>(factory.NewMultiDownloadWindow());
     },
     queueHolds<DownloadWindowM>},
    {"SingleDownloadWindow",
     [](App&, app::AppWindowFactory& factory) {
         return queued<DownloadWindow>(factory.NewSingleDownloadWindow());
     },
     queueHolds<DownloadWindow>},
    {"ScrapPad",
     [](App& app, app::AppWindowFactory&) -> rt::Window* {
         app.HandleMenu("menu_Scrap");
         ScrapWindow* w = openWindowOf<ScrapWindow>();
         w->MP_AddDownloadItem("http://127.0.0.1:9/listed.zip");
         w->ListBox1().ForcusCheck = true;
         return w;
     },
     [](rt::Window& w, const std::string& url) -> std::optional<bool> {
         return listHolds(static_cast<ScrapWindow&>(w).ListBox1(), url);
     }},
    {"Extractor",
     [](App&, app::AppWindowFactory& factory) -> rt::Window* {
         factory.ExtractorWindow()->Show();
         MainWindow* w = openWindowOf<MainWindow>();
         w->ListBox1().AddRow("http://127.0.0.1:9/found.zip");
         w->ListBox1().ForcusCheck = true;
         return w;
     },
     [](rt::Window&, const std::string&) -> std::optional<bool> {
         // An empty value says that this window takes no paste; the export and close checks still
         // run for it.
         return std::nullopt;
     }},
};

class PaletteOrder : public AppWindowsTest,
                     public ::testing::WithParamInterface<PaletteOrderWindow> {};

TEST_P(PaletteOrder, MenuCommandsGoToTheClickedWindowWhileTheDropPaletteIsOpen) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nkidou_DropWindow=0\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
    make();
    ASSERT_TRUE(app->Event_Open());
    rt::TestDialogs dialogs;
    const std::string url = "http://127.0.0.1:9/pasted.zip";
    // The window is clicked after the palette opened (the palette then
    // stands second), or the palette opens over the window.
    for (const bool paletteFirst : {true, false}) {
        SCOPED_TRACE(paletteFirst ? "window clicked after the palette opened"
                                  : "palette opened over the window");
        if (paletteFirst)
            app->HandleMenu("menu_DropWindow");
        rt::Window* w = GetParam().open(*app, factory);
        ASSERT_NE(w, nullptr);
        if (!paletteFirst)
            app->HandleMenu("menu_DropWindow");
        DropWindow* palette = DropWindow::IfOpen();
        ASSERT_NE(palette, nullptr);
        ASSERT_TRUE(myglobal::g_DropWindowCheck[0]);
        // The click: the platform activates the window.
        QEvent activate(QEvent::WindowActivate);
        // Sent by hand in place of a real click. In the other order it is left out, because the
        // palette has to stay in front of the window.
        if (paletteFirst)
            QApplication::sendEvent(w->qtWindow(), &activate);
        // Checks the arrangement the round is meant to test: the window at index 0 when it was
        // clicked last, at index 1 when the palette opened over it.
        ASSERT_EQ(rt::WindowAt(paletteFirst ? 0 : 1), w);

        rt::Clipboard().SetText(url);
        // Only whether this holds a value matters. The `if (before)` below tests for presence, not
        // for the bool inside, so a list that does not hold the URL yet still gets its paste
        // checked.
        const std::optional<bool> before = GetParam().pasted(*w, url);
        menus.Bar().PressShortcut(QKeyCombination(Qt::ControlModifier, Qt::Key_V));
        if (before) {
            EXPECT_TRUE(*GetParam().pasted(*w, url)) << "Ctrl+V pasted nothing";
            EXPECT_TRUE(menus.Bar().Item("EditPaste")->Enabled());
        }
        menus.Bar().UpdateEnabledItems();
        EXPECT_TRUE(menus.Bar().Item("menu_URLListExport")->Enabled());
        // The questions add up over both rounds, so the count is compared with the one taken here.
        // The answer without a file cancels the dialog, and being asked is all that is checked.
        const std::size_t asked = dialogs.Questions().size();
        dialogs.AnswerSaveFile(std::nullopt);
        menus.Bar().Dispatch("menu_URLListExport");
        EXPECT_EQ(dialogs.Questions().size(), asked + 1) << "the list export asked nothing";

        app->HandleMenu("menu_WindowClose");
        EXPECT_TRUE(w->IsClosed()) << "Close Window left the window";
        EXPECT_EQ(DropWindow::IfOpen(), palette) << "Close Window closed the palette";
        // Closes the palette again, so that the next round starts without one; the wait is needed
        // because it goes only after events have run.
        app->HandleMenu("menu_DropWindow");
        ASSERT_TRUE(spinUntil([] { return DropWindow::IfOpen() == nullptr; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PaletteOrder, ::testing::ValuesIn(kPaletteOrderWindows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppWindowsTest, TheProgramQuitsWhenItsLastWindowHasClosed) {
    make();
    ASSERT_TRUE(app->Event_Open()); // a first run: About shown, start-up timer armed
    app::QuitOnLastWindow watcher(*app);
    auto settle = [] {
        // Several rounds, because handling one event can post another; a quit that was wrongly set
        // off gets the chance to show.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    factory.About()->Close();
    settle();
    EXPECT_EQ(terminated, -1) << "the start-up choice is still to come";
    // With the timer off no start-up choice is pending any more, so from here on only open windows
    // keep the program running.
    app->StartupTimer().SetMode(rt::Timer::ModeOff);
    rt::Window a, b;
    a.Show();
    b.Show();
    // The URL extractor opens at start with the settings of a first run.
    if (myglobal::g_MainWindowCheck)
        factory.ExtractorWindow()->Close();
    a.Close();
    settle();
    EXPECT_EQ(terminated, -1) << "a window is still open";
    // Hiding leaves no window in sight, which must not be taken for the last one having closed.
    b.Hide();
    settle();
    EXPECT_EQ(terminated, -1) << "a hidden window is still open";
    b.Show();
    b.Close();
    ASSERT_TRUE(spinUntil([&] { return terminated == 0; }));
    // The test wrote no settings file itself, so finding one shows that the program saved its
    // settings.
    EXPECT_TRUE(home.SettingsFolder().Child(PrefFile::kFileName).Exists());
}

TEST_F(AppWindowsTest, ASecondStartWithoutArgumentsShowsAHiddenCopysWindowOrTheAboutWindow) {
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
    make();
    ASSERT_TRUE(app->Event_Open());
    app::SecondStart bridge;
    // Must be listening before the first hand-off, which otherwise has no running copy to reach.
    ASSERT_TRUE(bridge.Listen());
    bridge.Activated = [this] {
        app->BringForward();
    };
    // Plays the second copy. SendToRunning waits for delivery, and the bridge can answer only
    // while this thread handles events, so the call goes on a thread of its own and this one
    // spins. The flag is atomic because both threads use it.
    auto handOffNothing = [] {
        std::atomic<bool> done = false;
        std::thread second([&] {
            EXPECT_EQ(app::SecondStart::SendToRunning({}, 5000),
                      app::SecondStart::Handoff::Delivered);
            done = true;
        });
        // An EXPECT and not an ASSERT: leaving here early would destroy a thread that has not been
        // joined, which ends the process. The join also keeps `done` alive until the thread has
        // finished with it.
        EXPECT_TRUE(spinUntil([&] { return done.load(); }));
        second.join();
    };

    // Shown and then hidden, so the window exists in the program but is out of sight.
    rt::Window hidden;
    hidden.Show();
    hidden.Hide();
    ASSERT_FALSE(hidden.Visible());
    handOffNothing();
    EXPECT_TRUE(spinUntil([&] { return hidden.Visible(); })) << "the front window comes forward";
    hidden.Close();

    // No window at all: none of the windows the start-up choice names exists
    // in the program yet, so the About window stands in.
    ASSERT_EQ(rt::WindowCount(), 0);
    handOffNothing();
    ASSERT_TRUE(spinUntil([&] { return factory.About() && factory.About()->Visible(); }));
}

} // namespace
