/*
 * Opens the application under a Japanese locale and compares menu rows and one window's captions
 * with the Japanese wording. The fixture sets the locale, loads the table and writes the settings
 * before the test creates App. LANG and the loaded texts belong to the whole process, so TearDown
 * puts both back.
 */
#include "app/App.h"
#include "app/AppFakes.h"
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "common/InterfaceTexts.h"
#include "runtime/ui/PushButton.h"
#include "settings/PrefFile.h"
#include "single/ui/DownloadWindow.h"
#include "support/Spin.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// The program started with LANG=ja_JP.UTF-8: the interface texts come from
// the Japanese table the build ships beside the program.
class JapaneseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These three rank above LANG when a locale is looked up, so any of them left set could
        // override it.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            qunsetenv(name);
        qputenv("LANG", "ja_JP.UTF-8");
        InterfaceTexts::LoadTable("", BM_BINARY_DIR "/src/translations",
                                  InterfaceTexts::UserLanguages());
        ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
        std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
            << "Kidou_MainWindow=1\nSDLwindowListSave=0\nMDLwindowListSave=0\n";
    }
    void TearDown() override {
        // qgetenv gives a null array for a variable that was not set, which differs from one set
        // to nothing.
        if (savedLang.isNull())
            qunsetenv("LANG");
        else
            qputenv("LANG", savedLang);
        InterfaceTexts::Reset();
    }

    QByteArray savedLang = qgetenv("LANG");
    app_test::IsolatedHome home;
    app_test::Log log;
};

TEST_F(JapaneseMenuTest, TheMenuAndTheSingleDownloadWindowSpeakJapanese) {
    app::AppMenuBar menus;
    app_test::FakeFactory factory{log};
    app_test::RecordingHooks hooks{log};
    App app(factory, hooks, menus);
    menus.Attach(app);
    ASSERT_TRUE(app.Event_Open());
    EXPECT_EQ(menus.Text("EditCopy"), "コピー");
    EXPECT_EQ(menus.Text("EditPaste"), "ペースト");
    EXPECT_EQ(menus.Text("menu_All"), "全てを選択");
    EXPECT_EQ(menus.Text("menu_WindowClose"), "ウインドウを閉じる");

    DownloadWindow* w = DownloadWindow::New();
    EXPECT_EQ(w->PushButton1().Caption(), "ダウンロード");
    EXPECT_EQ(w->PushButton1().HelpTag(), "Dwonload") << "a layout text no key replaces";
    // Taken before Close, because w may no longer be used once the window is gone.
    const auto life = w->Life();
    w->Close();
    EXPECT_TRUE(bm::test::spinUntil([&] { return life.expired(); }));
}

} // namespace
