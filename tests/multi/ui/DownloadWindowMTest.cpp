/*
 * Drives real multi-download windows through their public members and checks what the user or the
 * rest of the program would see. ProbeWindow stands in for the window: its overrides note calls
 * instead of running the engine handlers, so a raised event ends as a line in a list and starts no
 * transfer. Each test opens its windows through the fixture, which first stores a non-zero width
 * so that they do not count as the first window. Opening and showing are separate steps, and tests
 * about sizes or the front window show it first. Checks on slot threads wait by spinning until the
 * threads have noted their call.
 */
#include "multi/ui/DownloadWindowM.h"

#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "base/myglobal.h"
#include "multi/MultiLayout.h"
#include "runtime/Thread.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/Window.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// A window that records which engine handler heard which member, and counts
// the saves of its state.
class ProbeWindow : public DownloadWindowM {
public:
    // One "handler index" line per call, in call order. Tests compare the whole list, so an extra
    // call or a call to the wrong handler fails as surely as a missing one.
    std::vector<std::string> heard;
    int listSaves = 0;
    // Keeps the slot threads inside MP_AllDownloadStart. No code here sets it back to false, so a
    // test that turns it on relies on Close to end the threads.
    bool spinSlotThreads = false;

    void note(const char* handler, int index) {
        // The parentheses are needed: without them the first addition would be of two character
        // pointers, which does not compile.
        heard.push_back(handler + (" " + std::to_string(index)));
    }

    // Like the other handler overrides, this does not call the base, so the window's own reaction
    // to the event is left out and only the routing is tested.
    void DownloadSocket1_DownloadError(int slot, int, const std::string&, const std::string&,
                                       const std::string&) override {
        note("DownloadSocket1_DownloadError", slot);
    }
    void DownloadSocket1_Error(int slot) override { note("DownloadSocket1_Error", slot); }
    void DownloadSocket1_I_FileSize(int slot, double, double) override {
        note("DownloadSocket1_I_FileSize", slot);
    }
    void curlShell1_DownloadProcess(int slot, int, const std::string&, const std::string&,
                                    const std::string&, const std::string&) override {
        note("curlShell1_DownloadProcess", slot);
    }
    void curlShell1_Completed(int slot, const std::string&, bool, double,
                              const rt::FolderItem&) override {
        note("curlShell1_Completed", slot);
    }
    void PushButton2_Action(int slot) override { note("PushButton2_Action", slot); }
    void SoceGetHTTPSocket1_GotData(int index, const std::string&) override {
        note("SoceGetHTTPSocket1_GotData", index);
    }
    // Runs as the body of the slot's thread. The note comes before the loop, so a test can wait
    // for it and know that the thread has started and is spinning.
    void MP_AllDownloadStart(int slot) override {
        note("MP_AllDownloadStart", slot);
        while (spinSlotThreads)
            MDLThread1(slot).Sleep(5);
    }
    void MP_AllDownloadComplete(int slot) override { note("MP_AllDownloadComplete", slot); }
    // Close reaches this for its save. Counting in place of saving lets a test tell one save from
    // none, and nothing is written.
    void MP_ListSave() override { ++listSaves; }
};

class DownloadWindowMTest : public ::testing::Test {
protected:
    // A stored width of 0 means that no bounds were saved yet and makes a window the first one.
    // 680 avoids that and is also the width the window opens with.
    void SetUp() override { pref->DownloadWindowMWidth = 680; }
    // Opens the window without showing it. The caller owns it, and destroying it without a Close
    // is allowed: the window still takes itself out of the global registries.
    std::unique_ptr<ProbeWindow> open() {
        auto w = std::make_unique<ProbeWindow>();
        w->EnsureOpen();
        return w;
    }

    bm::test::ScopedPref pref;
};

// ----------------------------------------------------------- control arrays

TEST_F(DownloadWindowMTest, AnEventOfAnArrayMemberReachesTheSharedHandlerWithItsIndex) {
    // One event: how to raise it on an array member, and the single line the probe must have noted
    // afterwards.
    struct Route {
        const char* name;
        std::function<void(ProbeWindow&)> raise;
        const char* heard;
    };
    // Captured by reference in the Completed route, so it has to outlive the loop that runs the
    // routes.
    const rt::FolderItem none;
    const Route routes[] = {
        {"curlShell1(7) DownloadProcess",
         [](ProbeWindow& w) { w.curlShell1(7).DownloadProcess(50, "1 / 2", "", "", ""); },
         "curlShell1_DownloadProcess 7"},
        {"curlShell1(0) Completed",
         [&](ProbeWindow& w) { w.curlShell1(0).Completed("", false, 1, none); },
         "curlShell1_Completed 0"},
        {"DownloadSocket1(9) DownloadError",
         [](ProbeWindow& w) {
             // The 6 is an argument of the event and the 9 is the member's index. The expected
             // line ends in 9, so a mix-up of the two would show.
             w.DownloadSocket1(9).DownloadError(6, "a.zip", "http://h/a.zip", "");
         },
         "DownloadSocket1_DownloadError 9"},
        {"DownloadSocket1(9) Error", [](ProbeWindow& w) { w.DownloadSocket1(9).Error(); },
         "DownloadSocket1_Error 9"},
        {"DownloadSocket1(4) I_FileSize",
         [](ProbeWindow& w) { w.DownloadSocket1(4).I_FileSize(10, 5); },
         "DownloadSocket1_I_FileSize 4"},
        {"PushButton2(9) Action", [](ProbeWindow& w) { w.PushButton2(9).Action(); },
         "PushButton2_Action 9"},
        {"SoceGetHTTPSocket1(12) GotData",
         [](ProbeWindow& w) { w.SoceGetHTTPSocket1(12).GotData("x"); },
         "SoceGetHTTPSocket1_GotData 12"},
    };
    auto w = open();
    for (const Route& r : routes) {
        // One window serves all routes, so the line of the route before must go first.
        w->heard.clear();
        r.raise(*w);
        EXPECT_EQ(w->heard, std::vector<std::string>{r.heard}) << r.name;
    }
}

TEST_F(DownloadWindowMTest, SlotThreadsAndRestartTimersRunTheirOwnSlot) {
    auto w = open();
    w->MDLThread1(7).Run();
    w->MDLcheckThread1(2).Run();
    // Run only starts the threads; their notes arrive later. The comparison below also expects
    // them in the order in which the threads were started.
    ASSERT_TRUE(spinUntil([&] { return w->heard.size() == 2; }));
    EXPECT_EQ(w->heard,
              (std::vector<std::string>{"MP_AllDownloadStart 7", "MP_AllDownloadComplete 2"}));

    // The restart timer frees its slot and runs the slot's thread again.
    w->heard.clear();
    // Marks the slot as busy, so that the false expected below can only come from the timer's
    // action. The probe's own thread body does not touch the flag.
    w->p_DLSocketWorkCheck[3] = true;
    w->DLSTimer(3).Action();
    EXPECT_FALSE(w->p_DLSocketWorkCheck[3]);
    // The flag is checked at once because the action itself clears it, but the thread it starts
    // needs waiting for.
    ASSERT_TRUE(spinUntil([&] { return !w->heard.empty(); }));
    EXPECT_EQ(w->heard, std::vector<std::string>{"MP_AllDownloadStart 3"});
}

TEST_F(DownloadWindowMTest, ArraysHaveTenMembersAndThePagePoolThirteen) {
    auto w = open();
    // Valid indexes are 0 to 12 here, against 0 to 9 for the slot arrays; the routing test above
    // uses 12, the last one.
    EXPECT_EQ(w->SoceGetHTTPSocket1Count(), 13);
    // Different addresses for the first and last index show that the members are separate
    // controls, not one control shared by all slots.
    EXPECT_NE(&w->curlShell1(0), &w->curlShell1(9));
    EXPECT_NE(&w->ProgressBar1(0), &w->ProgressBar1(9));
    EXPECT_EQ(w->ProgressBar1(9).Index(), 9);
    EXPECT_EQ(w->p_ErrorNextTimer.size(), 10u);
    EXPECT_TRUE(w->p_SetCookie.empty());
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_EQ(w->DLSTimer(slot).Mode(), rt::Timer::ModeOff) << slot;
    EXPECT_EQ(w->ScheduleTimer1().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->AutoStartTimer().Period(), 3000);
}

// ------------------------------------------------------------------- pages

TEST_F(DownloadWindowMTest, EachPageShowsItsBarControlsAndParksTheBars) {
    auto w = open();
    w->Show();
    // What each page must show. The bars are not hidden but moved: left 13 is their place on the
    // progress page, and -987 is the same place 1000 further left, outside the window.
    struct Step {
        int page;
        bool list, preset, start;
        int barLeft;
    };
    // The window starts on the list page, so the steps take each change from one page to another
    // once. The progress page also comes twice in a row: bars moved by a relative 1000 would then
    // end at 1013 instead of 13.
    const Step steps[] = {
        {multi::SettingsPage, false, true, false, -987},
        {multi::ProgressPage, false, false, true, 13},
        {multi::ProgressPage, false, false, true, 13},
        {multi::ListPage, true, false, true, -987},
        {multi::ProgressPage, false, false, true, 13},
        {multi::SettingsPage, false, true, false, -987},
        {multi::ListPage, true, false, true, -987},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("page " + std::to_string(s.page));
        w->ShowPage(s.page);
        EXPECT_EQ(w->PagePanel1().Value(), s.page);
        EXPECT_EQ(w->ListBox1().Visible(), s.list);
        EXPECT_EQ(w->PopupMenu14().Visible(), s.preset);
        EXPECT_EQ(w->PushButton6().Visible(), s.preset);
        EXPECT_EQ(w->EditField1().Visible(), s.preset);
        EXPECT_EQ(w->PushButton1().Visible(), s.start);
        EXPECT_EQ(w->StaticText3().Visible(), s.start);
        // Each button is compared with the current page, so exactly one of the three may be
        // pressed after a step.
        EXPECT_EQ(w->BevelButton1().Value(), s.page == multi::ListPage);
        EXPECT_EQ(w->BevelButton2().Value(), s.page == multi::ProgressPage);
        EXPECT_EQ(w->BevelButton5().Value(), s.page == multi::SettingsPage);
        for (int slot = 0; slot < 10; ++slot)
            EXPECT_EQ(w->ProgressBar1(slot).Left(), s.barLeft) << "bar " << slot;
    }
}

TEST_F(DownloadWindowMTest, PageSizesFollowTheRememberedListSize) {
    struct Case {
        const char* name;
        std::vector<int> pages;
        int width, height;
    };
    // The settings page is fixed at 680 wide, while the progress page keeps the width it finds.
    // Going from settings straight back to the list restores 760, but going through the progress
    // page carries the 680 into the list. The height of 400 comes back in every case.
    const Case cases[] = {
        {"list, settings, list", {multi::SettingsPage, multi::ListPage}, 760, 400},
        {"list, progress, list", {multi::ProgressPage, multi::ListPage}, 760, 400},
        {"list, settings, progress, list",
         {multi::SettingsPage, multi::ProgressPage, multi::ListPage},
         680,
         400},
        {"list button again", {multi::ListPage}, 760, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, since the remembered size would otherwise carry over from
        // the case before.
        auto w = open();
        w->Show();
        // Within the test screen's 800 x 600, which no window passes.
        w->SetWidth(760);
        w->SetHeight(400);
        for (int page : c.pages)
            w->ShowPage(page);
        EXPECT_EQ(w->Width(), c.width);
        EXPECT_EQ(w->Height(), c.height);
        EXPECT_EQ(w->WindowWidthSave, c.width);
        EXPECT_EQ(w->WindowHeightSave, c.height);
        // The other pages set limits of their own, such as a minimum height of 535 for the
        // settings. Back on the list these must be gone, or the user could not make the window
        // small again.
        EXPECT_EQ(w->MinWidth(), 455);
        EXPECT_EQ(w->MinHeight(), 173);
    }
}

TEST_F(DownloadWindowMTest, ProgressPageHeightBySlotCount) {
    auto w = open();
    w->Show();
    w->SetWidth(760);
    // The value is the highest slot number, so 3 means four rows. Up to there the height stays at
    // 220; each further row adds 43, giving 263 for 4 and 263 + 4 * 43 = 435 for 8. The value 9
    // has a height of its own, 500 and not 478.
    const std::pair<int, int> rows[] = {{0, 220}, {3, 220}, {4, 263}, {8, 435}, {9, 500}};
    for (const auto& [maxDownload, height] : rows) {
        w->p_MaxDownload = maxDownload;
        w->ShowPage(multi::ProgressPage);
        EXPECT_EQ(w->Height(), height) << maxDownload;
        // Minimum and maximum both equal the height, so the user cannot change the height on this
        // page.
        EXPECT_EQ(w->MinHeight(), height);
        EXPECT_EQ(w->MaxHeight(), height);
        EXPECT_EQ(w->Width(), 760);
    }
    // Past ten slots the height and its limits stay.
    w->p_MaxDownload = 12;
    w->ShowPage(multi::ProgressPage);
    EXPECT_EQ(w->Height(), 500);
    EXPECT_EQ(w->MaxHeight(), 500);

    w->ShowPage(multi::SettingsPage);
    EXPECT_EQ(w->Width(), 680);
    EXPECT_EQ(w->Height(), 535);
    EXPECT_EQ(w->MaxWidth(), 680);
    EXPECT_EQ(w->MinHeight(), 535);
}

// The timer button stays pressed, with its pressed-state clock, exactly
// while its drawer is open, clicked as the user clicks it.
TEST_F(DownloadWindowMTest, TimerButtonShowsWhetherItsDrawerIsOpen) {
    auto w = open();
    w->Show();
    // The click goes to the Qt button itself, because click() toggles a checkable button before
    // its handler runs, just as the mouse does. Calling the window's action directly would miss a
    // state that is toggled twice.
    auto* button = qobject_cast<QAbstractButton*>(w->BevelButton8().widget());
    ASSERT_NE(button, nullptr);
    // Reads the property anew at each call, so every check sees the picture of that moment.
    auto picture = [&] {
        return button->property("bmPicture").toString().toStdString();
    };
    EXPECT_EQ(picture(), "clock");

    button->click();
    // Asserted before the wait, whose condition uses the drawer through this pointer.
    ASSERT_TRUE(w->p_TimerWindow);
    ASSERT_TRUE(spinUntil([&] { return w->p_TimerWindow->Visible(); }));
    // Delivers events still queued by the click, so that the checks see the button after any late
    // change to it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(w->BevelButton8().Value());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(picture(), "clockb");

    button->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(w->p_TimerWindow->Visible());
    EXPECT_FALSE(w->BevelButton8().Value());
    EXPECT_EQ(picture(), "clock");
}

// ------------------------------------------------------------------ closing

TEST_F(DownloadWindowMTest, CloseSavesTheWindowStateUnlessShiftIsHeld) {
    {
        // The block destroys this window before the next one opens, so the two saves are counted
        // on separate windows.
        auto w = open();
        EXPECT_TRUE(w->Close());
        EXPECT_EQ(w->listSaves, 1);
    }
    {
        auto w = open();
        // Shift counts as held until the end of the block, which covers the Close. The close still
        // succeeds; only the save is left out.
        rt::Keyboard::Hold shift(rt::Keyboard::Shift);
        EXPECT_TRUE(w->Close());
        EXPECT_EQ(w->listSaves, 0);
    }
}

TEST_F(DownloadWindowMTest, TheFirstWindowStoresItsBoundsWhenItCloses) {
    pref->DownloadWindowMWidth = 0;
    auto w = open();
    EXPECT_TRUE(w->p_FirstSetupCheck);
    w->Show();
    w->SetWidth(720);
    w->SetHeight(330);
    w->ShowPage(multi::SettingsPage); // the list page's size is what is stored
    ASSERT_TRUE(w->Close());
    // At this moment the window has the settings page's 680 by 535. Getting 720 and 330 therefore
    // shows that the remembered list size was stored, not the current one.
    EXPECT_EQ(pref->DownloadWindowMWidth, 720);
    EXPECT_EQ(pref->DownloadWindowMHeight, 330);
    EXPECT_EQ(pref->DownloadWindowMTop, w->Top());
    EXPECT_EQ(pref->DownloadWindowMLeft, w->Left());

    // With bounds stored, a later window stores nothing.
    auto later = open();
    EXPECT_FALSE(later->p_FirstSetupCheck);
    later->Show();
    later->SetWidth(500);
    ASSERT_TRUE(later->Close());
    // The 500 set on the later window is not stored, because its flag was false.
    EXPECT_EQ(pref->DownloadWindowMWidth, 720);

    // The opener marks the first window of the run.
    auto marked = open();
    // Bounds are stored by now, so the flag alone decides whether this window overwrites them when
    // it closes.
    marked->SetFirstSetupCheck(true);
    marked->Show();
    marked->SetWidth(610);
    ASSERT_TRUE(marked->Close());
    EXPECT_EQ(pref->DownloadWindowMWidth, 610);
}

TEST_F(DownloadWindowMTest, WindowsAreNumberedAndLeaveTheRegistriesWhenTheyClose) {
    auto first = open();
    auto second = open();
    auto third = open();
    // Compared with the first window's number and not with fixed values, since the expected steps
    // hold whatever number the first window got.
    EXPECT_EQ(second->p_MDLwindowCount, first->p_MDLwindowCount + 1);
    EXPECT_EQ(third->p_MDLwindowCount, first->p_MDLwindowCount + 2);
    EXPECT_EQ(myglobal::g_ActiveDWindowM, third.get());

    myglobal::g_ClipBoardDLwindowM = second.get();
    // The second window is entered twice, beside an entry that is already null. Closing must clear
    // both of its entries yet keep the length and the places of the others, so the index of a
    // window stays valid.
    myglobal::g_DownloaderM = {first.get(), second.get(), nullptr, second.get()};
    ASSERT_TRUE(second->Close());
    EXPECT_EQ(myglobal::g_ClipBoardDLwindowM, nullptr);
    EXPECT_EQ(myglobal::g_ActiveDWindowM, third.get()) << "another window stays the active one";
    EXPECT_EQ(myglobal::g_DownloaderM,
              (std::vector<DownloadWindowM*>{first.get(), nullptr, nullptr, nullptr}));

    auto fourth = open();
    // The number of the closed second window is not used again: the count goes on from the third.
    EXPECT_EQ(fourth->p_MDLwindowCount, third->p_MDLwindowCount + 1);
    ASSERT_TRUE(fourth->Close());
    // Closing the active window leaves none active, although the first and third are still open.
    EXPECT_EQ(myglobal::g_ActiveDWindowM, nullptr);

    // A window released without a close leaves no reference either.
    myglobal::g_ActiveDWindowM = first.get();
    first.reset();
    EXPECT_EQ(myglobal::g_ActiveDWindowM, nullptr);
    EXPECT_EQ(myglobal::g_DownloaderM[0], nullptr);
    // The list is global and outlives this test, so the pointers to its windows must not stay in
    // it.
    myglobal::g_DownloaderM = {nullptr};
}

TEST_F(DownloadWindowMTest, ClosingStopsEveryWorkerFirst) {
    auto w = open();
    w->spinSlotThreads = true;
    for (int slot : {0, 5, 9})
        w->MDLThread1(slot).Run();
    // Three notes mean that all three threads are inside their loop. Closing earlier could meet a
    // thread that has not begun and would prove less.
    ASSERT_TRUE(spinUntil([&] { return w->heard.size() == 3; }));
    // Arms one timer of each kind the close has to stop, including one from the slot array and one
    // from the error timers.
    w->DLSTimer(4).SetMode(rt::Timer::ModeMultiple);
    w->AutoStartTimer().SetMode(rt::Timer::ModeSingle);
    w->DLLoopTimer().SetMode(rt::Timer::ModeMultiple);
    w->p_ErrorNextTimer[2]->SetMode(rt::Timer::ModeSingle);

    ASSERT_TRUE(w->Close());
    for (int slot : {0, 5, 9})
        EXPECT_EQ(w->MDLThread1(slot).State(), rt::Thread::NotRunning) << slot;
    EXPECT_EQ(w->DLSTimer(4).Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->AutoStartTimer().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->DLLoopTimer().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->p_ErrorNextTimer[2]->Mode(), rt::Timer::ModeOff);
    // The start button is back to its "download" caption, which goes with the cleared run flag
    // below.
    EXPECT_EQ(w->PushButton1().Caption(), "ダウンロード");
    EXPECT_FALSE(w->p_DownloadStartCheck);
}

TEST_F(DownloadWindowMTest, TheFactoryOpensWindowsThatReleaseThemselves) {
    app::AppWindowFactory factory;
    EXPECT_TRUE(factory.Provides(app::WindowFactory::Kind::MultiDownload));
    // The caller gets a plain pointer and owns nothing; the window lives until it is closed and
    // then releases itself.
    app::DownloadWindowPort* port = factory.NewMultiDownloadWindow();
    ASSERT_NE(port, nullptr);
    auto* w = dynamic_cast<DownloadWindowM*>(port);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Opened());
    EXPECT_TRUE(w->p_ReadcheckPref);
    app::WindowRef<app::DownloadWindowPort> ref(port);
    // Taken before the close, because the port may not be used after it. It observes the window
    // without keeping it alive.
    const auto life = port->Life();
    ASSERT_TRUE(port->Close());
    // The reference must turn empty at once when the window closes, while the object itself may go
    // a little later, hence the wait below.
    EXPECT_FALSE(ref);
    EXPECT_TRUE(spinUntil([&] { return life.expired(); }));
}

// -------------------------------------------------------------------- menus

class DownloadWindowMMenuTest : public DownloadWindowMTest {
protected:
    // Returns the names of the enabled items. The update comes first, because the states are
    // worked out on request and would otherwise be those of the call before. The result follows
    // the order of the names in this loop, and the expected lists must be written in that order.
    std::vector<std::string> enabledItems() {
        menus.Bar().UpdateEnabledItems();
        std::vector<std::string> on;
        for (const char* name : {"EditPaste", "menu_URLListExport", "menu_SelDel", "menu_All",
                                 "menu_del", "menu_urlcopy", "EditCopy"})
            if (menus.Bar().Item(name)->Enabled())
                on.push_back(name);
        return on;
    }

    app::AppMenuBar menus;
};

TEST_F(DownloadWindowMMenuTest, EnablingFollowsTheListAndTheFrontWindow) {
    using V = std::vector<std::string>;
    auto w = open();
    w->Show();
    EXPECT_EQ(enabledItems(), V{"EditPaste"}) << "empty list";

    SelListBox& list = w->ListBox1();
    // The fourth cell is the item's index, by which its stored information is found; the two rows
    // need different ones.
    list.AddRow({"http://h/a.zip", "", "待機", "1"});
    list.AddRow({"http://h/b.zip", "", "待機", "2"});
    EXPECT_EQ(enabledItems(), V{"EditPaste"}) << "rows but no focus";

    // Sets the list's own focus mark by hand, so the test does not depend on the desktop giving
    // the window the real focus.
    list.ForcusCheck = true;
    EXPECT_EQ(enabledItems(), (V{"EditPaste", "menu_URLListExport", "menu_All", "menu_del"}))
        << "rows and focus";

    list.SetSelected(1, true);
    EXPECT_EQ(enabledItems(), (V{"EditPaste", "menu_URLListExport", "menu_SelDel", "menu_All",
                                 "menu_del", "menu_urlcopy", "EditCopy"}))
        << "a selected row";

    // A drop palette (a floating window) in front takes no menu commands:
    // the window behind it keeps them. Another document window in front
    // takes them.
    rt::Window palette(100, 100, rt::Window::FrameGlobalFloating);
    palette.Show();
    // Without the palette really in front, the next check would pass for the wrong reason.
    ASSERT_EQ(rt::WindowAt(0), &palette);
    // Seven is every name that enabledItems asks about, the same set as with the selected row and
    // no palette.
    EXPECT_EQ(enabledItems().size(), 7u) << "palette in front";
    rt::Window other;
    other.Show();
    // Even pasting, which an empty list allows, goes off when a normal window is in front.
    EXPECT_EQ(enabledItems(), V{}) << "another window in front";
    other.Close();
    list.ForcusCheck = false;
}

// The slots are stopped when the window opens and when settings are loaded,
// whatever the run state: the progress rows show empty labels, never their
// design text, and no bar or stop button.
TEST_F(DownloadWindowMTest, TheProgressRowsAreEmptyAtOpenAndAfterASettingsLoad) {
    auto w = open();
    auto rowsEmpty = [&] {
        for (int slot = 0; slot < 10; ++slot) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(w->StaticText1(slot).Text(), "");
            EXPECT_EQ(w->StaticText2(slot).Text(), "");
            EXPECT_FALSE(w->ProgressBar1(slot).Visible());
            EXPECT_FALSE(w->PushButton2(slot).Visible());
        }
    };
    rowsEmpty();
    // Gives the settings load something to clear. Without it the second check would pass even if
    // the load left the rows alone.
    w->StaticText1(3).SetText("left over");
    w->MP_PrefSetDefault();
    rowsEmpty();
    EXPECT_EQ(w->StaticText3().Text(), "0/0");
}

// -------------------------------------------------------------- screenshots

// The cookie page fetches at the user's click: a proxy list that cannot be
// read is said in a message box, not left to the error log.
TEST_F(DownloadWindowMTest, TheCookieFetchSaysAnUnreadableProxyListInABox) {
    app_test::IsolatedHome home;
    rt::TestDialogs dialogs;
    const rt::FolderItem settings = home.SettingsFolder();
    // The settings folder may not exist yet in the isolated home. The copy is there because the
    // original is const.
    ASSERT_TRUE(settings.Exists() || rt::FolderItem(settings).CreateAsFolder());
    // A folder under the list's name exists but cannot be read as a file, which gives a read
    // failure that does not depend on the user's permissions.
    ASSERT_TRUE(settings.Child("ProxyList").CreateAsFolder()) << "a list that cannot be read";
    // Logging is switched on and the log emptied, so a missing entry below means that the error
    // was not logged, not that logging was off.
    pref->ErrorLogCheck = 1;
    myglobal::g_ErrorLog.clear();
    auto w = open();
    w->p_ProxyCheck = 1;
    w->p_Proxy = "ランダム";
    w->EditField5().SetText("http://127.0.0.1:9/page");
    // Prepared before the fetch, since the box comes up during that call and has to find its
    // answer.
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w->MP_GetCookie("", "", false);
    ASSERT_FALSE(dialogs.Questions().empty());
    EXPECT_EQ(dialogs.Questions()[0].text, "Error<MP_RandomProxyG>");
    // Searches for the name without its final G, so an entry under either name would be found.
    EXPECT_EQ(myglobal::g_ErrorLog.find("MP_RandomProxy"), std::string::npos)
        << myglobal::g_ErrorLog;
    w->CookieSocket1().MP_Initialize();
}

// The cookie fetch with the window's proxy switched on and leading to none
// (an empty choice, or "ランダム" with no proxy list) ends in its error; it
// never asks the page directly in the proxy's place.
TEST_F(DownloadWindowMTest, TheCookieFetchNeverGoesAroundASwitchedOnProxy) {
    app_test::IsolatedHome home;
    bm::test::ScriptedServer site;
    bm::test::ServerCase ok;
    // A complete page with a cookie: had the fetch gone to it directly, both the connection count
    // and the cookie list would show it.
    ok.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nSet-Cookie: a=1\r\n\r\nhi"};
    site.setDefaultCase(ok);
    auto w = open();
    const struct {
        const char* name;
        std::string choice;
    } rows[] = {{"a random choice without a list", "ランダム"}, {"an empty choice", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        w->p_ProxyCheck = 1;
        w->p_Proxy = row.choice;
        // The wait below also ends on a cookie, so one left from an earlier row would end it too
        // soon.
        w->p_SetCookie.clear();
        w->EditField5().SetText("http://127.0.0.1:" + std::to_string(site.port()) + "/page");
        // The server serves both rows, so the count is compared with its value before this fetch,
        // not with zero.
        const int reached = site.connectionCount();
        w->MP_GetCookie("", "", false);
        // The fetch's end, either way: its error hides the busy sign, a page
        // gives its cookie.
        ASSERT_TRUE(bm::test::spinUntil(
            [&] { return !w->ChasingArrows1().Visible() || !w->p_SetCookie.empty(); }, 20000));
        EXPECT_EQ(site.connectionCount(), reached) << "went to the page directly";
        EXPECT_TRUE(w->p_SetCookie.empty());
        w->CookieSocket1().MP_Initialize();
    }
}

TEST_F(DownloadWindowMTest, ThreePagesAtCreation) {
    // The settings' proxy choice is "ランダム" (row 0 of the window's popup),
    // whose field is not for typing.
    pref->ProxyListNo = -1;
    auto w = open();
    w->Show();
    EXPECT_EQ(w->Width(), 680);
    EXPECT_EQ(w->Height(), 271);
    EXPECT_EQ(w->Title(), "RevevUzovavuduz");
    EXPECT_EQ(w->StaticText3().Text(), "0/0");
    EXPECT_EQ(w->PopupMenu14().ListIndex(), -1);
    EXPECT_EQ(w->PushButton6().Top(), 11);
    EXPECT_TRUE(w->DisclosureTriangle1().Value());
    rt::SaveScreenshot(*w, "multi_DownloadWindowM_list");
    w->ShowPage(multi::ProgressPage);
    // Stopped slots hide their bars and buttons, so they are shown by hand for the picture, with
    // values from 0 to 90 to make the rows differ.
    for (int slot = 0; slot < 10; ++slot) {
        w->ProgressBar1(slot).SetVisible(true);
        w->ProgressBar1(slot).SetValue(10 * slot);
        w->PushButton2(slot).SetVisible(true);
        w->StaticText2(slot).SetText("1,234 KB / 5,678 KB  120 KB/s 残：12秒");
    }
    w->p_MaxDownload = 9;
    // The height is worked out when a page is shown, so the page must be shown again after the
    // change to make room for all ten rows.
    w->ShowPage(multi::ProgressPage);
    rt::SaveScreenshot(*w, "multi_DownloadWindowM_progress");
    w->ShowPage(multi::SettingsPage);
    EXPECT_TRUE(w->CheckBox1().Value());
    EXPECT_FALSE(w->allEditfield8().Enabled());
    EXPECT_EQ(w->allEditfield5().LimitText(), 9);
    EXPECT_EQ(w->allEditfield6().LimitText(), 3);
    rt::SaveScreenshot(*w, "multi_DownloadWindowM_settings");
}

} // namespace
