// Every window and page of the program, opened as a new user opens them (a
// fresh settings folder, the program's own windows through the application),
// checked at its design size and at its minimum size for what a person would
// see: controls inside the window, no unintended overlap, every caption whole
// at our font, every picture button with its picture. ctest runs this file
// in Japanese (LANG=ja_JP.UTF-8). With BM_SCREENSHOT_DIR set, each checked
// state is also saved as a picture to look at.

#include "support/ui/LayoutCheck.h"
#include "app/App.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/StartupWindow.h"
#include "base/myglobal.h"
#include "common/ui/LogWindow.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/QuickWindow.h"
#include "extract/ui/URLwindow.h"
#include "forms/ui/FormWindow.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/DropWindow.h"
#include "intake/ui/QBLKwindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "multi/ui/TimerWindow.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/ToolButton.h"
#include "scripts/ScriptFolder.h"
#include "scripts/ui/ScriptWindow.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/Spin.h"
#include "support/ui/FirstRunApp.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using bm::test::CheckAtDesignAndMinimumSize;
using bm::test::LayoutRules;
using bm::test::spinUntil;

// The application with its real windows, on a first run in a home of its own.
class LayoutCheckTest : public bm::test::FirstRunApp<::testing::Test> {
protected:
    // Checks a window in each of its states; `states` puts it in the state
    // named (a page, a tab), in order.
    void check(rt::Window& w, const std::string& name, const LayoutRules& rules = {},
               const std::vector<std::pair<std::string, std::function<void()>>>& states = {}) {
        // A failed assertion in here ends only this check; the calling test goes on to its next
        // line.
        ASSERT_TRUE(spinUntil([&] { return w.Visible(); })) << name;
        // The shot name labels both the check and its failure. ADD_FAILURE does not stop the run,
        // so one bad state does not hide the problems of the states after it.
        auto report = [&](const std::string& shot) {
            const std::vector<std::string> problems = CheckAtDesignAndMinimumSize(w, shot, rules);
            if (!problems.empty())
                ADD_FAILURE() << shot << bm::test::ProblemLines(problems);
        };
        // Without states the window is checked once, as the caller left it, under the plain name.
        // With states only the suffixed names are used: "layout_multi" and "list" give
        // "layout_multi_list".
        if (states.empty())
            report(name);
        // Each state starts from what the one before it left behind, including any size the check
        // gave the window, so the order of the list matters.
        for (const auto& [state, enter] : states) {
            enter();
            report(name + "_" + state);
        }
    }
};

TEST_F(LayoutCheckTest, FirstRunExtractorShowsEveryToolbarPicture) {
    // The preferences are read through this global from here on, so a null one has to end the test
    // first.
    ASSERT_NE(myglobal::Pref, nullptr);
    EXPECT_EQ(myglobal::Pref->ToolbarText, 0) << "a first run shows no captions";
    factory.ExtractorWindow()->Show();
    MainWindow* w = MainWindow::IfOpen();
    ASSERT_NE(w, nullptr);
    int items = 0;
    // findChildren searches all levels below the window. Qt's own extension button, which holds
    // the items that do not fit, is not one of the program's items and is left out of the count,
    // as are hidden buttons.
    for (QToolBar* bar : w->qtWindow()->findChildren<QToolBar*>())
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->objectName() != QLatin1String("qt_toolbar_ext_button") && b->isVisible()) {
                ++items;
                // The tool tip names the button in the failure message, since without captions
                // there is no other text to tell the items apart.
                EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
            }
    EXPECT_EQ(items, 10) << "ten items besides the separators";
    // The page buttons are clicked for both pages, so the result does not depend on which page a
    // first run opens with.
    check(*w, "layout_extractor_firstrun", {},
          {{"list",
            [&] {
                bm::test::ClickButton(*w, "BevelButton1");
            }},
           {"text", [&] {
                bm::test::ClickButton(*w, "BevelButton2");
            }}});
}

TEST_F(LayoutCheckTest, ExtractorWithCaptionsAndItsDrawer) {
    // Set before the extractor opens, and followed below by MP_ToolButtonSet, so that the toolbar
    // is set up with this value before anything is measured.
    myglobal::Pref->ToolbarText = 1;
    factory.ExtractorWindow()->Show();
    MainWindow* w = MainWindow::IfOpen();
    ASSERT_NE(w, nullptr);
    w->MP_ToolButtonSet();
    check(*w, "layout_extractor_captions");
    bm::test::ClickButton(*w, "BevelButton12");
    // Read straight after the click: the drawer has to exist by the time ClickButton returns, as
    // nothing here waits for it.
    QuickWindow* q = w->p_QuickWindow;
    ASSERT_NE(q, nullptr);
    // Tab values count from zero while the state names count from one, so "tab1" is value 0 and
    // "tab3" is value 2.
    check(*q, "layout_quick_drawer", {},
          {{"tab1",
            [&] {
                q->TabPanel1().SetValue(0);
            }},
           {"tab2",
            [&] {
                q->TabPanel1().SetValue(1);
            }},
           {"tab3", [&] {
                q->TabPanel1().SetValue(2);
            }}});
}

TEST_F(LayoutCheckTest, MultiDownloadWindowPages) {
    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    // The first list of the rules holds pairs of controls that may overlap, here none; the second
    // holds controls that may reach past the window's edge.
    w->Show();
    // The rule under the top bar is wider than the window at any size.
    const LayoutRules rules{{}, {"Separator5"}};
    check(*w, "layout_multi", rules,
          {{"list",
            [&] {
                bm::test::ClickButton(*w, "BevelButton1");
            }},
           {"progress",
            [&] {
                bm::test::ClickButton(*w, "BevelButton2");
            }},
           {"settings", [&] {
                bm::test::ClickButton(*w, "BevelButton5");
            }}});
}

// The progress page's height follows the number of parallel downloads:
// from one slot to ten it shows whole rows, none cut at its lower edge.
TEST_F(LayoutCheckTest, MultiProgressPageAtEachSlotCount) {
    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    std::vector<std::pair<std::string, std::function<void()>>> states;
    // p_MaxDownload is one less than the number of slots: 0 stands for one slot and 9 for ten. The
    // state name carries the real number, so the value 3 is reported as "layout_multi_slots_4".
    for (int maxDownload : {0, 3, 4, 6, 8, 9})
        states.push_back({std::to_string(maxDownload + 1), [w, maxDownload] {
                              // The count has to be set before the click that brings up the
                              // progress page. The click is repeated for each count, even though
                              // the page is already showing from the second state on. The lambda
                              // copies the loop's value, since it runs only later, inside check.
                              w->p_MaxDownload = maxDownload;
                              bm::test::ClickButton(*w, "BevelButton2");
                          }});
    check(*w, "layout_multi_slots", {{}, {"Separator5"}}, states);
}

TEST_F(LayoutCheckTest, MultiDownloadTimerDrawer) {
    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    bm::test::ClickButton(*w, "BevelButton8");
    // The drawer is looked up in the program's list of open windows. A closed window can still
    // stand in that list until it is destroyed, hence the IsClosed test.
    TimerWindow* drawer = nullptr;
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (auto* t = dynamic_cast<TimerWindow*>(rt::WindowAt(i)); t && !t->IsClosed())
            drawer = t;
    ASSERT_NE(drawer, nullptr);
    // The timer button stays pressed, with its pressed clock, while its
    // drawer is open.
    rt::Control* timer = bm::test::ControlNamed(*w, "BevelButton8");
    ASSERT_NE(timer, nullptr);
    // The pressed look has two parts, the button's checked state and the name of the picture it
    // draws; both are compared, as one could change without the other.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(timer->widget())->isChecked());
    EXPECT_EQ(timer->widget()->property("bmPicture").toString().toStdString(), "clockb");
    check(*drawer, "layout_multi_timer");
    // The download window is measured once more while the drawer is open, so that the pressed
    // timer button is part of what is checked.
    check(*w, "layout_multi_timer_on", {{}, {"Separator5"}});
}

TEST_F(LayoutCheckTest, ItemSettingsSheetTabs) {
    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    // The sheet shows the settings of a selected row, so an item is added and row 0 selected
    // before MP_SelectItemInfo is called.
    w->MP_AddDownloadItem("http://example.com/files/archive.zip", "", "", "");
    w->ListBox1().SetSelected(0, true);
    w->MP_SelectItemInfo();
    // The download window's p_ItemInfoWindow holds the sheet; the pointer taken here is only
    // borrowed and is good while that member keeps it.
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);
    check(*sheet, "layout_item_sheet", {},
          {{"tab1",
            [&] {
                sheet->TabPanel1().SetValue(0);
            }},
           {"tab2",
            [&] {
                sheet->TabPanel1().SetValue(1);
            }},
           {"tab3", [&] {
                sheet->TabPanel1().SetValue(2);
            }}});
}

TEST_F(LayoutCheckTest, SingleDownloadWindow) {
    auto* w = dynamic_cast<DownloadWindow*>(factory.NewSingleDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    // No states are given, so the window is checked once, with no item added to it.
    check(*w, "layout_single");
}

TEST_F(LayoutCheckTest, ScrapPadPages) {
    auto* w = dynamic_cast<ScrapWindow*>(factory.NewScrapWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    // The page buttons lie two pixels into each other, their borders one.
    const LayoutRules rules{{{"BevelButton1", "BevelButton2"}, {"BevelButton2", "BevelButton4"}},
                            {}};
    check(*w, "layout_scrap", rules,
          {{"list",
            [&] {
                // The list page is brought up first and then filled. The text holds three links
                // separated by carriage returns, so the list is measured with rows in it and not
                // empty.
                w->MP_KirikaeURLlist();
                w->MP_ReadDownloadList("http://example.com/images/0001.jpg\r"
                                       "http://example.com/images/0002.jpg\r"
                                       "ftp://files.example.net/a.zip");
            }},
           {"editor",
            [&] {
                w->MP_KirikaeEditor();
            }},
           {"generator", [&] {
                w->MP_KirikaeGenerator();
            }}});
}

TEST_F(LayoutCheckTest, WebImportDialog) {
    // The dialog is opened through the menu command, as a user would; IfOpen then shows whether
    // the command really opened it.
    app->HandleMenu("menu_webtorikomi");
    URLwindow* w = URLwindow::IfOpen();
    ASSERT_NE(w, nullptr);
    // Both positions of the triangle are set outright, so neither check depends on how the dialog
    // opens. The folded one comes first and the unfolded one second.
    check(*w, "layout_web_import", {},
          {{"closed",
            [&] {
                w->DisclosureTriangle1().SetValue(false);
            }},
           {"options", [&] {
                w->DisclosureTriangle1().SetValue(true);
            }}});
}

TEST_F(LayoutCheckTest, PreferencesWindowTabs) {
    app->HandleMenu("menu_pref");
    Kankyou* w = Kankyou::Existing();
    ASSERT_NE(w, nullptr);
    // The panel belongs to the preferences window, which stays open through check, so the lambdas
    // below may hold a reference to it.
    auto& tabs = w->Get<rt::TabPanel>("TabPanel1");
    std::vector<std::pair<std::string, std::function<void()>>> states;
    // The number of pages is asked of the panel, so a page added later is checked too. The index
    // is copied into each lambda because the loop is over before the first one runs.
    for (int i = 0; i < tabs.PanelCount(); ++i)
        states.push_back({"tab" + std::to_string(i + 1), [&tabs, i] {
                              tabs.SetValue(i);
                          }});
    check(*w, "layout_preferences", {}, states);
}

TEST_F(LayoutCheckTest, HeaderEditor) {
    app->HandleMenu("menu_pref");
    ASSERT_NE(Kankyou::Existing(), nullptr);
    // The header editor is reached through a button of the preferences window, so that window has
    // to be open before the button can be pushed.
    Kankyou::Existing()->Get<rt::PushButton>("PushButton11").Push();
    ASSERT_NE(forms::ui::HeaderWindow::Existing(), nullptr);
    check(*forms::ui::HeaderWindow::Existing(), "layout_header_editor");
}

// A URL translation script declaring an option of every kind, so that the
// script window builds its whole option panel.
const char* const kOptionScript =
    "'pictures;画像の取得;v1\n"
    "'画像ページのURLを画像のURLに変換します\n"
    "'//'S0:0,4:60,20:サイズ;P0:64,2:120,20:小,中,大::画像の大きさ;"
    "C0:0,30:220,20:ファイル名を保つ;C1:0,52:220,20:,サムネイルを飛ばす;"
    "T0:64,78:150,22:images::フォルダ名;\n"
    "var x = 1;\n";

TEST_F(LayoutCheckTest, ScriptWindowWithItsOptionPanel) {
    // The scripts of this home, not those beside the test program.
    const std::string scripts = home.root + "/Script";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scripts + "/URLTranslation")));
    QFile script(QString::fromStdString(scripts + "/URLTranslation/pictures.usc"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kOptionScript);
    // Closing writes out what is still buffered; the script window must find the whole file when
    // it reads the folder.
    script.close();
    auto& services = ScriptWindow::Defaults();
    // Defaults returns one set of services shared by the whole program, so its folder function is
    // kept here and put back once the script window has been opened.
    const auto folder = services.ScriptFolder;
    // The path is captured by value, so the function does not depend on the local string.
    services.ScriptFolder = [scripts] {
        return rt::FolderItem(scripts);
    };
    // Set before the download window is made, so that the window meets the value from the start.
    myglobal::Pref->URLTranslation = 1;

    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    // A click on the triangle, which opens laid out as open.
    w->DisclosureTriangle1().SetValue(!w->DisclosureTriangle1().Value());
    auto* scriptWindow = dynamic_cast<ScriptWindow*>(w->p_ScriptWindow.get());
    // Put back before the assertions on the script window, so that a failure in one of them cannot
    // leave this test's folder in use for later tests.
    services.ScriptFolder = folder;
    ASSERT_NE(scriptWindow, nullptr);
    // One row answers to the single script written above. A different number would mean that
    // another folder was read or that the script was not listed.
    ASSERT_EQ(scriptWindow->ListBox1().ListCount(), 1);
    // The first state does nothing on purpose: it measures the window before a script is picked,
    // while the option panel is still unbuilt.
    check(*scriptWindow, "layout_script_window", {},
          {{"empty",
            [] {
            }},
           {"options", [&] {
                // A click in row 0, column 0 picks the script and has its options built. The
                // assertion after it proves that the panel is there; if it fails it leaves only
                // this lambda, and the state is still measured.
                scriptWindow->ListBox1().CellClick(0, 0, 5, 5);
                ASSERT_TRUE(scriptWindow->PopupMenuOption(0).Visible());
            }}});
}

TEST_F(LayoutCheckTest, FormSender) {
    auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
    ASSERT_NE(w, nullptr);
    w->Show();
    // The form has a field of several kinds, with Japanese texts among the values, so the sender's
    // list and its editing controls are measured with mixed content.
    w->MP_OpenFormWindow("http://example.com/login.html",
                         "<form action=\"/login\" method=\"post\">"
                         "<input type=\"text\" name=\"user\" value=\"名前\">"
                         "<input type=\"password\" name=\"pass\">"
                         "<input type=\"checkbox\" name=\"keep\" value=\"1\" checked>"
                         "<select name=\"lang\"><option value=\"ja\">日本語<option "
                         "value=\"en\">English</select>"
                         "<input type=\"submit\" name=\"go\" value=\"ログイン\"></form>");
    forms::ui::FormWindow* form = nullptr;
    // MP_OpenFormWindow's result is not used here, so the form window is found by its type among
    // the open windows; with several, the last one found would be taken.
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (auto* f = dynamic_cast<forms::ui::FormWindow*>(rt::WindowAt(i)))
            form = f;
    ASSERT_NE(form, nullptr);
    ASSERT_GT(form->ListBox1().ListCount(), 0);
    check(*form, "layout_form_sender", {},
          {{"text",
            [&] {
                // The index is set directly, with no pointer click, and row 0 exists because the
                // list was asserted not to be empty.
                form->ListBox1().SetListIndex(0);
            }},
           {"select", [&] {
                // The row is found by the kind in its first column and not by a fixed number, so
                // the order of the form's fields may change without breaking this state.
                for (int r = 0; r < form->ListBox1().ListCount(); ++r)
                    if (form->ListBox1().Cell(r, 0) == "select")
                        form->ListBox1().SetListIndex(r);
            }}});
}

// Windows and drawers opened from a window near the screen's edge, or at
// saved bounds past it, open wholly on the screen.
struct NearTheEdgeCase {
    // Becomes the last part of the test's name and of its screenshot, so it has to be unique in
    // the table and made of letters and digits.
    const char* name;
    // Opens the window near the edge of `screen` and returns it.
    rt::Window* (*open)(app::AppWindowFactory& factory, App& app, const QRect& screen);
};

// The entries are lambdas without captures, because only those convert to the plain function
// pointer in the struct; the factory, the application and the screen come in as arguments instead.
const NearTheEdgeCase kNearTheEdge[] = {
    {"TimerDrawerOfAMultiWindowAtTheRightEdge",
     [](app::AppWindowFactory& factory, App&, const QRect& screen) -> rt::Window* {
         auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
         // QRect::right() is the last column inside the screen. With a right of 1279 and a width
         // of 500 the window starts at 759 and ends at 1258, which leaves 21 columns, too few for
         // a drawer on that side.
         w->SetLeft(screen.right() - w->Width() - 20);
         w->SetTop(screen.top() + 40);
         w->Show();
         bm::test::ClickButton(*w, "BevelButton8");
         // The first open timer drawer is returned; if the click opened none, the null result
         // below fails the test's assertion.
         for (int i = 0; i < rt::WindowCount(); ++i)
             if (auto* t = dynamic_cast<TimerWindow*>(rt::WindowAt(i)); t && !t->IsClosed())
                 return t;
         return nullptr;
     }},
    {"ItemSheetOfASingleWindowNearTheBottom",
     [](app::AppWindowFactory& factory, App&, const QRect& screen) -> rt::Window* {
         auto* w = dynamic_cast<DownloadWindow*>(factory.NewSingleDownloadWindow());
         w->SetLeft(screen.left() + 40);
         // Leaves about forty rows under the window, so a sheet taller than its parent has little
         // room to grow downwards.
         w->SetTop(screen.bottom() - w->Height() - 40);
         w->Show();
         // The first URL becomes the current item, the second a row.
         w->MP_AddDownloadItem("http://example.com/files/current.zip", "", "", "");
         // Since the first URL is not a row, row 0 selected below is this second one, and the
         // sheet opens for it.
         w->MP_AddDownloadItem("http://example.com/files/archive.zip", "", "", "");
         w->ListBox1().SetSelected(0, true);
         w->MP_SelectItemInfo();
         return w->p_ItemInfoWindow.get();
     }},
    {"LogWindowAtSavedBoundsPastTheBottom",
     [](app::AppWindowFactory&, App& app, const QRect& screen) -> rt::Window* {
         // The bounds are saved before the menu command, because the log window takes them up as
         // it opens.
         myglobal::Pref->LogwindowLeft = screen.left() + 200;
         // With a height of 183 from this top, the window's last row would be bottom - 150 + 182,
         // which is 32 rows past the screen even before its title bar is counted.
         myglobal::Pref->LogwindowTop = screen.bottom() - 150;
         myglobal::Pref->LogwindowWidth = 448;
         myglobal::Pref->LogwindowHeight = 183;
         app.HandleMenu("menu_logwindow");
         return LogWindow::Current();
     }},
    {"QuickDrawerOfTheExtractorAtTheRightEdge",
     [](app::AppWindowFactory& factory, App&, const QRect& screen) -> rt::Window* {
         factory.ExtractorWindow()->Show();
         MainWindow* w = MainWindow::IfOpen();
         // The extractor can be moved only once it exists, so it is shown first. The move still
         // comes before the click, as the drawer's place depends on where its parent stands.
         w->SetLeft(screen.right() - w->Width() - 10);
         bm::test::ClickButton(*w, "BevelButton12");
         return w->p_QuickWindow;
     }},
    {"ScriptWindowAtSavedBoundsPastTheRight",
     [](app::AppWindowFactory& factory, App&, const QRect& screen) -> rt::Window* {
         // Only 101 columns lie between this left edge and the screen's right edge, both counted,
         // while the saved width is the window's full design width.
         myglobal::Pref->ScriptWindowLeft = screen.right() - 100;
         myglobal::Pref->ScriptWindowTop = screen.top() + 50;
         myglobal::Pref->ScriptWindowWidth = ScriptWindow::kWidth;
         myglobal::Pref->ScriptWindowHeight = ScriptWindow::kHeight;
         auto* w = dynamic_cast<DownloadWindowM*>(factory.NewMultiDownloadWindow());
         w->Show();
         // Turning the triangle to the opposite of its present value opens the script window
         // whichever way the triangle starts.
         w->DisclosureTriangle1().SetValue(!w->DisclosureTriangle1().Value());
         return w->p_ScriptWindow.get();
     }},
};

class LayoutNearTheEdge : public LayoutCheckTest,
                          public ::testing::WithParamInterface<NearTheEdgeCase> {};

TEST_P(LayoutNearTheEdge, OpensWhollyOnTheScreen) {
    // The available geometry leaves out panels and docks, so a window behind one of those does not
    // count as wholly on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    rt::Window* w = GetParam().open(factory, *app, screen);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return w->Visible(); }));
    // Moves and resizes still queued are delivered here, so that the frame read next is the one
    // the window ends up with.
    QCoreApplication::sendPostedEvents();
    // The frame takes in the title bar and borders; a window whose contents fit but whose title
    // bar is cut off still fails.
    const QRect frame = w->qtWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << "(" << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
        << ") on a screen of " << screen.width() << "x" << screen.height();
    // The expectation above does not end the test, so the picture is saved for a misplaced window
    // too.
    rt::SaveScreenshot(*w, std::string("layout_near_edge_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Windows, LayoutNearTheEdge, ::testing::ValuesIn(kNearTheEdge),
                         [](const auto& info) { return std::string(info.param.name); });

// The Tab walk over a window whose keys stop coming (it lost the keyboard):
// it ends at the first key that never came, saying so, instead of waiting
// for each of the keys left.
TEST_F(LayoutCheckTest, ATabWalkEndsAtTheFirstKeyThatNeverCame) {
    struct Row {
        const char* name;
        int lostAt; // the first key that never comes, 0 for none
    };
    const Row rows[] = {
        {"every key taken", 0},
        {"the first key lost", 1},
        {"the third key lost", 3},
    };
    auto* chat = dynamic_cast<rt::Window*>(factory.ChatLinkWindow());
    ASSERT_NE(chat, nullptr);
    chat->Show();
    ASSERT_TRUE(spinUntil([&] { return factory.ChatLinkWindow()->Connectioncheck(); }));
    // The window manager may grant the activation late or pass over a request, so it is asked
    // again at each turn until the window is active.
    ASSERT_TRUE(spinUntil([&] {
        chat->qtWindow()->activateWindow();
        return chat->qtWindow()->isActiveWindow();
    }));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row has to start with no focus; otherwise it would begin at the stop where the walk
        // of the row before it ended.
        if (QWidget* f = QApplication::focusWidget())
            f->clearFocus();
        int keys = 0;
        // A Tab key as the window takes it: the focus on to the next stop.
        auto tab = [&]() -> std::optional<std::string> {
            // Counted before the loss is decided, so a key that never comes is counted as well.
            // With lostAt at 3, two keys move the focus, the third returns "lost" and keys stands
            // at 3.
            ++keys;
            // Every key from the lost one on is lost too, as with a keyboard that has gone away,
            // so a walk that kept trying would only raise the count.
            if (r.lostAt > 0 && keys >= r.lostAt)
                return "lost";
            QWidget* from = QApplication::focusWidget();
            // With nothing focused the search starts from the window itself, which leads on to the
            // first stop in its chain.
            QWidget* w = from ? from : chat->qtWindow();
            do
                w = w->nextInFocusChain();
            // The chain also runs through labels, hidden widgets and disabled ones, so it is
            // followed until a widget takes Tab or the search is back where it began. Without a
            // starting focus only a real stop ends the loop, so the window needs at least one.
            while (w != from && !((w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
                                  w->isEnabled() && w->window() == chat->qtWindow()));
            w->setFocus(Qt::TabFocusReason);
            // An empty result means that the key was taken; a text gives the reason why it was
            // not.
            return std::nullopt;
        };
        std::vector<std::string> stops;
        const std::vector<std::string> problems = bm::test::TabStopProblems(*chat, tab, &stops);
        // The words in brackets are the reason returned by the lambda above, set into the walk's
        // own message; a change to either wording has to be made here too.
        const bool missed = std::any_of(problems.begin(), problems.end(), [](const auto& l) {
            return l.find("never reached the window (lost)") != std::string::npos;
        });
        if (r.lostAt == 0) {
            EXPECT_FALSE(missed) << bm::test::ProblemLines(problems);
            EXPECT_GT(stops.size(), 1u);
            // A full walk needs one key for each stop and one more to return to the first: four
            // stops take five keys.
            EXPECT_EQ(keys, static_cast<int>(stops.size()) + 1) << "the walk came back";
        } else {
            EXPECT_TRUE(missed) << bm::test::ProblemLines(problems);
            // An exact count proves that the walk gave up at the lost key; a single further try
            // would make it one higher.
            EXPECT_EQ(keys, r.lostAt) << "keys given after the first that never came";
        }
    }
}

TEST_F(LayoutCheckTest, SmallWindows) {
    // Made directly and not through the factory, and a local object, so it stays alive until the
    // end of the test.
    app::StartupWindow startup;
    startup.Show();
    check(startup, "layout_startup");
    auto* chat = dynamic_cast<rt::Window*>(factory.ChatLinkWindow());
    ASSERT_NE(chat, nullptr);
    chat->Show();
    // The link stands, with the test's own peer: nothing it hears later can
    // open a message while the other windows are checked.
    EXPECT_TRUE(spinUntil([&] { return factory.ChatLinkWindow()->Connectioncheck(); }))
        << "the chat link never stood";
    check(*chat, "layout_chat_link");
    // Nothing here shows the About window: the first run has already opened it, and check fails if
    // it is not visible.
    ASSERT_NE(factory.About(), nullptr);
    check(*factory.About(), "layout_about");
    // The drop palette and the log are opened through their menu commands, and each is asserted to
    // exist before it is passed to check by reference.
    app->HandleMenu("menu_DropWindow");
    ASSERT_NE(DropWindow::IfOpen(), nullptr);
    check(*DropWindow::IfOpen(), "layout_drop_palette");
    app->HandleMenu("menu_logwindow");
    ASSERT_NE(LogWindow::Current(), nullptr);
    // The tabs and the list reach past the window's edges, so that their
    // own borders do not show.
    check(*LogWindow::Current(), "layout_log", {{}, {"PagePanel1", "Listbox1"}});
}

} // namespace
