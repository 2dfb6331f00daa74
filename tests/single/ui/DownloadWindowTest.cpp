/*
 * Checks the download window from opening to release, mostly through its own controls and the
 * settings it reads. Each test runs on a fixture with its own home folder and settings, and with
 * the program-wide window counter and window lists reset. A test usually writes settings first,
 * opens windows with New(), acts on their controls, then closes them and reads back what is left
 * in the settings, the lists or the queue files. The order matters, because a window takes its
 * start from the settings when it opens, and a window's number decides which queue file it uses.
 * Parameterized cases cover start settings, bar layout and menu items.
 */
#include "single/ui/DownloadWindow.h"

#include "app/DownloadWindowOpener.h"
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "net/ExtractorThread.h"
#include "runtime/SaveFile.h"
#include "runtime/Thread.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/StaticText.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindowControls.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using bm::test::spinUntil;

// A run of the program as far as the window sees it: a settings folder and
// settings of its own, the run's registries empty and the counter at 0, and
// the interface texts' English defaults.
class DownloadWindowTest : public ::testing::Test {
protected:
    // These values are static and outlive a test in the same process. With the counter back at 0
    // the first window of a test is number 1, which the expected numbers and queue file names rely
    // on.
    void SetUp() override {
        InterfaceTexts::SetTable("", {});
        myglobal::g_SDLwindowCount = 0;
        myglobal::g_ActiveDWindowS = nullptr;
        myglobal::g_ClipBoardDLwindow = nullptr;
        // A list with one null entry, not an empty list.
        myglobal::g_DownloaderS = {nullptr};
        myglobal::g_FirstOpenCheckS = false;
        myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
    }
    // Runs before the members are destroyed, so windows that a test left open still close against
    // this test's folder and settings.
    void TearDown() override {
        // Index 0 is taken anew on each pass, since a closed window leaves the list and the others
        // move down.
        for (rt::Window* w = nullptr; rt::WindowCount() > 0;) {
            w = rt::WindowAt(0);
            w->Close();
        }
        // The condition can't become true, so the wait runs to its limit and gives closed windows
        // time to be released.
        spinUntil([] { return false; }, 50);
        // A test may have put in a lambda that refers to its own local variables, which are gone
        // by now. A later test must not call it.
        DownloadWindow::NewScriptWindow = nullptr;
        InterfaceTexts::Reset();
    }

    // Closes the window and waits until it has been released.
    static void closeAndRelease(DownloadWindow* w) {
        // Taken before Close(), because the window may not be used afterwards. The handle doesn't
        // keep the window alive, it only tells when it has gone. A failed ASSERT here ends this
        // helper, not the calling test.
        const auto life = w->Life();
        ASSERT_TRUE(w->Close());
        ASSERT_TRUE(spinUntil([&] { return life.expired(); }));
    }

    // The file that window number n of the run saves its queue to. It is looked up on each call,
    // so it follows the settings folder in force.
    rt::FolderItem queueFile(int n) const {
        return SettingsFolder::Resolve().Folder.Child("SDLlist_" + std::to_string(n));
    }

    // Declared before the settings, so it is built first and destroyed last.
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
};

TEST_F(DownloadWindowTest, WindowsAreNumberedPerRunAndLeaveTheRegistriesOnClose) {
    DownloadWindow* w1 = DownloadWindow::New();
    DownloadWindow* w2 = DownloadWindow::New();
    DownloadWindow* w3 = DownloadWindow::New();
    EXPECT_EQ(w1->p_SDLwindowCount, 1);
    EXPECT_EQ(w2->p_SDLwindowCount, 2);
    EXPECT_EQ(w3->p_SDLwindowCount, 3);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, w3) << "the last opened";
    // As the URL extractor and the clipboard watcher register theirs.
    myglobal::g_DownloaderS = {w2, w1, w2};
    myglobal::g_ClipBoardDLwindow = w2;

    // w2 stands in the list twice, at both ends, so closing it has to clear each of its entries
    // and not just the first one found.
    closeAndRelease(w2);
    EXPECT_EQ(myglobal::g_DownloaderS, (std::vector<DownloadWindow*>{nullptr, w1, nullptr}))
        << "entries emptied, the list keeps its length";
    EXPECT_EQ(myglobal::g_ClipBoardDLwindow, nullptr);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, w3) << "another window's entry stays";

    DownloadWindow* w4 = DownloadWindow::New();
    EXPECT_EQ(w4->p_SDLwindowCount, 4) << "numbers are not reused in a run";

    for (DownloadWindow* w : {w1, w3, w4})
        closeAndRelease(w);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, nullptr);
    EXPECT_EQ(myglobal::g_ClipBoardDLwindow, nullptr);
    for (DownloadWindow* w : myglobal::g_DownloaderS)
        EXPECT_EQ(w, nullptr);
    // Closing doesn't lower the counter: four windows were opened and none is left, yet it stays
    // at 4.
    EXPECT_EQ(myglobal::g_SDLwindowCount, 4);
}

// Two workers that read and write the window's controls are running when it closes: the window's
// own extractor thread and one handed to it. Both have to end before the window is released.
TEST_F(DownloadWindowTest, ClosingStopsTheWorkersThatStillRun) {
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    int extractorSteps = 0;
    w->ExtractorThread1().OnRun = [w, &extractorSteps] {
        // The loop has no exit of its own, so the worker ends only if closing the window stops it.
        for (;;) {
            ++extractorSteps;
            w->StaticText4().SetText(w->EditField1().Text());
            w->ExtractorThread1().Sleep(1);
        }
    };
    // A page-source step started by the window and held elsewhere as well.
    auto step = std::make_shared<rt::Thread>();
    int stepSteps = 0;
    // The lambda is stored in the thread itself. Capturing the shared pointer there would make the
    // thread own itself and keep it from being freed.
    rt::Thread* raw = step.get();
    step->OnRun = [w, raw, &stepSteps] {
        for (;;) {
            ++stepSteps;
            w->StaticText5().SetText(w->EditField1().Text());
            raw->Sleep(1);
        }
    };
    // Makes the window responsible for stopping this thread. The test keeps its own shared
    // pointer, so the state can still be read once the window is gone.
    w->AdoptWorker(step);
    w->ExtractorThread1().Run();
    step->Run();
    // Both loops must have gone round several times, so that the close meets workers that are
    // really running.
    ASSERT_TRUE(spinUntil([&] { return extractorSteps > 2 && stepSteps > 2; }));

    closeAndRelease(w);
    EXPECT_EQ(step->State(), rt::Thread::NotRunning);
    const int after = stepSteps;
    // Waits out the full time. A step that was still alive sleeps only briefly between rounds and
    // would raise its count well within it.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(stepSteps, after) << "the step touched the released window";
}

// Two windows get the same queue, one is closed with Shift held and the other without, so the key
// is the only difference between a missing file and a written one.
TEST_F(DownloadWindowTest, CloseWithShiftWritesNoQueueFile) {
    pref->SDLwindowListSave = 1;
    DownloadWindow* w1 = DownloadWindow::New();
    DownloadWindow* w2 = DownloadWindow::New();
    for (DownloadWindow* w : {w1, w2})
        w->ReadURL("http://127.0.0.1/a\rhttp://127.0.0.1/b", "");
    {
        // The key counts as held for the life of this object. The block ends before w2 is closed,
        // so that close is an ordinary one.
        rt::Keyboard::Hold shift(rt::Keyboard::Shift);
        closeAndRelease(w1);
    }
    EXPECT_FALSE(queueFile(1).Exists());
    closeAndRelease(w2);
    ASSERT_TRUE(queueFile(2).Exists());
    std::ifstream in(queueFile(2).Path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("http://127.0.0.1/a"), std::string::npos);
    EXPECT_NE(text.find("http://127.0.0.1/b"), std::string::npos);

    // A window restored from it holds the same queue, and the file is gone.
    DownloadWindow* back = DownloadWindow::New();
    // This window is number 3 of the run, but the argument names the file to read, here the one
    // window 2 left.
    back->MP_ListRead("2");
    EXPECT_EQ(back->EditField1().Text(), "http://127.0.0.1/a");
    // The first URL goes to the edit field and the rest to the list, so two URLs give one row. The
    // counter below includes both and shows 2.
    ASSERT_EQ(back->ListBox1().ListCount(), 1);
    EXPECT_EQ(back->ListBox1().Cell(0, 0), "http://127.0.0.1/b");
    EXPECT_FALSE(queueFile(2).Exists());
    EXPECT_EQ(back->StaticText6().Text(), "2");
}

TEST_F(DownloadWindowTest, CloseEmptiesACurrentURLWithoutAKnownScheme) {
    pref->SDLwindowListSave = 1;
    // The next window opened will be number 1, so this stands for a file left under its number by
    // an earlier run.
    ASSERT_TRUE(rt::WriteWholeFile(queueFile(1), "old"));
    DownloadWindow* w = DownloadWindow::New();
    w->EditField1().SetText("mms://127.0.0.1/a");
    closeAndRelease(w);
    EXPECT_FALSE(queueFile(1).Exists()) << "nothing left to save: the old file goes";

    // With saving off nothing is written or deleted.
    pref->SDLwindowListSave = 0;
    // The second window of the test has number 2. It holds a URL that could be saved, so a file
    // left alone shows that the setting decides.
    ASSERT_TRUE(rt::WriteWholeFile(queueFile(2), "old"));
    DownloadWindow* off = DownloadWindow::New();
    off->ReadURL("http://127.0.0.1/a", "");
    closeAndRelease(off);
    EXPECT_TRUE(queueFile(2).Exists());
}

// The mark is p_FirstSetupCheck. A window gets it when no bounds are stored, or when it is the
// opener's first of the run, and it alone writes its size to the settings on closing.
TEST_F(DownloadWindowTest, OnlyAMarkedWindowStoresItsBounds) {
    DownloadWindow* first = DownloadWindow::New();
    EXPECT_TRUE(first->p_FirstSetupCheck) << "no bounds stored yet";
    first->SetWidth(500);
    closeAndRelease(first);
    EXPECT_EQ(pref->DownloadWindowWidth, 500);
    EXPECT_EQ(pref->DownloadWindowHeight, 130);

    app::AppWindowFactory factory;
    app::DownloadWindowPort* port = app::DownloadWindowOpener::NewSingle(factory);
    auto* second = dynamic_cast<DownloadWindow*>(port);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Width(), 500) << "opened at the stored width";
    // Bounds are stored by now (width 500), so the mark can't come from their absence as it did
    // for the first window.
    EXPECT_TRUE(second->p_FirstSetupCheck) << "the opener's first window of the run";
    auto* third = dynamic_cast<DownloadWindow*>(app::DownloadWindowOpener::NewSingle(factory));
    EXPECT_FALSE(third->p_FirstSetupCheck);
    third->SetWidth(600);
    closeAndRelease(third);
    // The third window was closed at 600, and the setting still holds the 500 of the first.
    EXPECT_EQ(pref->DownloadWindowWidth, 500) << "an unmarked window stores nothing";
    closeAndRelease(second);
}

// The three numbers are settings written before the window opens. The fields after them are what
// the window must then show.
struct OpenCase {
    const char* name;
    int bunkatuDL, cURLengine, listPanel;
    bool split, curl;
    // The inverse of the setting of the same name: setting 1 checks the box and gives 0 here,
    // setting 0 clears it and gives 1.
    int p_bunkatuDL, height;
};

const OpenCase kOpenCases[] = {
    {"SplitOnPanelClosed", 1, 0, 0, true, false, 0, 130},
    {"SplitOffCurlOnPanelOpen", 0, 1, 1, false, true, 1, 339},
};

class DownloadWindowOpen : public DownloadWindowTest,
                           public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DownloadWindowOpen, TakesItsStartFromTheSettings) {
    const OpenCase& c = GetParam();
    // The settings have to be in place before New(), which reads them.
    pref->bunkatuDL = c.bunkatuDL;
    pref->cURLengine = c.cURLengine;
    pref->WindowListPanelOpen = c.listPanel;
    DownloadWindow* w = DownloadWindow::New();
    EXPECT_EQ(w->CheckBox1().Value(), c.split);
    EXPECT_EQ(w->CheckBox2().Value(), c.curl);
    EXPECT_TRUE(w->CheckBox2().Visible());
    EXPECT_EQ(w->p_bunkatuDL, c.p_bunkatuDL);
    EXPECT_EQ(w->Height(), c.height);
    EXPECT_EQ(w->ListBox1().Visible(), c.listPanel == 1);
    EXPECT_EQ(w->p_WindowWidth, 455);
    ASSERT_NE(w->p_ListInfo, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w->ProgressBar2(i)->Index(), i);
    closeAndRelease(w);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(DownloadWindowTest, DownloadWindowOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWindowTest, LayoutFollowsTheControlTable) {
    DownloadWindow* w = DownloadWindow::New();
    EXPECT_EQ(w->Width(), 455);
    EXPECT_EQ(w->Height(), 130);
    EXPECT_EQ(w->MinWidth(), 400);
    EXPECT_EQ(w->MinHeight(), 130);
    EXPECT_EQ(w->MaxHeight(), 130);
    EXPECT_EQ(w->Title(), "Downloader");
    int controls = 0;
    for (const auto& s : DownloadWindowControls::Table()) {
        for (int i = 0; i < s.count; ++i, ++controls) {
            // A control that stands alone is looked up with index -1, a member of a control array
            // with its position from 0.
            rt::Control* c = w->FindControl(s.name, s.count > 1 ? i : -1);
            ASSERT_NE(c, nullptr) << s.name;
            // Array members are spaced evenly from the first: member i lies i steps to its right.
            // For a single control i is 0 and the step has no effect.
            EXPECT_EQ(c->Left(), s.left + i * s.step) << s.name;
            EXPECT_EQ(c->Top(), s.top) << s.name;
            EXPECT_EQ(c->Width(), s.width) << s.name;
            EXPECT_EQ(c->Height(), s.height) << s.name;
            EXPECT_EQ(c->Visible(), s.visible) << s.name;
        }
    }
    // Each array member counts as one, so this is more than the number of rows in the table.
    EXPECT_EQ(controls, 28);
    // The array has members 0 to 4. An index past the end gives null instead of failing.
    EXPECT_EQ(w->ProgressBar2(5), nullptr);
    // The texts of the Open, without a translation: the English defaults.
    EXPECT_EQ(w->PushButton1().Caption(), "Download");
    EXPECT_EQ(w->StaticText2().Text(), "File Name :");
    EXPECT_EQ(w->EditField2().HelpTag(), "");
    EXPECT_EQ(w->BevelButton3().HelpTag(), "");
    EXPECT_EQ(w->EditField1().HelpTag(), "Enter URL");
    EXPECT_EQ(w->ListBox1().Heading(1), "INDEX");
    // The column has a heading but no width, so the user doesn't see it.
    EXPECT_EQ(w->ListBox1().ColumnWidthsActual().at(1), 0);
    closeAndRelease(w);
}

// For one window width, the left edge and width expected of each of the five segment bars.
struct BarsCase {
    const char* name;
    int width;
    std::vector<int> lefts, widths;
};

// The bars start at 12, have gaps of 7 and end 15 before the window's right edge. At width 478
// that leaves 478 - 27 - 28 = 423 for five bars, or 84.6 each: four get 85 and the last takes the
// remaining 83. At 452 the share is 79.4, so four get 79 and the last 81. At 555 it divides evenly
// into 100.
const BarsCase kBars[] = {
    {"Wider23", 478, {12, 104, 196, 288, 380}, {85, 85, 85, 85, 83}},
    {"Narrower3", 452, {12, 98, 184, 270, 356}, {79, 79, 79, 79, 81}},
    {"Wider2", 457, {12, 99, 186, 273, 360}, {80, 80, 80, 80, 82}},
    {"Wider100", 555, {12, 119, 226, 333, 440}, {100, 100, 100, 100, 100}},
};

class DownloadWindowBars : public DownloadWindowTest,
                           public ::testing::WithParamInterface<BarsCase> {};

TEST_P(DownloadWindowBars, AWidthChangeLaysTheSegmentBarsOut) {
    DownloadWindow* w = DownloadWindow::New();
    w->SetWidth(GetParam().width);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w->ProgressBar2(i)->Left(), GetParam().lefts[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(w->ProgressBar2(i)->Width(), GetParam().widths[static_cast<std::size_t>(i)]) << i;
    }
    // The overall bar spans the same stretch as the five together: 12 free on the left and 15 on
    // the right.
    EXPECT_EQ(w->ProgressBar1().Width(), GetParam().width - 27);
    closeAndRelease(w);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowTest, DownloadWindowBars, ::testing::ValuesIn(kBars),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWindowTest, TheListPanelSetsHeightsAndLeavesTheBars) {
    DownloadWindow* w = DownloadWindow::New();
    // Left edge and width of each bar in one list of ten numbers, so that a single comparison
    // shows whether any of them moved.
    auto bars = [w] {
        std::vector<int> v;
        for (int i = 0; i < 5; ++i)
            v.insert(v.end(), {w->ProgressBar2(i)->Left(), w->ProgressBar2(i)->Width()});
        return v;
    };
    const auto before = bars();
    w->DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(w->Height(), 339);
    // While the panel is open the height is free between these limits. Shut, minimum and maximum
    // are both 130, so the user can't change it.
    EXPECT_EQ(w->MinHeight(), 230);
    EXPECT_EQ(w->MaxHeight(), 32000);
    EXPECT_TRUE(w->ListBox1().Visible());
    EXPECT_TRUE(w->EditField2().Visible());
    EXPECT_EQ(w->EditField2().Top(), 303);

    // The user makes the open window taller: the list stretches, the field
    // and the button follow the bottom edge, the bars stay.
    w->SetHeight(439);
    // The window grew by 100, from 339 to 439, and the field's top by the same amount, from 303 to
    // 403.
    EXPECT_EQ(w->ListBox1().Height(), 254);
    EXPECT_EQ(w->EditField2().Top(), 403);
    EXPECT_EQ(w->BevelButton3().Top(), 403);

    w->DisclosureTriangle1().SetValue(false);
    EXPECT_EQ(w->Height(), 130) << "set although the minimum was 230";
    EXPECT_EQ(w->MinHeight(), 130);
    EXPECT_EQ(w->MaxHeight(), 130);
    EXPECT_FALSE(w->ListBox1().Visible());
    w->DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(w->Height(), 439) << "the height the user last gave the open window";
    EXPECT_EQ(bars(), before);
    closeAndRelease(w);
}

// The list panel grows and shrinks the window from its top edge, wherever
// the user put it while the window fits: near the screen's bottom the open
// panel moves the window up as far as it must to stay on the screen, no
// further, and shut again the window is where it was.
TEST_F(DownloadWindowTest, TheListPanelNearTheScreensBottomMovesTheWindowUpOnlyWhileOpen) {
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w->SetLeft(screen.left() + 50);
    // Leaves 12 free below the shut window. Opening the panel adds 339 - 130 = 209, which doesn't
    // fit, so the window has to move.
    w->SetTop(screen.bottom() - 12 - w->Height());
    // Read back from the window, so that the later comparison uses the position it reports and not
    // the one asked for.
    const int left = w->Left(), top = w->Top();
    w->DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(w->Height(), 339);
    EXPECT_EQ(w->Left(), left);
    // The frame geometry includes the title bar and borders, which must stay on the screen too.
    // Both bottom values name the last row inside their rectangle, so equal values mean flush with
    // the edge.
    const QRect open = w->qtWindow()->frameGeometry();
    EXPECT_EQ(open.bottom(), screen.bottom()) << "not moved up as far as it must, and no further";
    w->DisclosureTriangle1().SetValue(false);
    EXPECT_EQ(w->Left(), left);
    EXPECT_EQ(w->Top(), top);
    closeAndRelease(w);
}

TEST_F(DownloadWindowTest, TheScriptPanelOpensAtTheStoredBoundsAndIsLetGo) {
    int made = 0;
    // Stands in for the real script window. It counts how often one is made, which tells a
    // reopened panel from one that was merely let go.
    DownloadWindow::NewScriptWindow = [&made] {
        ++made;
        auto s = std::make_unique<rt::Window>(298, 351, rt::Window::FrameFloating);
        // Ownership passes to the caller on return, so the handler keeps a plain pointer, valid as
        // long as the window it belongs to.
        rt::Window* raw = s.get();
        s->CancelClose = [raw](bool) {
            prefa& p = *myglobal::Pref;
            p.ScriptWindowLeft = raw->Left();
            p.ScriptWindowTop = raw->Top();
            p.ScriptWindowWidth = raw->Width();
            p.ScriptWindowHeight = raw->Height();
            // False lets the close go ahead. The handler is used only as the moment to store the
            // bounds.
            return false;
        };
        return s;
    };
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    w->DisclosureTriangle2().SetValue(true);
    ASSERT_NE(w->ScriptWindowHeld(), nullptr);
    EXPECT_EQ(w->ScriptWindowHeld()->Width(), 298) << "no bounds stored: its own size";
    w->ScriptWindowHeld()->SetWidth(310);
    // The user closes the script window by its own close box.
    w->ScriptWindowHeld()->Close();
    EXPECT_EQ(pref->ScriptWindowWidth, 310);
    EXPECT_NE(w->ScriptWindowHeld(), nullptr) << "still held, closed";
    // The script window is already closed but the download window still holds it. This click drops
    // it without making another, so the count stays at 1.
    w->DisclosureTriangle2().SetValue(false);
    EXPECT_EQ(w->ScriptWindowHeld(), nullptr) << "the next click only lets go";
    EXPECT_EQ(made, 1);
    w->DisclosureTriangle2().SetValue(true);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(w->ScriptWindowHeld()->Width(), 310) << "opened at the stored bounds";
    // Closing the download window closes the script window it holds.
    rt::Window* script = w->ScriptWindowHeld();
    // A width that differs from the stored 310, so the setting shows that this close ran the
    // handler. The pointer must not be used after the download window has closed.
    script->SetWidth(320);
    closeAndRelease(w);
    EXPECT_EQ(pref->ScriptWindowWidth, 320);
}

// Lines may be separated by a line feed or by a carriage return with line feed. The counter
// includes the URL in the edit field, so two rows give 3, and an empty queue shows no text instead
// of 0.
TEST_F(DownloadWindowTest, CounterFollowsTheQueue) {
    DownloadWindow* w = DownloadWindow::New();
    EXPECT_EQ(w->StaticText6().Text(), "");
    w->ReadURL("http://127.0.0.1/1\nhttp://127.0.0.1/2\r\nhttp://127.0.0.1/3", "");
    EXPECT_EQ(w->EditField1().Text(), "http://127.0.0.1/1");
    EXPECT_EQ(w->ListBox1().ListCount(), 2);
    EXPECT_EQ(w->StaticText6().Text(), "3");
    closeAndRelease(w);
}

// The state of the list before the menus are refreshed, and the items that must then be enabled.
// Items not named must be disabled.
struct MenuCase {
    const char* name;
    // Another document window in front takes the menu commands.
    bool behindAnother;
    int rows;
    // Set directly through the list's own flag, so the test doesn't depend on real keyboard focus.
    bool focus;
    bool select;
    std::vector<std::string> enabled;
};

// Paste needs neither rows nor focus. The list commands need both: the first two cases lack one
// each and leave them disabled. Behind another window even Paste is off.
const MenuCase kMenus[] = {
    {"EmptyList", false, 0, true, false, {"EditPaste"}},
    {"RowsWithoutFocus", false, 2, false, true, {"EditPaste"}},
    {"RowsFocusSelected",
     false,
     2,
     true,
     true,
     {"EditPaste", "menu_All", "menu_del", "menu_URLListExport", "menu_SelDel", "menu_ItemInfo",
      "EditCopy", "menu_urlcopy"}},
    {"BehindAnotherWindow", true, 2, true, true, {}},
};

class DownloadWindowMenus : public DownloadWindowTest,
                            public ::testing::WithParamInterface<MenuCase> {};

TEST_P(DownloadWindowMenus, TheFrontWindowEnablesItsItems) {
    const MenuCase& c = GetParam();
    app::AppMenuBar menus;
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    for (int i = 0; i < c.rows; ++i)
        w->ListBox1().AddRow({"http://127.0.0.1/" + std::to_string(i), std::to_string(i)});
    if (c.select)
        w->ListBox1().SetListIndex(0);
    w->ListBox1().ForcusCheck = c.focus;
    // Made in every case but shown only where the window is to be behind it. It is shown last,
    // which puts it in front.
    rt::Window other;
    if (c.behindAnother)
        other.Show();
    // Must come after the rows, selection, focus and window order are set, since the items reflect
    // the state at this call.
    menus.Bar().UpdateEnabledItems();
    for (const char* name : {"EditPaste", "menu_URLListExport", "menu_SelDel", "menu_del",
                             "menu_All", "menu_urlcopy", "EditCopy"}) {
        const bool expected =
            std::find(c.enabled.begin(), c.enabled.end(), name) != c.enabled.end();
        EXPECT_EQ(menus.Bar().Item(name)->Enabled(), expected) << name;
    }
    closeAndRelease(w);
}

INSTANTIATE_TEST_SUITE_P(DownloadWindowTest, DownloadWindowMenus, ::testing::ValuesIn(kMenus),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWindowTest, MenuCommandsOnTheList) {
    app::AppMenuBar menus;
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    w->ReadURL("http://127.0.0.1/1\rhttp://127.0.0.1/2\rhttp://127.0.0.1/3", "");
    w->ListBox1().ForcusCheck = true;
    EXPECT_FALSE(menus.Bar().Dispatch("menu_All"));
    // Three URLs came in, but the first is in the edit field, so selecting everything covers two
    // rows.
    EXPECT_EQ(w->ListBox1().SelCount(), 2);
    menus.Bar().Dispatch("menu_SelDel");
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
    // Deleting the rows leaves the URL in the edit field, which still counts.
    EXPECT_EQ(w->StaticText6().Text(), "1");
    closeAndRelease(w);
}

// Sets up the look of a running download by hand, without a transfer, so the pictures don't depend
// on a server or on timing.
void showBusyWindow(DownloadWindow* w) {
    w->Show();
    w->ReadURL("http://127.0.0.1/files/first.zip\rhttp://127.0.0.1/files/second.zip\r"
               "http://127.0.0.1/files/third.zip",
               "");
    w->StaticText5().SetText("first.zip");
    w->ProgressBar1().SetVisible(true);
    w->ProgressBar1().SetValue(40);
    for (int i = 0; i < 5; ++i) {
        w->ProgressBar2(i)->SetVisible(true);
        // Gives the five bars different values, 20, 35, 50, 65 and 80, so each can be told apart
        // in the picture.
        w->ProgressBar2(i)->SetValue(20 + 15 * i);
    }
    w->StaticText1().SetText("1.2 MB / 3.0 MB  240 KB/s");
    // Brings the display up to date with the new values before the caller takes the picture.
    w->UpdateNow();
}

TEST_F(DownloadWindowTest, Screenshots) {
    pref->bunkatuDL = 1;
    pref->WindowListPanelOpen = 1;
    DownloadWindow* english = DownloadWindow::New();
    showBusyWindow(english);
    english->StaticText4().SetText("Downloading");
    rt::SaveScreenshot(*english, "single_DownloadWindow");
    closeAndRelease(english);

    // Loaded before the window is made, because the texts are set when it opens. The fixture puts
    // the table back after the test.
    InterfaceTexts::LoadTable("", BM_BINARY_DIR "/src/translations", {"ja"});
    DownloadWindow* japanese = DownloadWindow::New();
    showBusyWindow(japanese);
    japanese->StaticText4().SetText("ダウンロード中");
    // Shows that the translation was really found. Without it the picture would be saved with
    // English texts.
    EXPECT_EQ(japanese->CheckBox1().Caption(), "分割DL");
    rt::SaveScreenshot(*japanese, "single_DownloadWindow_ja");
    closeAndRelease(japanese);

    // Without the panel, and with no download shown, the window appears at its smallest height.
    pref->WindowListPanelOpen = 0;
    DownloadWindow* compact = DownloadWindow::New();
    compact->Show();
    compact->UpdateNow();
    rt::SaveScreenshot(*compact, "single_DownloadWindow_compact");
    closeAndRelease(compact);
}

} // namespace
