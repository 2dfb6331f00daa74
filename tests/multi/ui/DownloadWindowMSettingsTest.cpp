/*
 * Exercises the settings side of a download window: controls that write properties, presets and
 * window state kept in files, a cookie page that fetches from a local scripted server, and a timed
 * start with its drawer. The base fixture redirects the home folders to a temporary one, sets the
 * preferences and then opens a window that records starts, stops and form requests. Two derived
 * fixtures add the shared server and a clock that the test moves by hand. Tests act through the
 * controls and compare properties, fields, files and recorded calls. TearDown closes the windows
 * before it puts the clock and the environment back.
 */
#include "multi/ui/DownloadWindowM.h"

#include "multi/ListInfoRecord.h"
#include "multi/MultiPresetFile.h"
#include "multi/MultiSettingsBlock.h"
#include "multi/ui/TimerWindow.h"
#include "runtime/CredentialStore.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A window whose start and stop are recorded instead of run, unless a test
// asks for the real ones.
class SettingsWindow : public DownloadWindowM {
public:
    int startPushes = 0;
    int allStops = 0;
    bool realRuns = false;
    std::vector<std::string> formAddresses;

    // The call is counted before the choice, so startPushes also grows when realRuns lets the real
    // start go on.
    void MP_StartPush() override {
        ++startPushes;
        if (realRuns)
            DownloadWindowM::MP_StartPush();
    }
    void MP_AllStop(bool finished) override {
        ++allStops;
        if (realRuns)
            DownloadWindowM::MP_AllStop(finished);
        // Cleared after the real stop as well as instead of it, so a recorded stop leaves the
        // window looking idle to the code that reads this flag.
        p_DownloadStartCheck = false;
    }
    // Keeps the address and drops the second argument; no form window opens, so a test can compare
    // the list of addresses.
    void MP_OpenFormWindow(const std::string& address, const std::string&) override {
        formAddresses.push_back(address);
    }
};

// The user's folders in a temporary home; no session bus, so the credential
// store keeps to its file there.
class DownloadWindowMSettingsTest : public ::testing::Test {
protected:
    // The order matters: a window takes its first values from the preferences and settings files,
    // so the folders and preferences have to be in place before newWindow().
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        save("HOME", home.path().toStdString());
        save("XDG_CONFIG_HOME", home.path().toStdString() + "/config");
        save("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        pref->SetDefaults();
        // With this at 0, MP_ListSave writes no file, and the saved-state tests would have nothing
        // to read back.
        pref->MDLwindowListSave = 1;
        w = newWindow();
    }
    // Windows go first, while the temporary home and the test clock are still in force. The clock
    // is reset here because TimedStartTest installs one that captures the fixture.
    void TearDown() override {
        for (auto& window : windows)
            window.reset();
        CountDownTimer::SetClock(nullptr);
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // Sets a variable, or removes it for nullopt, and remembers what it was. The old value is
    // copied into a string before setenv, which may invalidate the pointer from getenv. Use it
    // once per name: TearDown restores in the order of saving, so a second entry for a name would
    // bring back the test's own value.
    void save(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    // The fixture owns the window through a unique_ptr, so the returned pointer stays good when
    // the vector grows and ends with TearDown.
    SettingsWindow* newWindow() {
        windows.push_back(std::make_unique<SettingsWindow>());
        windows.back()->EnsureOpen();
        return windows.back().get();
    }
    std::string settingsPath(const std::string& name) const {
        return SettingsFolder::Resolve().Folder.Child(name).AbsolutePath();
    }
    // Goes through Qt's own click(), so a checkable button changes its state and its signals fire
    // as for a user. The control must wrap a QAbstractButton, since the cast is unchecked.
    static void click(rt::Control& button) {
        static_cast<QAbstractButton*>(button.widget())->click();
    }
    // Collects the texts of every message since the test began, leaving out other kinds of dialog.
    // The list keeps growing, so later checks in a test look at back() or at the size.
    Strings messages() const {
        Strings out;
        for (const auto& q : dialogs.Questions())
            if (q.kind == rt::TestDialogs::Kind::Message)
                out.push_back(q.text);
        return out;
    }
    // Queues one OK, so call it before the action that brings up the message, once per message.
    void expectMessage() { dialogs.AnswerMessage(rt::Dialogs::Answer::OK); }
    // The index is the item's number as shown in column 3 of the list, not its row. "(none)" tells
    // a field that is missing from one that is empty.
    std::string field(DownloadWindowM& window, const std::string& index, int f) {
        ListInfoRecord rec(window.p_ListInfo, index);
        return rec.Has(f) ? rec.Get(f) : "(none)";
    }

    QTemporaryDir home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    // Declared after home, pref and dialogs, so these outlive any window still held when the
    // fixture is destroyed.
    std::vector<std::unique_ptr<SettingsWindow>> windows;
    SettingsWindow* w = nullptr;
};

// --- the page and its handlers ----------------------------------------------

TEST_F(DownloadWindowMSettingsTest, NewWindowShowsTheFirstRunValues) {
    EXPECT_EQ(w->PopupMenu1().Text(), "最大 3");
    EXPECT_TRUE(w->CheckBox1().Value());
    EXPECT_EQ(w->PopupMenu5().Text(), "Server");
    EXPECT_FALSE(w->EditField6().Enabled());
    EXPECT_FALSE(w->CheckBox27().Value());
    EXPECT_EQ(w->PopupMenu3().Text(), "UserEdit");
    EXPECT_TRUE(w->allEditfield8().Enabled());
    EXPECT_EQ(w->allEditfield8().Text(), "");
    EXPECT_TRUE(w->CheckBox41().Value());
    EXPECT_EQ(w->allEditfield7().Text(),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)");
    EXPECT_EQ((Strings{w->allEditfield3().Text(), w->EditField4().Text(), w->allEditfield4().Text(),
                       w->allEditfield5().Text(), w->allEditfield6().Text()}),
              (Strings{"5", "5", "30", "0", "32"}));
    EXPECT_TRUE(w->CheckBox9().Value());
    EXPECT_TRUE(w->CheckBox4().Value());
    EXPECT_TRUE(w->CheckBox10().Value());
    EXPECT_TRUE(w->CheckBox31().Value());
    for (rt::CheckBox* box :
         {&w->CheckBox3(), &w->CheckBox24(), &w->CheckBox29(), &w->CheckBox30(), &w->CheckBox5(),
          &w->CheckBox7(), &w->CheckBox6(), &w->CheckBox42(), &w->CheckBox8(), &w->CheckBox11()})
        EXPECT_FALSE(box->Value()) << box->Name();
    EXPECT_EQ(w->PopupMenu6().Text(), "フォルダ作成なし");
    EXPECT_EQ(w->PopupMenu2().Text(), "同名ファイルはレジュームする");
    EXPECT_EQ(w->PopupMenu12().ListCount(), 5);
    EXPECT_EQ(w->PopupMenu12().ListIndex(), -1);
    // No preset is chosen at first, and that is the state in which the save button asks for one.
    EXPECT_EQ(w->PopupMenu14().ListIndex(), -1);
    // The property holds the zero-based row, so 2 goes with the text "最大 3".
    EXPECT_EQ(w->p_MaxDownload, 2);
    // The field holds seconds and the property milliseconds: "5" gives 5 * 1000.
    EXPECT_EQ(w->p_ReTryTimerTicks, 5000);
}

TEST_F(DownloadWindowMSettingsTest, HandlersWriteTheirProperties) {
    ASSERT_TRUE(
        bm::test::writeFileBytes(settingsPath("RefererList"), "http://r1/\n\nhttp://r2/\n"));
    // The file was written after SetUp opened the window, so the list has to be read again before
    // its rows can be chosen.
    w->MP_RefererRead();
    // The box and its property run opposite ways: unticked gives 1, ticked gives 0.
    w->CheckBox1().SetValue(false);
    EXPECT_EQ(w->p_RefererCheck, 1);
    w->CheckBox1().SetValue(true);
    EXPECT_EQ(w->p_RefererCheck, 0);
    // A row other than the one shown, so that only the handler can bring
    // the property to it.
    ASSERT_NE(w->PopupMenu1().ListIndex(), 5);
    ASSERT_NE(w->p_MaxDownload, 5);
    w->PopupMenu1().SetListIndex(5);
    EXPECT_EQ(w->p_MaxDownload, 5);
    // Three fixed rows come before the list, so the list number is the row minus 3. Row 3 gives 0,
    // the first address in the file, and row 0 gives -3.
    w->PopupMenu5().SetListIndex(3);
    EXPECT_EQ(w->p_RefererSelect, 3);
    EXPECT_EQ(w->p_RefererListNo, 0);
    EXPECT_EQ(w->p_Referer, "http://r1/");
    w->PopupMenu5().SetListIndex(0);
    EXPECT_EQ(w->p_RefererListNo, -3);

    // The boxes of file extensions and dates take effect when ticked.
    w->CheckBox10().SetValue(false);
    w->CheckBox11().SetValue(true);
    EXPECT_EQ(w->p_KakuchoshiSuisoku, 0);
    EXPECT_EQ(w->p_ModifiedDate, 1);

    // A proxy typed under "UserEdit" waits for the next start.
    w->PopupMenu3().SetListIndex(0);
    EXPECT_EQ(w->p_Proxy, "ランダム");
    EXPECT_FALSE(w->allEditfield8().Enabled());
    w->PopupMenu3().SetListIndex(1);
    EXPECT_EQ(w->p_Proxy, "");
    EXPECT_TRUE(w->allEditfield8().Enabled());
    w->allEditfield8().SetText("p.example:3128");
    EXPECT_EQ(w->p_Proxy, "");
    // Fractions are treated differently by the two fields: 2.5 seconds become 2500 ticks, while
    // 7.9 retries are cut down to 7.
    w->EditField4().SetText("2.5");
    w->allEditfield3().SetText("7.9");
    w->MP_SetDLPref();
    EXPECT_EQ(w->p_Proxy, "p.example:3128");
    EXPECT_EQ(w->p_ReTryTimerTicks, 2500);
    EXPECT_EQ(w->p_Retry, 7);
    // Numbers the engine cannot hold are refused: the property keeps its
    // value and the field shows it again.
    w->EditField4().SetText("2147484");
    w->allEditfield3().SetText("3000000000");
    w->allEditfield4().SetText("2147484");
    const std::int32_t timeOut = w->p_TimeOut;
    w->MP_SetDLPref();
    EXPECT_EQ(w->p_ReTryTimerTicks, 2500);
    EXPECT_EQ(w->EditField4().Text(), "2.5");
    EXPECT_EQ(w->p_Retry, 7);
    // The field is refilled from the property, so it shows "7" and not the "7.9" typed before.
    EXPECT_EQ(w->allEditfield3().Text(), "7");
    EXPECT_EQ(w->p_TimeOut, timeOut);
    EXPECT_EQ(w->allEditfield4().Text(), std::to_string(timeOut));

    // This menu works as a list of suggestions: a choice copies text into the field, and the menu
    // goes back to having no row selected.
    w->PopupMenu12().SetListIndex(4);
    EXPECT_EQ(w->allEditfield7().Text(), "Brackenmoore 5.0.2");
    EXPECT_EQ(w->PopupMenu12().ListIndex(), -1);

    // Nothing is written while a preset or a saved state is loaded.
    w->p_PrefSetCheck = true;
    w->CheckBox27().SetValue(true);
    w->PopupMenu2().SetListIndex(3);
    EXPECT_EQ(w->p_ProxyCheck, 0);
    EXPECT_EQ(w->p_SameFileName, 0);
    w->p_PrefSetCheck = false;
}

// The settings name a row of the proxy list that the list does not have (its
// file gone): the window keeps the settings' proxy, which the preferences
// stored as that row's text, rather than going without one.
TEST_F(DownloadWindowMSettingsTest, AProxyRowTheListLacksLeavesTheSettingsProxy) {
    // These are set before newWindow() because w was opened with the defaults and would not show
    // them.
    pref->ProxyCheck = 1;
    pref->Proxy = "127.0.0.1:3128";
    pref->ProxyListNo = 1;
    SettingsWindow* window = newWindow();
    EXPECT_EQ(window->p_ProxyCheck, 1);
    EXPECT_EQ(window->allEditfield8().Text(), "127.0.0.1:3128");
    // MP_SetDLPref is the step that takes the proxy from the page, so this is where a missing row
    // could have replaced the settings' value with nothing.
    window->MP_SetDLPref();
    EXPECT_EQ(window->p_Proxy, "127.0.0.1:3128");
    // Chosen again, a row the list has decides as ever.
    ASSERT_TRUE(bm::test::writeFileBytes(settingsPath("ProxyList"), "p1:8001\np2:8002\n"));
    window->MP_ProxyRead();
    // "ランダム" and "UserEdit" take rows 0 and 1, so row 3 is the second line of the file.
    window->PopupMenu3().SetListIndex(3);
    window->MP_SetDLPref();
    EXPECT_EQ(window->p_Proxy, "p2:8002");
}

// The buffer a run takes from the page: a number above 0 and at most 999 KB
// (three characters hold no more as a plain number). Anything else is
// refused where it is typed: the property keeps its value, the field shows
// it again.
TEST_F(DownloadWindowMSettingsTest, ABufferOutsideWhatAFieldHoldsIsRefused) {
    struct Typed {
        const char* text;
        // Zero can serve as the mark for a refusal because a typed 0 is itself refused.
        double taken; // 0: refused
    };
    // "9e9" and "1e5" fit in three characters and are valid numbers, yet are far above 999, so
    // checking the length of the text would not be enough. 0.5 is taken whole, without being cut
    // to 0.
    const Typed rows[] = {
        {"9e9", 0}, {"1e5", 0}, {"0", 0}, {"-1", 0}, {"abc", 0}, {"999", 999}, {"0.5", 0.5},
    };
    for (const Typed& row : rows) {
        SCOPED_TRACE(row.text);
        // Every row starts again from an accepted 64, which differs from the first value of 32 and
        // from the accepted rows, so a refusal shows as a return to 64.
        w->allEditfield6().SetText("64");
        w->MP_SetDLPref();
        ASSERT_EQ(w->p_DownloadBufferSize, 64);
        w->allEditfield6().SetText(row.text);
        w->MP_SetDLPref();
        if (row.taken > 0) {
            EXPECT_EQ(w->p_DownloadBufferSize, row.taken);
        } else {
            EXPECT_EQ(w->p_DownloadBufferSize, 64);
            EXPECT_EQ(w->allEditfield6().Text(), "64");
        }
    }
}

TEST_F(DownloadWindowMSettingsTest, ScriptRowsAreNotListedTwice) {
    // The leading mark and everything from the semicolon on are left out of the menu:
    // "*FolderScript;rest" becomes "FolderScript" and "#Other" becomes "Other".
    pref->ScriptDLFolder = {"*FolderScript;rest", "#Other"};
    w->MP_DLfolderRead();
    w->MP_DLfolderRead();
    // Ten rows come before the scripts, so two scripts make 12. Appending again on the second read
    // would give 14.
    ASSERT_EQ(w->PopupMenu6().ListCount(), 12);
    EXPECT_EQ(w->PopupMenu6().List(10), "FolderScript");
    EXPECT_EQ(w->PopupMenu6().List(11), "Other");
}

// --- presets ---------------------------------------------------------------------

TEST_F(DownloadWindowMSettingsTest, PresetSaveAndLoad) {
    // Nothing is selected in the preset menu yet, so the button has no file to write to and shows
    // a message instead.
    expectMessage();
    click(w->PushButton6());
    EXPECT_EQ(messages(), (Strings{"設定を選んでください"}));

    // A preset without a file: Pref's values, no message.
    w->CheckBox29().SetValue(true);
    w->PopupMenu14().SetListIndex(2);
    EXPECT_FALSE(w->CheckBox29().Value());
    EXPECT_EQ(w->p_DLprefNo, "2");
    EXPECT_EQ(messages().size(), 1u);

    // Typed values are saved as typed.
    w->EditField1().SetText("夜用");
    w->allEditfield4().SetText("77");
    w->CheckBox29().SetValue(true);
    // A cookie row is the address, the byte 1 and the cookie. The literal is split because a hex
    // escape takes as many hex digits as follow, and "\x01a" would be read as one character.
    w->p_SetCookie = {"http://a.example/\x01"
                      "a=1"};
    expectMessage();
    // MP_SetDLPref has not run since "77" was typed, so the save has to collect the fields by
    // itself.
    click(w->PushButton6());
    // The message counts presets from 1 while the menu, p_DLprefNo and FileName count from 0, so
    // row 2 is called 3.
    EXPECT_EQ(messages().back(), "ダウンロード設定 3に保存しました");
    const Strings lines = MultiSettingsBlock::Lines(
        bm::test::readFileBytes(settingsPath(MultiPresetFile::FileName(2))));
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "夜用");
    EXPECT_EQ(lines[13], "77");

    // Another preset, then back: every value returns with its cookie rows.
    w->PopupMenu14().SetListIndex(5);
    EXPECT_EQ(w->p_TimeOut, 30);
    EXPECT_EQ(w->EditField1().Text(), "");
    EXPECT_TRUE(w->p_SetCookie.empty());
    w->PopupMenu14().SetListIndex(2);
    EXPECT_EQ(w->EditField1().Text(), "夜用");
    EXPECT_EQ(w->p_TimeOut, 77);
    EXPECT_EQ(w->allEditfield4().Text(), "77");
    EXPECT_TRUE(w->CheckBox29().Value());
    EXPECT_EQ(w->p_SetCookie, (Strings{"http://a.example/\x01"
                                       "a=1"}));
    EXPECT_EQ(w->ListBox2().ListCount(), 1);
    EXPECT_EQ(w->ListBox2().Cell(0, 1), "a=1");
    EXPECT_FALSE(w->p_PrefSetCheck);
}

TEST_F(DownloadWindowMSettingsTest, FailedPresetSaveIsReported) {
    // A folder stands where the preset file belongs, so reading and writing both fail. The child
    // inside keeps it from being removed or replaced like an empty folder.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settingsPath("MDLpref0") + "/blocker")));
    // One answer for the failed load and a second one below for the failed save, matching the two
    // messages in order.
    expectMessage();
    w->PopupMenu14().SetListIndex(0);
    expectMessage();
    click(w->PushButton6());
    EXPECT_EQ(messages(), (Strings{"Error<DownloadWindowM_PrefRead>",
                                   "ダウンロード設定 1を保存できませんでした"}));
    EXPECT_FALSE(w->p_PrefSetCheck) << "the page answers the user again";
}

// --- saved window state ------------------------------------------------------------

TEST_F(DownloadWindowMSettingsTest, SavedStateKeepsPasswordsOutOfTheFile) {
    w->MP_AddDownloadItem("http://h/a.zip", "", "", "");
    w->MP_AddDownloadItem("http://h/b.zip", "", "", "");
    w->MP_AddDownloadItem("http://h/c.zip", "", "", "");
    // The field holds name, password and a digit, parted by the byte 2. The digit is a separate
    // literal so that it is not read as part of the hex escape.
    ListInfoRecord(w->p_ListInfo, "3")
        .Set(ListInfoRecord::Authorization, "me\x02pa55word\x02"
                                            "0");
    // Removing the first row makes rows and numbers differ: items 2 and 3 now sit in rows 0 and 1,
    // so the restore must keep numbers and not count rows.
    w->ListBox1().SetSelected(0, true);
    w->MP_SelectDelete();
    ASSERT_EQ(w->ListBox1().ListCount(), 2);
    w->EditField1().SetText("名前");
    w->MP_ListSave();
    const std::string number = std::to_string(w->p_MDLwindowCount);
    const std::string file = settingsPath("MDLlist_" + number);
    ASSERT_TRUE(rt::FolderItem(file).Exists());
    EXPECT_EQ(bm::test::readFileBytes(file).find("pa55word"), std::string::npos);

    SettingsWindow* restored = newWindow();
    restored->MP_ListRead(number);
    ASSERT_EQ(restored->ListBox1().ListCount(), 2);
    EXPECT_EQ(restored->ListBox1().Cell(1, 3), "3");
    // The password is back although the list file lacks it, so saving and reading must also use
    // the credential store.
    EXPECT_EQ(field(*restored, "3", ListInfoRecord::Authorization), "me\x02pa55word\x02"
                                                                    "0");
    EXPECT_EQ(restored->EditField1().Text(), "名前");
    EXPECT_EQ(restored->StaticText3().Text(), "0/2");
    EXPECT_FALSE(restored->p_PrefSetCheck);

    // New items never take a restored number.
    restored->MP_AddDownloadItem("http://h/d.zip", "", "", "");
    // The next number follows the highest one restored, 3, and not the count of items. Two items
    // plus one would give 3 again and overwrite the record of c.zip.
    EXPECT_EQ(restored->ListBox1().Cell(2, 3), "4");
    EXPECT_EQ(field(*restored, "3", ListInfoRecord::URL), "http://h/c.zip");

    // The file read stays until the restored window has saved its own.
    EXPECT_TRUE(rt::FolderItem(file).Exists());
    restored->MP_ListSave();
    EXPECT_TRUE(
        rt::FolderItem(settingsPath("MDLlist_" + std::to_string(restored->p_MDLwindowCount)))
            .Exists());
    // The restored window saves under its own number, which differs from the one it read, so the
    // old file can go once the new one exists.
    EXPECT_FALSE(rt::FolderItem(file).Exists());
}

TEST_F(DownloadWindowMSettingsTest, SavingIsOffWithTheSetting) {
    w->MP_AddDownloadItem("http://h/a.zip", "", "", "");
    // Switched off after the window opened and got its item, so the setting has to be looked at
    // when saving.
    pref->MDLwindowListSave = 0;
    w->MP_ListSave();
    EXPECT_FALSE(
        rt::FolderItem(settingsPath("MDLlist_" + std::to_string(w->p_MDLwindowCount))).Exists());
}

// --- the cookie page -----------------------------------------------------------------

class CookiePageTest : public DownloadWindowMSettingsTest {
protected:
    // One server serves the whole suite, so TearDown clears it between tests; otherwise one test's
    // answers and requests could reach the next.
    static void SetUpTestSuite() { server_ = new bm::test::ScriptedServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void TearDown() override {
        server_->clear();
        DownloadWindowMSettingsTest::TearDown();
    }
    // A page with four cookies, of which three belong to the host: two with a path and one bare.
    // The fourth names another domain and must be dropped. The form's tag is in upper case, so a
    // search for "<form" as written would miss it.
    static bm::test::ServerCase loginPage() {
        const std::string body =
            "<html><FORM ACTION=\"/login\" METHOD=\"POST\"><Input Type=\"text\" Name=\"id\">"
            "<input type=\"password\" name=\"pw\"></FORM></html>";
        bm::test::ServerCase c;
        c.name = "login page";
        c.reply = {"HTTP/1.1 200 OK\r\n"
                   "Set-Cookie: session=abc; path=/\r\n"
                   "Set-Cookie: lang=ja; path=/\r\n"
                   "Set-Cookie: theme=dark\r\n"
                   "Set-Cookie: track=1; domain=other.example; path=/\r\n"
                   "Content-Type: text/html; charset=utf-8\r\n"
                   "Content-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body};
        return c;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/"; }
    // The arrows show while a fetch is running, so their vanishing marks its end; false means the
    // wait ran out. They are hidden before a fetch too, so this alone does not prove that one took
    // place.
    bool fetchEnds() {
        return bm::test::spinUntil([&] { return !w->ChasingArrows1().Visible(); });
    }

    static bm::test::ScriptedServer* server_;
};

bm::test::ScriptedServer* CookiePageTest::server_ = nullptr;

TEST_F(CookiePageTest, ThreeCookiesOneFormAndNoCookieForAnotherDomain) {
    server_->setDefaultCase(loginPage());
    w->EditField5().SetText(url());
    click(w->PushButton4());
    ASSERT_TRUE(fetchEnds());
    ASSERT_TRUE(bm::test::spinUntil([&] { return w->ListBox2().ListCount() == 3; }));
    Strings texts;
    for (int row = 0; row < w->ListBox2().ListCount(); ++row)
        texts.push_back(w->ListBox2().Cell(row, 1));
    // Sorted so that the check does not depend on the order in which cookies are listed.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (Strings{"lang=ja; path=/", "session=abc; path=/", "theme=dark"}));
    EXPECT_EQ(w->ListBox2().Cell(0, 0), url());
    EXPECT_EQ(w->formAddresses, (Strings{url()}));

    // Again: the same cookies replace themselves, and go with the request.
    click(w->PushButton4());
    // Waits for the second form request first, a result that the earlier fetch cannot have left
    // behind; the hidden arrows alone could.
    ASSERT_TRUE(bm::test::spinUntil([&] { return w->formAddresses.size() == 2; }));
    ASSERT_TRUE(fetchEnds());
    ASSERT_TRUE(bm::test::spinUntil([&] { return server_->requests().size() == 2; }));
    EXPECT_EQ(w->ListBox2().ListCount(), 3);
    EXPECT_EQ(w->p_SetCookie.size(), 3u);
    const std::string second = server_->requests()[1];
    EXPECT_NE(second.find("session=abc"), std::string::npos) << second;
    EXPECT_EQ(second.find("track=1"), std::string::npos) << second;

    // "削除" takes the selected cookie away.
    w->ListBox2().SetSelected(0, true);
    click(w->PushButton5());
    EXPECT_EQ(w->ListBox2().ListCount(), 2);
    EXPECT_EQ(w->p_SetCookie.size(), 2u);
}

TEST_F(CookiePageTest, EmptyURLFieldAsksForOneAndAFailedFetchChangesNothing) {
    expectMessage();
    click(w->PushButton4());
    EXPECT_EQ(messages(), (Strings{"クッキー取得先URLを入力してください"}));
    EXPECT_FALSE(w->ChasingArrows1().Visible());

    bm::test::ServerCase closing;
    closing.name = "closes";
    closing.closeWithoutAnswer = true;
    server_->setDefaultCase(closing);
    // Put in beforehand so that a failed fetch that cleared the cookies would be noticed.
    w->p_SetCookie = {"http://x.example/\x01"
                      "k=v"};
    w->EditField5().SetText(url());
    click(w->PushButton4());
    ASSERT_TRUE(fetchEnds());
    EXPECT_EQ(w->p_SetCookie.size(), 1u);
    EXPECT_TRUE(w->formAddresses.empty());
}

// --- timed start ------------------------------------------------------------------------

class TimedStartTest : public DownloadWindowMSettingsTest {
protected:
    // The base has to run first, since it creates w. The clock function reads nowMs at each call,
    // so changing that field is enough to move time.
    void SetUp() override {
        DownloadWindowMSettingsTest::SetUp();
        CountDownTimer::SetClock([this] { return nowMs; });
        // Sets the toggle and then calls its handler directly, which opens the drawer.
        w->BevelButton8().SetValue(true);
        w->BevelButton8_Action();
        ASSERT_TRUE(w->p_TimerWindow);
        drawer = w->p_TimerWindow.get();
    }
    // Moves the clock and then ticks the count-down by hand, so no test waits for real time.
    void tickAt(std::int64_t ms) {
        nowMs = ms;
        w->Timer3().Tick();
    }

    // Start of the test clock in milliseconds; 5'001'000 in a test is thus one second later.
    std::int64_t nowMs = 5'000'000;
    TimerWindow* drawer = nullptr;
};

TEST_F(TimedStartTest, CountDownShowsTheTimeLeftAndStartsTheQueue) {
    EXPECT_EQ(drawer->StaticText11().Text(), "分後に開始");
    EXPECT_EQ(drawer->StaticText4().Text(), "分に開始");
    EXPECT_EQ(drawer->Height(), w->Height() - 50);
    w->MP_AddDownloadItem("http://h/a.zip", "", "", "");
    // One minute with no hours gives a count-down of 60 seconds.
    drawer->EditField3().SetText("1");
    click(drawer->BevelButton7());
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーON");
    EXPECT_EQ(w->Timer3().CountDownTime, 60);
    EXPECT_EQ(w->Timer3().Mode(), rt::Timer::ModeMultiple);

    tickAt(5'001'000);
    EXPECT_EQ(w->Title(), "開始まであと59秒");
    // The flag is set by hand to make the title speak of the end instead of the start, with 60 -
    // 30 = 30 seconds left. It is cleared before the count-down expires, since the timer would
    // otherwise end a run and not start one.
    w->p_DownloadStartCheck = true;
    tickAt(5'030'000);
    EXPECT_EQ(w->Title(), "終了まであと30秒");
    w->p_DownloadStartCheck = false;
    tickAt(5'060'000);
    EXPECT_EQ(w->Title(), "RevevUzovavuduz");
    EXPECT_EQ(w->startPushes, 1);
    EXPECT_FALSE(drawer->BevelButton7().Value());
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーOFF");
    EXPECT_EQ(w->Timer3().Mode(), rt::Timer::ModeOff);
}

// The drawer follows the run: a start or a stop by hand switches its toggle
// off, and its labels say whether the timer would start or end the run.
TEST_F(TimedStartTest, StartAndStopByHandSwitchTheDrawerOffAndRelabelIt) {
    w->p_DLFolder = home.path().toStdString() + "/downloads";
    w->MP_AddDownloadItem("http://127.0.0.1:9/a.zip", "", "", "");
    drawer->EditField3().SetText("1");
    click(drawer->BevelButton7());
    ASSERT_EQ(drawer->BevelButton7().Caption(), "タイマーON");

    // The qualified call bypasses the recording override, so the real start runs while realRuns
    // stays false.
    w->DownloadWindowM::MP_StartPush();
    EXPECT_TRUE(w->p_DownloadStartCheck);
    EXPECT_FALSE(drawer->BevelButton7().Value());
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーOFF");
    EXPECT_EQ(drawer->StaticText11().Text(), "分後に終了");
    EXPECT_EQ(drawer->StaticText4().Text(), "分に終了");

    // Armed a second time during the run, so that the stop has a toggle to switch off as well.
    click(drawer->BevelButton7());
    ASSERT_EQ(drawer->BevelButton7().Caption(), "タイマーON");
    w->DownloadWindowM::MP_AllStop(false);
    EXPECT_FALSE(w->p_DownloadStartCheck);
    EXPECT_FALSE(drawer->BevelButton7().Value());
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーOFF");
    EXPECT_EQ(drawer->StaticText11().Text(), "分後に開始");
    EXPECT_EQ(drawer->StaticText4().Text(), "分に開始");
}

// What the drawer shows is what is armed: with the clock time armed, every
// way the window switches the drawer's toggle off also disarms the timers,
// so that the clock never restarts a finished queue or stops a new run.
TEST_F(TimedStartTest, EveryWayTheWindowSwitchesTheDrawerOffDisarmsTheClock) {
    struct Way {
        const char* name;
        bool running; // a run is started before the clock is armed
        std::function<void(SettingsWindow&)> act;
    };
    const Way ways[] = {
        {"a start by hand", false,
         [](SettingsWindow& win) {
             win.MP_StartPush();
         }},
        {"a stop by hand", true,
         [](SettingsWindow& win) {
             // The same call as for a start: pushed while a run is active, it stops the run.
             win.MP_StartPush();
         }},
        {"the run ends", true,
         [](SettingsWindow& win) {
             win.MP_AllStop(true);
         }},
        {"a preset is loaded", false,
         [](SettingsWindow& win) {
             win.PopupMenu14().SetListIndex(3);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        SettingsWindow* win = newWindow();
        // The disarming is done by the real start and stop, so recording them alone would not test
        // it.
        win->realRuns = true;
        win->p_DLFolder = home.path().toStdString() + "/downloads";
        win->MP_AddDownloadItem("http://127.0.0.1:9/a.zip", "", "", "");
        win->BevelButton8().SetValue(true);
        win->BevelButton8_Action();
        TimerWindow& d = *win->p_TimerWindow;
        if (way.running) {
            win->MP_StartPush();
            ASSERT_TRUE(win->p_DownloadStartCheck);
        }
        // Selects the clock time instead of the count-down; the hour menu's row is the hour
        // itself, here 2.
        d.RadioButton2().SetValue(true);
        d.PopupMenu10().SetListIndex(2);
        click(d.BevelButton7());
        // Without this the checks for ModeOff below would also pass for a clock that was never
        // armed.
        ASSERT_EQ(win->ScheduleTimer1().Mode(), rt::Timer::ModeMultiple);

        way.act(*win);

        EXPECT_FALSE(d.BevelButton7().Value());
        EXPECT_EQ(d.BevelButton7().Caption(), "タイマーOFF");
        EXPECT_EQ(win->ScheduleTimer1().Mode(), rt::Timer::ModeOff) << "the clock stays armed";
        EXPECT_EQ(win->Timer3().Mode(), rt::Timer::ModeOff);
        // Ends a run that the way left active, as the start by hand does, before the next window
        // is opened.
        win->MP_AllStop(false);
    }
}

TEST_F(TimedStartTest, FiringOnAnEmptyQueueOnlyResetsTheDrawer) {
    drawer->EditField1().SetText("1");
    drawer->EditField3().SetText("30");
    click(drawer->BevelButton7());
    // One hour and 30 minutes: 3600 + 1800 seconds.
    EXPECT_EQ(w->Timer3().CountDownTime, 5400);
    // Calls the expiry directly instead of waiting for it; with no items in the queue it must not
    // reach MP_StartPush.
    w->ScheduleTimer1_JustTime("開始");
    EXPECT_EQ(w->startPushes, 0);
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーOFF");
}

TEST_F(TimedStartTest, NothingToCountIsRefused) {
    drawer->EditField1().SetText("abc");
    // The click has already checked the toggle, so a refusal has to switch it back as well as
    // leave the timer off.
    click(drawer->BevelButton7());
    EXPECT_FALSE(drawer->BevelButton7().Value());
    EXPECT_EQ(drawer->BevelButton7().Caption(), "タイマーOFF");
    EXPECT_EQ(w->Timer3().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->Title(), "RevevUzovavuduz");
}

// A count-down longer than the timer holds (2^31 - 1 seconds, some 68
// years), or no number at all, is refused as one of no length is.
TEST_F(TimedStartTest, ACountDownPastTheLongestIsRefused) {
    struct Typed {
        const char* hours;
        const char* minutes;
        bool armed;
    };
    // The limit lies between the last two rows: 596523 hours are 2,147,482,800 seconds and fit,
    // while 596524 are 2,147,486,400 and do not. 1e400 is beyond a double, and -1e20 shows that a
    // large negative number is refused as well.
    const Typed rows[] = {
        {"1e20", "0", false},  {"1e400", "0", false},  {"-1e20", "5", false},
        {"0", "1e400", false}, {"596524", "0", false}, {"596523", "0", true},
    };
    for (const Typed& row : rows) {
        SCOPED_TRACE(std::string(row.hours) + " h " + row.minutes + " min");
        drawer->EditField1().SetText(row.hours);
        drawer->EditField3().SetText(row.minutes);
        click(drawer->BevelButton7());
        EXPECT_EQ(drawer->BevelButton7().Value(), row.armed);
        EXPECT_EQ(w->Timer3().Mode(), row.armed ? rt::Timer::ModeMultiple : rt::Timer::ModeOff);
        // An accepted row is switched off again, so the next one starts with an unchecked toggle;
        // clicking a checked one would disarm instead.
        if (drawer->BevelButton7().Value())
            click(drawer->BevelButton7());
        ASSERT_EQ(w->Timer3().Mode(), rt::Timer::ModeOff);
    }
}

TEST_F(TimedStartTest, ClockTimeAndSwitchingOffDisarmsBoth) {
    drawer->RadioButton2().SetValue(true);
    // In these menus the row equals the value, so row 12 is December and row 24 the 24th.
    drawer->PopupMenu2().SetListIndex(12);
    drawer->PopupMenu8().SetListIndex(24);
    drawer->PopupMenu10().SetListIndex(9);
    drawer->PopupMenu11().SetListIndex(5);
    click(drawer->BevelButton7());
    EXPECT_EQ(w->Title(), "12月24日9時5分  ダウンロード開始");
    EXPECT_EQ(w->ScheduleTimer1().MM, 12);
    EXPECT_EQ(w->ScheduleTimer1().Dd, 24);
    EXPECT_EQ(w->ScheduleTimer1().Hd, 9);
    EXPECT_EQ(w->ScheduleTimer1().Md, 5);
    EXPECT_EQ(w->ScheduleTimer1().Period(), 1000);
    EXPECT_EQ(w->ScheduleTimer1().Mode(), rt::Timer::ModeMultiple);
    // Month and day given as 0 are left out of the text, and the last argument chooses the wording
    // for an end instead of a start.
    EXPECT_EQ(TimerWindow::TimePrintText(0, 0, 0, 30, true), "0時30分  ダウンロード終了");

    // Hiding the drawer keeps the timer armed; switching its toggle off in
    // the other mode disarms both.
    w->BevelButton8().SetValue(false);
    w->BevelButton8_Action();
    EXPECT_FALSE(drawer->Visible());
    EXPECT_EQ(w->ScheduleTimer1().Mode(), rt::Timer::ModeMultiple);
    // Armed directly, so that both timers run at once and the click has to stop the one that does
    // not belong to the selected mode too.
    w->Timer3().Arm(100);
    drawer->RadioButton1().SetValue(true);
    click(drawer->BevelButton7());
    EXPECT_EQ(w->ScheduleTimer1().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->Timer3().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w->Title(), "RevevUzovavuduz");

    // One drawer per window, however often it is shown; opened while a run
    // is active it offers to end it.
    w->p_DownloadStartCheck = true;
    w->BevelButton8().SetValue(true);
    w->BevelButton8_Action();
    EXPECT_EQ(w->p_TimerWindow.get(), drawer);
    EXPECT_EQ(drawer->StaticText11().Text(), "分後に終了");
    EXPECT_EQ(drawer->StaticText4().Text(), "分に終了");
    w->p_DownloadStartCheck = false;
    rt::SaveScreenshot(*drawer, "multi_TimerWindow");
}

} // namespace
