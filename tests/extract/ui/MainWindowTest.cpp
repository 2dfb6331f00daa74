// The URL extractor window offscreen: its open state, the list commands and
// texts, the menu items it enables, the toolbar, the saved list and its
// confirmation, registration into a download window, and web extractions
// that run through the crawler to a filled list.
#include "extract/ui/MainWindow.h"
#include "extract/ui/waitwindow.h"

#include "app/ui/AppMenuBar.h"
#include "app/ui/ExtractorWindowAdapter.h"
#include "base/myglobal.h"
#include "extract/ExtractRun.h"
#include "extract/ExtractionStart.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "extract/Renban.h"
#include "extract/URLListFile.h"
#include "extract/ui/ExtractorWindowTest.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/PrefsServices.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/ToolButton.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using bm::test::spinUntil;
using extract_test::page;
using extract_test::silentPage;

// Joins a URL to its origin in the list file, and an origin to its cookie text in the link
// dictionary.
const std::string SEP(URLALL::kOriginSeparator);

// Gives each test a fresh link store, fixed preferences and a list file of its own, and notes in
// opened each URL the window asks to show. The window, the store and the globals outlive a single
// test, so SetUp puts them into a known state and TearDown closes the windows and replaces the
// hooks that point back into the fixture.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        listFile_ = rt::FolderItem(dir_.path().toStdString()).Child("URLlist.txt");
        MainWindow::ListFileLocation = [this] {
            return listFile_;
        };
        MainWindow::ShowURL = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // With saving on, opening reads listFile_ and closing writes it. Tests that open the
        // window several times switch it off, so that rows do not come back from the previous
        // round.
        pref->URLListSave = 1;
        pref->Tuika = 0;
        pref->Chofuku = 1;
        pref->ExRetry = 0;
        pref->ExTimeOut = 30;
        pref->LinkChosa = 1;
        pref->RefererSet = 1;
        pref->RefererCheck = 1;
        pref->ErrorLogCheck = 1;
        myglobal::g_ErrorLog.clear();
        myglobal::g_stop = myglobal::g_webget = false;
        // One empty slot rather than an empty vector: a registration fills it, which is why tests
        // find a size of 1 and then check that the entry is not null.
        myglobal::g_DownloaderM = {nullptr};
        myglobal::g_DownloaderS = {nullptr};
        myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
        URLALL::Links().Initialize();
    }
    void TearDown() override {
        // Closing comes first because it can save the list through ListFileLocation. Only then can
        // the hooks go, since they capture the fixture, which is destroyed after TearDown.
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        spinUntil([] { return false; }, 30);
        MainWindow::ListFileLocation = nullptr;
        MainWindow::ShowURL = [](const std::string&) {
            return false;
        };
        MainWindow::BrowserQuery = [](int, bool) {
            return std::string();
        };
        myglobal::g_stop = myglobal::g_webget = false;
    }

    // Rows go straight into the list box, past the window's own list-up. The item count is
    // therefore not refreshed, and the rows have no entry in the link dictionary unless a test
    // adds one.
    MainWindow& open(const std::vector<std::string>& rows = {}) {
        MainWindow& w = MainWindow::Instance();
        for (const std::string& r : rows)
            w.ListBox1().AddRow(r);
        return w;
    }

    std::string fileText() const { return extract_test::fileText(listFile_); }

    QTemporaryDir dir_;
    rt::FolderItem listFile_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::vector<std::string> opened;
};

TEST_F(MainWindowTest, OpensOnTheListPage) {
    MainWindow& w = open();
    EXPECT_TRUE(myglobal::g_MainWindowCheck);
    EXPECT_EQ(w.Title(), "URL Extractor");
    EXPECT_EQ(w.PagePanel1().Value(), 0);
    EXPECT_TRUE(w.BevelButton1().Value());
    EXPECT_EQ(w.ListBox1().Heading(0), "URLソート");
    EXPECT_EQ(w.p_Search.kensakubyte, 100);
    EXPECT_EQ(w.EditField3().Text(), "100");
    EXPECT_FALSE(w.EditField2().Enabled());
    EXPECT_FALSE(w.BevelButton8().Enabled());
    EXPECT_FALSE(w.BevelButton4().Enabled());
    EXPECT_GT(w.p_Label, 0);
    EXPECT_EQ(w.StaticText2().Text(), "項目数：0");
    EXPECT_EQ(&MainWindow::Instance(), &w) << "one window at a time";
    // Closing clears the open flag and stores the window's width in the preferences.
    w.Close();
    EXPECT_FALSE(myglobal::g_MainWindowCheck);
    EXPECT_EQ(pref->MainWindowWidth, w.Width());
}

TEST_F(MainWindowTest, SavedListComesBackWithItsOrigins) {
    // Four lines make four rows: the blank line and the repeated URL are both kept. Only the first
    // has an origin, which goes into the dictionary under its URL.
    std::ofstream(listFile_.Path(), std::ios::binary)
        << "http://h/a.jpg" + SEP + "http://h/page\nhttp://h/b\n\nhttp://h/b\n";
    MainWindow& w = open();
    ASSERT_EQ(w.ListCount(), 4);
    EXPECT_EQ(w.StaticText2().Text(), "項目数：4");
    EXPECT_EQ(URLALL::Links().g_zenlink.Value("http://h/a.jpg"), "http://h/page");
    // Closing writes it again; a cookie text never reaches the file.
    URLALL::Links().g_zenlink["http://h/a.jpg"] = "http://h/page" + SEP + "sid=1; ";
    // Each row is written as URL, separator, origin and newline. A row without an origin ends
    // right after its separator, so the blank row is saved as a separator alone; from the first
    // row's entry only the part before its second separator is written.
    w.Close();
    EXPECT_EQ(fileText(), "http://h/a.jpg" + SEP + "http://h/page\nhttp://h/b" + SEP + "\n" + SEP +
                              "\nhttp://h/b" + SEP + "\n");
}

TEST_F(MainWindowTest, ListSavingOffLeavesTheFileAlone) {
    std::ofstream(listFile_.Path(), std::ios::binary) << "http://h/kept\n";
    pref->URLListSave = 0;
    // The count stays at 0 because the saved row was not read, and the row added here bypasses the
    // label. An unchanged file after closing shows that nothing was written either.
    MainWindow& w = open({"http://h/new"});
    EXPECT_EQ(w.StaticText2().Text(), "項目数：0");
    w.Close();
    EXPECT_EQ(fileText(), "http://h/kept\n");
}

TEST_F(MainWindowTest, ContextMenuRowsFollowTheList) {
    MainWindow& w = open();
    // An empty list offers no rows at all. The row for deleting the selection appears only while
    // something is selected, in front of the others.
    EXPECT_TRUE(w.ContextMenuRows().empty());
    w.ListBox1().AddRow("http://h/1");
    w.ListBox1().AddRow("http://h/2");
    EXPECT_EQ(w.ContextMenuRows(), (std::vector<std::string>{"全て削除", "-", "全てを選択"}));
    w.ListBox1().SetSelected(1, true);
    EXPECT_EQ(w.ContextMenuRows(),
              (std::vector<std::string>{"選択項目削除", "全て削除", "-", "全てを選択"}));
}

TEST_F(MainWindowTest, SelectionChangesCaptionsAndCount) {
    MainWindow& w = open({"http://h/1", "http://h/2", "http://h/3"});
    w.ListBox1().SetSelected(1, true);
    EXPECT_EQ(w.BevelButton7().Caption(), "項目削除");
    EXPECT_EQ(w.BevelButton6().Caption(), "語句サーチ");
    EXPECT_TRUE(w.BevelButton4().Enabled());
    EXPECT_EQ(w.StaticText2().Text(), "項目数：3");
    // Taking the selection away restores both captions, so they follow the current selection and
    // not the last click.
    w.ListBox1().SetSelected(1, false);
    EXPECT_EQ(w.BevelButton7().Caption(), "削除");
    EXPECT_EQ(w.BevelButton6().Caption(), "URLサーチ");
    // During a run only the count and the save button follow.
    myglobal::g_stop = true;
    w.ListBox1().SetSelected(0, true);
    EXPECT_EQ(w.BevelButton7().Caption(), "削除");
    // Cleared here because TearDown closes the windows before it resets the flag.
    myglobal::g_stop = false;
}

TEST_F(MainWindowTest, DeletePaths) {
    // One way of deleting and the state it must leave. dictionaryKept also stands for the
    // registration queue: both survive or both are emptied.
    struct Row {
        const char* name;
        std::vector<int> selected;
        std::function<void(MainWindow&)> act;
        int rowsLeft;
        const char* label;
        const char* title;
        bool dictionaryKept;
    };
    // Deleting by selection leaves title, dictionary and queue alone, even when every row was
    // selected. The delete button without a selection starts over: it empties all three and
    // restores the window title. The context menu empties the list and changes the title, but
    // keeps dictionary and queue.
    const std::vector<Row> rows = {
        {"selected rows",
         {0, 2},
         [](MainWindow& w) { w.MP_SelDelete(); },
         1,
         "項目数：1",
         "dropped.txt",
         true},
        {"every row selected",
         {0, 1, 2},
         [](MainWindow& w) { w.MP_SelDelete(); },
         0,
         "項目数：0",
         "dropped.txt",
         true},
        {"削除 without a selection",
         {},
         [](MainWindow& w) { w.BevelButton7_Action(); },
         0,
         "項目数：0",
         "URL Extractor",
         false},
        {"削除 of selected rows",
         {1},
         [](MainWindow& w) { w.BevelButton7_Action(); },
         2,
         "項目数：2",
         "dropped.txt",
         true},
        {"context menu 全て削除",
         {1},
         [](MainWindow& w) { w.ContextualMenu1_Action("全て削除"); },
         0,
         "項目数：0",
         "UR抽出",
         true},
    };
    pref->URLListSave = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MainWindow& w = open({"http://h/1", "http://h/2", "http://h/3"});
        w.SetTitle("dropped.txt");
        URLALL::Links().g_zenlink["http://h/1"] = "http://h/page";
        // A marker in the registration queue: if it is still there after the deletion, the queue
        // was not emptied.
        w.p_TourokuURLList = {"pending"};
        // Read before the wait below, so that a stamp taken by the deletion can differ from it.
        const double label = w.p_Label;
        for (int r : row.selected)
            w.ListBox1().SetSelected(r, true);
        // The stamp counts sixtieths of a second.
        spinUntil([] { return false; }, 40);
        row.act(w);
        EXPECT_EQ(w.ListCount(), row.rowsLeft);
        EXPECT_EQ(w.StaticText2().Text(), row.label);
        EXPECT_EQ(w.Title(), std::string(row.title));
        EXPECT_EQ(URLALL::Links().g_zenlink.HasKey("http://h/1"), row.dictionaryKept);
        EXPECT_EQ(w.p_TourokuURLList.empty(), !row.dictionaryKept);
        // Two rows get past this condition: the button without a selection and the context menu.
        // The case with all three rows selected also ends at 0 but is left out, since it deletes
        // by selection.
        if (row.rowsLeft == 0 && row.selected.size() != 3) {
            EXPECT_NE(w.p_Label, label) << "a whole list deleted is a new list";
        }
        // Instance hands back the open window, so without closing it here the next case would add
        // its three rows to the ones left over.
        w.Close();
        spinUntil([] { return false; }, 20);
        URLALL::Links().Initialize();
    }
}

TEST_F(MainWindowTest, DeletedURLsStayGoneOnlyAfterConfirm) {
    pref->URLListSave = 0;
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "not confirmed");
        MainWindow& w = open();
        for (const char* u : {"http://h/1", "http://h/2", "http://h/3"}) {
            // Each URL goes into both the dictionary and the list, the state a finished extraction
            // leaves behind.
            URLALL::Links().g_zenlink[u] = "http://h/page";
            w.ListBox1().AddRow(u);
        }
        w.ListBox1().SetSelected(1, true);
        w.MP_ListDelete();
        ASSERT_EQ(w.ListCount(), 2);
        if (confirm) {
            dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
            w.MP_URLlistkakutei();
            ASSERT_FALSE(dialogs.Questions().empty());
            EXPECT_EQ(dialogs.Questions().back().text, "URLリストを確定しました");
        }
        // "更新" with an empty text page rebuilds the list from the links.
        w.BevelButton5_Action();
        std::vector<std::string> rows = w.Rows();
        // Sorted because only the set of URLs matters here, not the order in which the dictionary
        // yields them.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, confirm
                            ? (std::vector<std::string>{"http://h/1", "http://h/3"})
                            : (std::vector<std::string>{"http://h/1", "http://h/2", "http://h/3"}));
        EXPECT_EQ(w.StaticText2().Text(), "項目数：" + std::to_string(rows.size()));
        w.Close();
        spinUntil([] { return false; }, 20);
        URLALL::Links().Initialize();
    }
}

TEST_F(MainWindowTest, MenuEnablingTable) {
    struct Row {
        const char* name;
        int rows;
        bool select;
        bool focus;
        std::vector<std::string> enabled;
    };
    // enabled names every item that must be on; those of the six checked below that are missing
    // from it must be off. The last two rows differ only in focus, which shows that selecting all
    // depends on it, while the first shows that focus without rows enables nothing.
    const Row table[] = {
        {"empty list", 0, false, true, {}},
        {"rows", 2, false, false, {"menu_del", "menu_URLListExport"}},
        {"selected",
         2,
         true,
         false,
         {"menu_del", "menu_URLListExport", "menu_urlcopy", "EditCopy", "menu_SelDel"}},
        {"selected with focus",
         2,
         true,
         true,
         {"menu_del", "menu_URLListExport", "menu_urlcopy", "EditCopy", "menu_SelDel", "menu_All"}},
    };
    pref->URLListSave = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        app::AppMenuBar menus;
        MainWindow& w = open();
        for (int i = 0; i < row.rows; ++i)
            w.ListBox1().AddRow("http://h/" + std::to_string(i));
        if (row.select)
            w.ListBox1().SetSelected(0, true);
        // Set by hand, so the result does not depend on whether the offscreen window really
        // receives the keyboard focus.
        w.ListBox1().ForcusCheck = row.focus;
        menus.Bar().UpdateEnabledItems();
        for (const char* name : {"menu_URLListExport", "menu_SelDel", "menu_del", "menu_All",
                                 "menu_urlcopy", "EditCopy"}) {
            const bool expected =
                std::find(row.enabled.begin(), row.enabled.end(), name) != row.enabled.end();
            EXPECT_EQ(menus.Bar().Item(name)->Enabled(), expected) << name;
        }
        w.Close();
        spinUntil([] { return false; }, 20);
    }
}

TEST_F(MainWindowTest, ToolbarCaptionsFollowTheSetting) {
    pref->ToolbarText = 1;
    MainWindow& w = open();
    // Twelve buttons but ten captions below: two have none even with captions switched on, and the
    // loop skips them.
    ASSERT_EQ(w.p_ToolButton.size(), 12u);
    std::vector<std::string> captions;
    for (rt::ToolButton* b : w.p_ToolButton)
        if (!b->Caption().empty())
            captions.push_back(b->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"抽出", "更新", "確定", "削除", "確認", "保存",
                                                  "登録", "設定", "クイック設定", "クイック抽出"}));
    EXPECT_EQ(w.p_ToolButton[0]->Name(), "ToolExtractor");
    EXPECT_EQ(w.p_ToolButton[0]->DropDownRows().size(), 4u);
    // A changed preference does not reach the buttons by itself here; MP_ToolButtonSet applies it
    // to the open window.
    pref->ToolbarText = 0;
    w.MP_ToolButtonSet();
    for (rt::ToolButton* b : w.p_ToolButton)
        EXPECT_EQ(b->Caption(), "") << b->Name();
}

// The preferences' OK reaches an open extractor through the hook the
// application installs: the text area's clickable URLs and the toolbar's
// captions change at once, both ways, without reopening the window.
TEST_F(MainWindowTest, ConfirmedPreferencesReachTheOpenWindowsTextAreaAndToolbar) {
    // Installs the hook that ExtractorRefresh goes through, so it has to exist before the refresh
    // is called.
    app::ExtractorWindowAdapter adapter;
    pref->ClickableURL = 1;
    pref->ToolbarText = 0;
    MainWindow& w = open();
    ASSERT_FALSE(w.EditField1().URL_OFF);
    struct Step {
        const char* name;
        int clickable;
        int captions;
    };
    // The window opens with clickable URLs on and captions off. The first step turns both round
    // and the second turns them back, so each step has to change something to pass.
    const Step steps[] = {{"both switched", 0, 1}, {"and back", 1, 0}};
    for (const Step& s : steps) {
        pref->ClickableURL = s.clickable;
        pref->ToolbarText = s.captions;
        prefs::PrefsServices().ExtractorRefresh();
        EXPECT_EQ(w.EditField1().URL_OFF, s.clickable == 0) << s.name;
        EXPECT_EQ(w.p_ToolButton[0]->Caption(), s.captions == 1 ? "抽出" : "") << s.name;
    }
}

TEST_F(MainWindowTest, CopyAndOpenTakeTheFirstSelectedRow) {
    MainWindow& w = open({"http://h/1", "http://h/2", "http://h/3", "file:///etc/passwd"});
    w.ListBox1().SetSelected(1, true);
    w.ListBox1().SetSelected(2, true);
    w._menu_urlcopy_Action();
    EXPECT_EQ(rt::Clipboard().Text(), "http://h/2");
    w.ListBox1_DoubleClick();
    w.BevelButton8_Action();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://h/2", "http://h/2"}));
}

TEST_F(MainWindowTest, ClickableURLOpensOnAClickOnly) {
    MainWindow& w = open();
    urlEditfield_A& text = w.EditField1();
    // Set directly, because SetUp does not fix the preference that decides it.
    text.URL_OFF = false;
    text.SetText("see http://example.com/page here");
    // A caret moved by the program or by typing opens nothing.
    text.SetSelStart(10);
    EXPECT_TRUE(opened.empty());
    // The URL starts at position 4, after "see ", and is 23 characters long, so position 10 lies
    // inside it. The click opens it, selects the whole of it and enables the open button; the
    // caret move to the same position did none of the opening.
    EXPECT_TRUE(text.ClickAt(10));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/page"}));
    EXPECT_EQ(text.SelText(), "http://example.com/page");
    EXPECT_TRUE(w.BevelButton8().Enabled());
    // With URL_OFF set the same click is not taken as a click on a URL, and ClickAt returns false.
    text.URL_OFF = true;
    EXPECT_FALSE(text.ClickAt(10));
}

TEST_F(MainWindowTest, RegistersIntoAMultiDownloadWindowWithTheReferer) {
    // Registration reaches the download windows through the application.
    app::ExtractorWindowAdapter adapter;
    pref->DLlistAddWindow = 0;
    pref->AutoDL = 0;
    MainWindow& w = open({"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg"});
    // The entry holds the origin page, then the separator, then the cookie text.
    URLALL::Links().g_zenlink["http://h/a.jpg"] = "http://h/page.html" + SEP + "sid=1; ";
    w.ListBox1().SetSelected(0, true);
    w.ListBox1().SetSelected(1, true);
    w.MP_Download();
    ASSERT_EQ(myglobal::g_DownloaderM.size(), 1u);
    DownloadWindowM* m = myglobal::g_DownloaderM[0];
    ASSERT_NE(m, nullptr);
    // The download window carries the list's stamp. A later registration with the same stamp finds
    // it again, which is why the second one below opens no new window.
    EXPECT_EQ(m->p_Label, w.p_Label);
    EXPECT_EQ(m->ListBox1().ListCount(), 2);
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    EXPECT_TRUE(w.p_TourokuURLList2.empty());
    // The same list goes to the same window.
    w.ListBox1().SetSelected(0, false);
    // Registering leaves the rows selected. The first two are deselected so that only the third is
    // sent, giving 2 + 1 = 3 rows in the download window.
    w.ListBox1().SetSelected(1, false);
    w.ListBox1().SetSelected(2, true);
    w.MP_Download();
    EXPECT_EQ(myglobal::g_DownloaderM.size(), 1u);
    EXPECT_EQ(m->ListBox1().ListCount(), 3);
}

TEST_F(MainWindowTest, RegistrationFilterScriptWithAnErrorStillClosesTheSheet) {
    // Registration reaches the download windows through the application.
    app::ExtractorWindowAdapter adapter;
    pref->DLlistAddWindow = 0;
    pref->ScriptDLtourokuCheck = 1;
    pref->ScriptSelDLtouroku = "broken";
    // A script's first line is a quote, its name and a semicolon; the name is what the selected
    // script is looked up by. The stray bracket after the semicolon in the body is a syntax error,
    // so no pass can produce a URL.
    pref->ScriptDLtouroku = {"'broken;\nPrint(Input(\"GetURL\") + \"?x\"; )"};
    pref->ErrorLogCheck = 1;
    myglobal::g_ErrorLog.clear();
    MainWindow& w = open({"http://h/1", "http://h/2"});
    w.MP_Download();
    // The filter works through the event loop after MP_Download has returned, so its result can
    // only be checked once FilterRunning turns false.
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    EXPECT_EQ(w.WaitIfOpen(), nullptr);
    EXPECT_NE(myglobal::g_ErrorLog.find(":   DLAddFiltter ErrorNo:"), std::string::npos);
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    EXPECT_TRUE(w.p_TourokuURLList2.empty());
}

TEST_F(MainWindowTest, RegistrationFilterScriptRewritesTheURLs) {
    // Registration reaches the download windows through the application.
    app::ExtractorWindowAdapter adapter;
    pref->DLlistAddWindow = 0;
    pref->ScriptDLtourokuCheck = 1;
    pref->ScriptSelDLtouroku = "Twice";
    // Found although the preference says "Twice" and the script "twice". Each Print makes a row of
    // its own, so one URL becomes two, and the closing Input adds none.
    pref->ScriptDLtouroku = {"'twice;\nvar u = Input(\"GetURL\"); Print(u + \"#1\"); Print(u + "
                             "\"#2\"); Input(\"geturl\");"};
    MainWindow& w = open({"http://h/1"});
    w.MP_Download();
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    ASSERT_EQ(myglobal::g_DownloaderM.size(), 1u);
    ASSERT_NE(myglobal::g_DownloaderM[0], nullptr);
    EXPECT_EQ(myglobal::g_DownloaderM[0]->ListBox1().ListCount(), 2);
    EXPECT_EQ(w.WaitIfOpen(), nullptr);

    // The whole list deleted while the script runs empties its queue: the
    // run ends without a crash and the sheet closes.
    w.ListBox1().AddRow("http://h/2");
    // No row is selected, so the whole list is sent. The deletion follows before the event loop
    // turns again, while the run still has URLs queued.
    w.MP_Download();
    w.MP_ListDelete();
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }));
    EXPECT_EQ(w.WaitIfOpen(), nullptr);
}

// The list-up of a web extraction hands its rows to the registration filter
// (automatic registration on). The filter keeps the sheet up until it ends,
// and a registration asked for meanwhile is filtered and registered after
// the rows before it, never dropped.
TEST_F(MainWindowTest, RegistrationFilterAfterAListUpKeepsItsSheetAndLosesNoRequest) {
    // Registration reaches the download windows through the application.
    app::ExtractorWindowAdapter adapter;
    pref->DLlistAddWindow = 0;
    pref->AutoAddDLlist = 1;
    pref->ScriptDLtourokuCheck = 1;
    pref->ScriptSelDLtouroku = "slow";
    // Each pass takes a moment, so the run is still going when the list-up
    // has ended.
    pref->ScriptDLtouroku = {"'slow;\nvar t = Date.now(); while (Date.now() - t < 60) {}\n"
                             "Print(Input(\"GetURL\"));"};
    MainWindow& w = open();
    // Four links with an origin and an empty cookie part, enough for a filter run of at least 4 ×
    // 60 = 240 milliseconds.
    for (int i = 1; i <= 4; ++i)
        URLALL::Links().g_zenlink["http://h/" + std::to_string(i)] = "http://h/" + SEP;
    // Marks the list-up as the end of a web extraction, the case in which AutoAddDLlist passes the
    // listed rows on to registration.
    myglobal::g_webget = true;
    w.meso_listkousin();
    // g_stop covers the list-up only. It falls while the filter is still at work, and that gap is
    // what the checks on the sheet need.
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop; }, 20000)) << "list-up ended";
    ASSERT_TRUE(w.FilterRunning());
    ASSERT_NE(w.WaitIfOpen(), nullptr) << "the filter's sheet stays up while it runs";
    EXPECT_TRUE(w.WaitIfOpen()->Visible());
    EXPECT_EQ(w.WaitIfOpen()->StaticText1().Text(), "登録フィルタスクリプト処理中");

    // A request from outside the covered window while the filter runs.
    w.ListBox1().AddRow("http://h/late");
    // The row just added is the last one, so its index is the count less one.
    w.ListBox1().SetSelected(w.ListBox1().ListCount() - 1, true);
    w.MP_Download();
    ASSERT_TRUE(spinUntil([&] { return !w.FilterRunning(); }, 20000));
    EXPECT_EQ(w.WaitIfOpen(), nullptr) << "the sheet closes with the filter";
    ASSERT_EQ(myglobal::g_DownloaderM.size(), 1u);
    ASSERT_NE(myglobal::g_DownloaderM[0], nullptr);
    const SelListBox& queue = myglobal::g_DownloaderM[0]->ListBox1();
    std::vector<std::string> got;
    // Read from the first column of the download window's list, where the registered URLs stand.
    for (int r = 0; r < queue.ListCount(); ++r)
        got.push_back(queue.Cell(r, 0));
    EXPECT_EQ(got.size(), 5u) << "the four listed rows and the one asked for meanwhile";
    EXPECT_TRUE(w.p_TourokuURLList.empty());
    EXPECT_TRUE(w.p_TourokuURLList2.empty());
}

TEST_F(MainWindowTest, DraggedRowsCarryOneTextItemEachInListOrder) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        std::vector<std::string> carried;
    };
    // Selecting rows 3, 0 and 2 in that order must still carry them as 0, 2, 3. With nothing
    // selected the drag event returns true but carries no entries.
    const Case cases[] = {
        {"none selected", {}, {}},
        {"one", {2}, {"http://h/3"}},
        {"several apart", {3, 0, 2}, {"http://h/1", "http://h/3", "http://h/4"}},
    };
    pref->URLListSave = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow& w = open({"http://h/1", "http://h/2", "http://h/3", "http://h/4"});
        for (int r : c.selected)
            w.ListBox1().SetSelected(r, true);
        rt::DragItem drag;
        // Through the list's own event, as a drag out of the list raises it.
        EXPECT_TRUE(w.ListBox1().DragRow(drag, c.selected.empty() ? 0 : c.selected.front()));
        std::vector<std::string> carried;
        for (const rt::DragItem::Entry& e : drag.Entries()) {
            EXPECT_EQ(e.kind, rt::DragItem::Kind::Text);
            carried.push_back(e.text);
        }
        EXPECT_EQ(carried, c.carried);
        EXPECT_EQ(w.ListCount(), 4) << "dragging out leaves the rows in place";
        w.Close();
        spinUntil([] { return false; }, 10);
    }
}

// "更新" with an empty text page and the reload filter script switched on:
// the script runs once per URL the intake lets through, and what it prints
// becomes the list.
TEST_F(MainWindowTest, ReloadFilterScriptRebuildsTheListFromWhatItPrints) {
    const std::vector<std::string> scripts = {
        "'Other;\nPrint(\"http://other/\");",
        "'Mark;\nvar u = Input(\"GetURL\"); if (u.indexOf(\"/2\") < 0) Print(u + \"#m\"); "
        "Print(Input(\"geturl\"));",
        "'Mark;\nPrint(\"second of the same name\");",
        "'Twice;\nvar u = Input(\"GetURL\"); Print(u + \"#a\"); Print(u + \"\\n#b\");",
        "'Broken;\nPrint(Input(\"GetURL\"); )",
    };
    struct Case {
        const char* name;
        int check;
        const char* chosen;
        bool filtered; // the sheet opens and the script's output is the list
        std::vector<std::string> rows;
        bool errorLogged;
    };
    // An unknown name behaves as if the filter were off. "Twice" gives 3 × 2 = 6 rows, and the
    // line break inside a printed text does not split its row. A script that does not compile
    // still counts as filtered: it prints nothing, so the list ends up empty and the error is
    // logged.
    const Case cases[] = {
        {"switched off", 0, "Mark", false, {"http://h/1", "http://h/2", "http://h/3"}, false},
        {"no such script", 1, "gone", false, {"http://h/1", "http://h/2", "http://h/3"}, false},
        {"first of a name, case ignored", 1, "mARK", true, {"http://h/1#m", "http://h/3#m"}, false},
        {"two prints a URL, kept whole",
         1,
         "Twice",
         true,
         {"http://h/1#a", "http://h/1\n#b", "http://h/2#a", "http://h/2\n#b", "http://h/3#a",
          "http://h/3\n#b"},
         false},
        {"does not compile", 1, "Broken", true, {}, true},
    };
    pref->URLListSave = 0;
    pref->ScriptReload = scripts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pref->ScriptReloadCheck = c.check;
        pref->ScriptSelReload = c.chosen;
        myglobal::g_ErrorLog.clear();
        MainWindow& w = open();
        for (const char* u : {"http://h/1", "http://h/2", "http://h/3"})
            URLALL::Links().g_zenlink[u] = "http://h/page";
        w.BevelButton5_Action();
        // Checked before the event loop turns: the sheet opens within the button's action, or not
        // at all.
        EXPECT_EQ(w.WaitIfOpen() != nullptr, c.filtered);
        // Both conditions are needed, since the run and its sheet are separate and the list is
        // read only when both are gone.
        ASSERT_TRUE(spinUntil([&] { return !w.ReloadFilterRunning() && !w.WaitIfOpen(); }));
        std::vector<std::string> rows = w.Rows();
        std::vector<std::string> expected = c.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
        EXPECT_TRUE(w.ListBox1().Visible());
        EXPECT_EQ(w.StaticText2().Text(), "項目数：" + std::to_string(c.rows.size()));
        // The queue of URLs waiting for the script has to be empty at the end, also when the
        // script failed.
        EXPECT_TRUE(w.p_URLList.empty());
        EXPECT_EQ(myglobal::g_ErrorLog.find(":   ReloadFillter ErrorNo:") != std::string::npos,
                  c.errorLogged);
        // The printed rows do not enter the link dictionary.
        EXPECT_EQ(URLALL::Links().g_zenlink.Count(), 3);
        w.Close();
        spinUntil([] { return false; }, 10);
        URLALL::Links().Initialize();
    }
}

TEST_F(MainWindowTest, ListDeletedDuringAReloadFilterRunEndsTheRun) {
    pref->URLListSave = 0;
    pref->ScriptReloadCheck = 1;
    pref->ScriptSelReload = "same";
    pref->ScriptReload = {"'same;\nPrint(Input(\"GetURL\"));"};
    MainWindow& w = open();
    for (const char* u : {"http://h/1", "http://h/2"})
        URLALL::Links().g_zenlink[u] = "http://h/page";
    w.BevelButton5_Action();
    // Makes sure that the deletion below meets a run in progress and not one that has already
    // ended.
    ASSERT_TRUE(w.ReloadFilterRunning() || w.WaitIfOpen());
    // A row that arrives meanwhile, then the whole list deleted: the queue
    // goes with it.
    w.ListBox1().AddRow("http://h/x");
    w.MP_ListDelete();
    EXPECT_TRUE(w.p_URLList.empty());
    ASSERT_TRUE(spinUntil([&] { return !w.ReloadFilterRunning() && !w.WaitIfOpen(); }));
    // The list box has to be showing again even though the run lost its queue.
    EXPECT_TRUE(w.ListBox1().Visible());
}

// The window with a web extraction: --extu reaches the crawler through the
// starter the application installs.
class MainWindowCrawlTest : public MainWindowTest, protected extract_test::CrawlServer {
protected:
    // One server serves the whole suite, so the per-test SetUp clears its routes and recorded
    // requests.
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite() { StopServer(); }
    void SetUp() override {
        MainWindowTest::SetUp();
        server_->clear();
        // /S links to /P and /Q, and /P to /P1. Neither /Q nor /P1 has a route here; a test that
        // needs an answer from them sets its own.
        server_->setRoute("/S", page("<a href=\"/P\">p</a><a href=\"/Q\">q</a>"));
        server_->setRoute("/P", page("<a href=\"/P1\">p1</a>"));
    }
    app::ExtractorWindowAdapter adapter_;
};

TEST_F(MainWindowCrawlTest, ExtuRunsAWebExtractionToAFilledList) {
    bm::test::ServerCase missing;
    missing.name = "q";
    // A link whose page is missing is still listed, as the expected rows show.
    missing.reply = {"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    server_->setRoute("/Q", missing);
    pref->Kaisou = 0;
    ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
    MainWindow* w = MainWindow::IfOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop && w->ListCount() > 0; }, 20000))
        << server_->requests().size() << " requests, " << server_->connectionCount()
        << " connections\n"
        << myglobal::g_ErrorLog;
    std::vector<std::string> rows = w->Rows();
    std::sort(rows.begin(), rows.end());
    // The start page itself is not a row: the list holds the links found on the pages, here two
    // from /S and one from /P.
    EXPECT_EQ(rows, (std::vector<std::string>{base() + "/P", base() + "/P1", base() + "/Q"}));
    EXPECT_EQ(w->StaticText2().Text(), "項目数：3");
    EXPECT_FALSE(myglobal::g_webget);
    EXPECT_EQ(w->WaitIfOpen(), nullptr);
    EXPECT_FALSE(w->crawler().AnySocketInUse());
    // The saved line names /P as the origin of /P1, the page the link stood on, and not the start
    // page.
    EXPECT_NE(fileText().find(base() + "/P1" + SEP + base() + "/P\n"), std::string::npos)
        << "the list is saved at the end of the run";
}

// The sheet follows the crawl while it runs, not only in the closing
// list-up: with the crawl held on a page that never answers, the counters
// already show the links of the start page, whether the crawl fetched it or
// began on a browser's page source (the one-touch extraction). Its labels
// and bars sit in their two frames.
TEST_F(MainWindowCrawlTest, TheSheetCountsLinksWhileTheCrawlRuns) {
    // Two http links, one https, one ftp and one mailto, which are the counts 2, 1, 1 and 1
    // expected on the sheet.
    const std::string start = "<a href=\"/P\">p</a><a href=\"/Q\">q</a>"
                              "<a href=\"https://h/s\">s</a><a href=\"ftp://h/f\">f</a>"
                              "<a href=\"mailto:a@h\">m</a>";
    pref->Kaisou = 0;
    pref->HrefCheck = 0;
    pref->HTTPSLink = pref->FTPlink = pref->mailtoLink = 1;
    struct Case {
        const char* name;
        int browser; // the one-touch extraction's browser; -1: the start page is fetched
    };
    for (const Case c : {Case{"fetched start page", -1}, Case{"Safari's page source", 0},
                         Case{"Internet Explorer's page source", 1}}) {
        SCOPED_TRACE(c.name);
        server_->clear();
        server_->setRoute("/S", page(start));
        server_->setRoute("/P", silentPage());
        MainWindow& w = open();
        // The window stays open from case to case. Its old rows have to go, or the wait for a
        // filled list at the end would be met by the previous case.
        w.ListBox1().DeleteAllRows();
        if (c.browser < 0) {
            ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
        } else {
            pref->DefaultBrowser = c.browser;
            // Answers only for the browser under test, with the page source or the page's address.
            // Any other browser gets an empty answer, so asking the wrong one cannot start the
            // crawl on this page.
            MainWindow::BrowserQuery = [&](int browser, bool source) {
                if (browser != c.browser)
                    return std::string();
                return source ? start : base() + "/S";
            };
            w.BevelButton10_Action();
        }
        ASSERT_TRUE(spinUntil([&] {
            const std::vector<std::string> r = server_->requests();
            // The space after /P keeps a request for /P1 from matching. Once /P has been asked
            // for, the links of the start page have been read and the crawl waits.
            return std::any_of(r.begin(), r.end(),
                               [](const std::string& q) { return q.rfind("GET /P ", 0) == 0; });
        }));
        waitwindow* sheet = w.WaitIfOpen();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->StaticText2().Text(), "2") << "HTTP";
        EXPECT_EQ(sheet->StaticText8().Text(), "1") << "HTTPS";
        EXPECT_EQ(sheet->StaticText4().Text(), "1") << "FTP";
        EXPECT_EQ(sheet->StaticText10().Text(), "1") << "mailto";

        struct Framed {
            const char* name;
            rt::Control* control;
            rt::Control* frame;
        };
        const Framed framed[] = {
            {"HTTP counter", &sheet->StaticText2(), &sheet->ImageWell1()},
            {"mailto counter", &sheet->StaticText10(), &sheet->ImageWell1()},
            {"status line", &sheet->StaticText1(), &sheet->ImageWell2()},
            {"walk bar", &sheet->ProgressBar2(), &sheet->ImageWell2()},
            {"URL line", &sheet->StaticText6(), &sheet->ImageWell2()},
        };
        for (const Framed& f : framed) {
            EXPECT_EQ(f.control->widget()->parentWidget(), f.frame->widget()) << f.name;
            // The control's geometry is relative to its frame, and the frame's to the frame's own
            // parent. Moving the first by the frame's position puts both into the same
            // coordinates.
            EXPECT_TRUE(f.frame->widget()->geometry().contains(
                f.control->widget()->geometry().translated(f.frame->widget()->pos())))
                << f.name;
        }
        EXPECT_EQ(sheet->ImageWell1().Left(), 11);
        EXPECT_EQ(sheet->ImageWell2().Top(), 50);

        // The sheet's button ends the waiting crawl, which then lists what it has found; the next
        // case starts only when that is done.
        sheet->PushButton1().Push();
        ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop && w.ListCount() > 0; }, 20000));
        EXPECT_FALSE(w.crawler().AnySocketInUse());
    }
}

// Whatever closes the sheet leaves no page client taken by a crawl that
// has stopped: a fetch still in flight is dropped with it.
TEST_F(MainWindowCrawlTest, ClosingTheSheetFreesThePageClientsOfAStoppedCrawl) {
    server_->setRoute("/P", silentPage());
    pref->Kaisou = 0;
    MainWindow& w = open();
    ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
    // The second request shows that /S has been read and that the crawl has gone on to its links.
    ASSERT_TRUE(spinUntil([&] { return server_->requests().size() == 2; }));
    ASSERT_TRUE(w.crawler().AnySocketInUse());
    // Stops the run alone; the sheet is still open afterwards, and closing it is what has to
    // release the page client.
    w.crawler().CurrentRun()->Stop();
    ASSERT_NE(w.WaitIfOpen(), nullptr);
    w.WaitIfOpen()->Close();
    // Checked without turning the event loop, so both the clients and the run flag must be
    // released within Close itself.
    EXPECT_FALSE(w.crawler().AnySocketInUse());
    EXPECT_FALSE(myglobal::g_stop);
}

TEST_F(MainWindowCrawlTest, AbortListsWhatWasFoundOnceAndTheNextCrawlWorks) {
    server_->setRoute("/P", silentPage());
    pref->Kaisou = 0;
    // Keeps the rows of earlier runs, so a list-up done twice would show each URL twice instead of
    // replacing the first result.
    pref->Tuika = 1;
    MainWindow& w = open();
    ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
    ASSERT_TRUE(spinUntil([&] { return server_->requests().size() == 2; }))
        << server_->requests().size() << " requests, status "
        << (w.WaitIfOpen() ? w.WaitIfOpen()->StaticText1().Text() : "(no sheet)");
    ASSERT_NE(w.WaitIfOpen(), nullptr);
    w.WaitIfOpen()->PushButton1().Push();
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop && w.ListCount() > 0; }, 20000));
    // Leaves time for a late second list-up to show itself before the rows are read.
    spinUntil([] { return false; }, 200);
    std::vector<std::string> rows = w.Rows();
    std::sort(rows.begin(), rows.end());
    // Both links come from /S, which was read in full. /P is listed although it never answered.
    EXPECT_EQ(rows, (std::vector<std::string>{base() + "/P", base() + "/Q"}))
        << "listed once, even with the list kept between runs";
    EXPECT_FALSE(w.crawler().AnySocketInUse());

    server_->setRoute("/P", page("<a href=\"/P1\">p1</a>"));
    server_->setRoute("/Q", page("q"));
    w.MP_Initialize();
    // Because rows are kept between runs, the two old ones must be removed by hand. Otherwise the
    // count of exactly 3, for /P, /P1 and /Q, would not fit the new crawl.
    w.ListBox1().DeleteAllRows();
    ASSERT_TRUE(myglobal::MG_Extractor(base() + "/S"));
    EXPECT_TRUE(spinUntil([&] { return !myglobal::g_stop && w.ListCount() == 3; }, 20000))
        << "rows " << w.ListCount() << ", run flag " << myglobal::g_stop << ", requests "
        << server_->requests().size() << "\n"
        << myglobal::g_ErrorLog;
}

// The extraction code's messages reach the user through this window, each
// distinct text once per run: a list of thousands of URLs through one broken
// filter says so once.
TEST_F(MainWindowTest, ExtractionMessagesShowOncePerRun) {
    MainWindow& w = open();
    const auto messages = [&] {
        std::vector<std::string> out;
        for (const rt::TestDialogs::Question& q : dialogs.Questions())
            if (q.kind == rt::TestDialogs::Kind::Message)
                out.push_back(q.text);
        return out;
    };
    // One answer more than the three messages expected, so a wrongly repeated message would be
    // answered and then caught by the count.
    for (int i = 0; i < 4; ++i)
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.BeginMessageRun();
    Renban::Message(Renban::TooManyText(10));
    Renban::Message(Renban::TooManyText(10));
    FilterModule::Message("Error<MG_Filterring>");
    FilterModule::Message("Error<MG_Filterring>");
    EXPECT_EQ(messages(),
              (std::vector<std::string>{Renban::TooManyText(10), "Error<MG_Filterring>"}));
    // The next run says it again.
    w.StartListUp();
    Renban::Message(Renban::TooManyText(10));
    EXPECT_EQ(messages().size(), 3u);
    spinUntil([] { return false; }, 50);
    // A closed window leaves the events without a handler.
    w.Close();
    spinUntil([] { return false; }, 30);
    // With the window closed no dialog appears, and the count stays at 3.
    Renban::Message("after");
    EXPECT_EQ(messages().size(), 3u);
}

} // namespace
