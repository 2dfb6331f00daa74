/*
 * Checks the application's menu bar from both sides: what its items read and which handler a
 * dispatched command reaches. The fixture writes a settings file, builds an App over a fake
 * factory and recording hooks that share one log, attaches the bar and runs Event_Open. Its tests
 * then walk the bar's items, or dispatch item names and compare what the log gained. The last test
 * uses the real window factory instead, since what it checks is how the enabling pass follows the
 * windows that exist.
 */
#include "app/ui/AppMenuBar.h"

#include "app/App.h"
#include "app/AppFakes.h"
#include "app/IsolatedHome.h"
#include "app/ui/AppWindowFactory.h"
#include "base/myglobal.h"
#include "runtime/ui/Window.h"
#include "settings/PrefFile.h"
#include "settings/prefa.h"

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using app_test::Log;

// One menu item as a comparable value. The defaulted equality and the stream operator below let a
// single EXPECT_EQ compare the whole bar and print its rows in readable form.
struct Row {
    std::string menu, name, text, shortcut;
    bool autoEnable;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.menu << " " << r.name << " \"" << r.text << "\" " << r.shortcut
              << (r.autoEnable ? " auto" : "");
}

// The application's menu bar and object, with fake windows, in a home of its
// own; the start-up has run (MP_MenuText included).
class AppMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are process-wide, so a value left by an earlier test would carry over into this
        // one.
        myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
        myglobal::g_LogwindowCheck = false;
        ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the App is built.
        std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
            << "Kidou_MainWindow=1\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
        app = std::make_unique<App>(factory, hooks, menus);
        // App and bar refer to each other: the App gets the bar in its constructor, the bar gets
        // the App here, and both links stand before the start-up runs.
        menus.Attach(*app);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // finished start-up.
        ASSERT_TRUE(app->Event_Open());
    }

    // The order matters. The log comes before the fakes built on it, and the App comes last, so it
    // is destroyed first, while the objects given to its constructor still exist.
    app_test::IsolatedHome home;
    Log log;
    app::AppMenuBar menus;
    app_test::FakeFactory factory{log};
    app_test::RecordingHooks hooks{log};
    std::unique_ptr<App> app;
};

TEST_F(AppMenuBarTest, ItemsReadTheInterfaceTextsAfterStartUp) {
    const std::vector<Row> expected = {
        {"ファイル", "menu_URLListExport", "URLリスト書き出し...", "Ctrl+S", false},
        {"ファイル", "menu_CRCListRead", "CRC/MD5リスト読込み", "Ctrl+G", true},
        {"ファイル", "menu_yomikomi", "ファイルから抽出...", "", false},
        {"ファイル", "menu_webtorikomi", "Webから抽出...", "", false},
        {"ファイル", "menu_OneTouch", "ワンタッチ抽出", "", false},
        {"ファイル", "menu_SDLwindowOpen", "保存したシングルダウンロードウインドウを開く", "",
         false},
        {"ファイル", "menu_MDLwindowOpen", "保存したマルチダウンロードウインドウを開く", "", false},
        {"ファイル", "menu_DLfolderOpen", "Open Download Folder", "", false},
        {"ファイル", "menu_WindowClose", "Close Window", "Ctrl+W", false},
        {"ファイル", "menu_pref", "環境設定...", "", false},
        {"ファイル", "menu_quit", "終了", "Ctrl+Q", false},
        {"編集", "EditUndo", "Undo", "", false},
        {"編集", "EditCut", "Cut", "", false},
        {"編集", "EditCopy", "Copy", "Ctrl+C", false},
        {"編集", "EditPaste", "Paste", "Ctrl+V", false},
        {"編集", "EditClear", "Delete", "", false},
        {"編集", "menu_All", "Select All", "Ctrl+A", false},
        {"編集", "menu_urlcopy", "Copy URL", "Ctrl+Shift+C", false},
        {"編集", "menu_ItemInfo", "Select Item Infomation", "Ctrl+I", true},
        {"編集", "menu_SelDel", "Selection Item Delete", "", false},
        {"編集", "menu_del", "Delete All", "", false},
        {"ウインドウ", "menu_DropWindow", "Drop Window", "", false},
        {"ウインドウ", "menu_Scrap", "Scrap Window", "", false},
        {"ウインドウ", "menu_quillbeck", "Quillbeckにリンクする", "", false},
        {"ウインドウ", "menu_logwindow", "ダウンロード履歴", "", false},
        {"ウインドウ", "menu_Errorlog", "エラーログ", "", false},
        {"ヘルプ", "menu_HP", "Brackenmoore Homepage", "", false},
        {"ヘルプ", "menu_apple", "About Brackenmoore", "", false},
    };
    std::vector<Row> actual;
    rt::MenuBar& bar = menus.Bar();
    for (int m = 0; m < bar.Count(); ++m) {
        const rt::MenuItem* menu = bar.Menu(m);
        for (int i = 0; i < menu->Count(); ++i) {
            const rt::MenuItem* item = menu->Child(i);
            // Separators are left out of the rows, so their places are not checked; the order of
            // the real items is, because vectors compare element by element.
            if (!item->IsSeparator())
                actual.push_back({menu->Text(), item->Name(), item->Text(), item->Shortcut(),
                                  item->AutoEnable()});
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(AppMenuBarTest, EachApplicationCommandReachesItsHandlerThroughTheBar) {
    // One empty list file of each kind, for the two commands that open saved windows; their rows
    // expect one new window each.
    std::ofstream(home.SettingsFolder().Child("SDLlist_1").Path()) << "";
    std::ofstream(home.SettingsFolder().Child("MDLlist_1").Path()) << "";
    factory.windowCount = 1;
    // The row for menu_DLfolderOpen expects this very path in its log line.
    myglobal::Pref->DLFolder = "/dl";
    const std::pair<const char*, const char*> cases[] = {
        {"menu_Scrap", "scrap1 new"},
        {"menu_DropWindow", "DropWindow Invisible"},
        {"menu_WindowClose", "close front window"},
        {"menu_OneTouch", "extractor Show"},
        {"menu_yomikomi", "extractor Show"},
        {"menu_webtorikomi", "extractor Show"},
        {"menu_quillbeck", "chat Show"},
        {"menu_DLfolderOpen", "open folder /dl"},
        {"menu_apple", "about Show"},
        {"menu_pref", "prefs Show"},
        {"menu_logwindow", "log ErrorText []"},
        {"menu_Errorlog", "log ErrorText []"},
        {"menu_SDLwindowOpen", "single1 new"},
        {"menu_MDLwindowOpen", "multi1 new"},
        {"menu_quit", "close all windows"},
    };
    for (const auto& [item, first] : cases) {
        // The log keeps growing over the rows, so the mark finds what this command added. Only the
        // first new line is compared; a handler may log more.
        const std::size_t mark = log.size();
        menus.Bar().Dispatch(item);
        // Fatal on purpose: with nothing added, log[mark] would read past the end.
        ASSERT_GT(log.size(), mark) << item << " reached no handler";
        EXPECT_EQ(log[mark], first) << item;
    }
}

TEST(AppMenuBar, TheEnablingPassLeavesTheCommandsOfMissingWindowsOff) {
    app_test::IsolatedHome home;
    Log log;
    app::AppMenuBar menus;
    app::AppWindowFactory factory;
    app_test::RecordingHooks hooks{log};
    App app(factory, hooks, menus);
    menus.Attach(app);
    ASSERT_TRUE(app.Event_Open());
    // Run by hand, because the checks below read the enabled state this pass leaves behind.
    menus.Bar().UpdateEnabledItems();
    auto enabled = [&](const char* name) {
        return menus.Bar().Item(name)->Enabled();
    };
    for (const char* on :
         {"menu_logwindow", "menu_Errorlog", "menu_apple", "menu_quit", "menu_DLfolderOpen",
          "menu_CRCListRead", "menu_ItemInfo", "menu_pref", "menu_Scrap"})
        EXPECT_TRUE(enabled(on)) << on;
    for (const char* off : {"menu_HP", "EditCopy", "menu_URLListExport"})
        EXPECT_FALSE(enabled(off)) << off;
    // The drop palettes and the chat-link window exist.
    for (const char* on : {"menu_DropWindow", "menu_quillbeck"})
        EXPECT_TRUE(enabled(on)) << on;
    // The URL extractor exists: its commands are on while no extraction runs.
    for (const char* on : {"menu_OneTouch", "menu_yomikomi", "menu_webtorikomi"})
        EXPECT_TRUE(enabled(on)) << on;
    EXPECT_TRUE(enabled("menu_MDLwindowOpen")) << "multi-download windows exist";
    EXPECT_TRUE(enabled("menu_WindowClose")) << "the first-run About window is open";
    EXPECT_TRUE(enabled("menu_SDLwindowOpen")) << "single-download windows exist";

    // A plain window that sets up no menu itself, so the titles found in it come from the
    // application's bar.
    rt::Window doc(300, 200);
    doc.Show();
    // menuWidget() gives a plain QWidget or null; the cast yields null unless a QMenuBar is really
    // installed.
    auto* shown = qobject_cast<QMenuBar*>(doc.qtWindow()->menuWidget());
    ASSERT_NE(shown, nullptr);
    QStringList titles;
    for (QAction* a : shown->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"ファイル", "編集", "ウインドウ", "ヘルプ"}));
    // Closes what the start-up opened while the App, the bar and the factory still exist.
    factory.CloseAllWindows();
}

} // namespace
