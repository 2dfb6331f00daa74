#include "items/ui/MItemInfoWindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "items/SheetTexts.h"
#include "multi/ListInfoRecord.h"
#include "multi/MItemRequest.h"
#include "multi/ui/DownloadWindowM.h"
#include "multi/ui/MItemSheetOwner.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "single/DownloadWindowItem.h"
#include "single/ui/DownloadWindow.h"
#include "single/ui/SItemSheetOwner.h"
#include "support/LoopbackName.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/ui/CloseWindows.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;
using Rows = std::vector<std::string>;

// The sheet as the user sees it over its download window: the owner's
// picture with the sheet's drawn on it, hanging from the top of the content
// as a sheet does (saved only when BM_SCREENSHOT_DIR is set).
void saveOver(const rt::Window& owner, const rt::Window& sheet, const std::string& name) {
    const QString dir = qEnvironmentVariable("BM_SCREENSHOT_DIR");
    if (dir.isEmpty() || !owner.qtWindow() || !sheet.qtWindow())
        return;
    QDir().mkpath(dir);
    QPixmap base = owner.qtWindow()->grab();
    const QPixmap top = sheet.qtWindow()->grab();
    if (base.width() < top.width() || base.height() < top.height())
        base = base.scaled(std::max(base.width(), top.width() + 20),
                           std::max(base.height(), top.height() + 20));
    QPainter p(&base);
    p.drawPixmap((base.width() - top.width()) / 2, 0, top);
    p.end();
    base.save(QDir(dir).filePath(QString::fromStdString(name) + ".png"), "PNG");
}

Rows rowsOf(const rt::Listbox& list) {
    Rows rows;
    for (int r = 0; r < list.ListCount(); ++r)
        rows.push_back(list.Cell(r, 0));
    return rows;
}

Rows rowsOf(const rt::PopupMenu& popup) {
    Rows rows;
    for (int r = 0; r < popup.ListCount(); ++r)
        rows.push_back(popup.List(r));
    return rows;
}

std::string messageAt(const rt::TestDialogs& dialogs, std::size_t i) {
    return i < dialogs.Questions().size() ? dialogs.Questions()[i].text : std::string();
}

class MItemInfoWindowTest : public ::testing::Test {
protected:
    void SetUp() override { InterfaceTexts::SetTable("", {}); }
    void TearDown() override {
        bm::test::CloseEveryWindow();
        spinUntil([] { return false; }, 30);
        MItemInfoWindow::NewFormWindow = nullptr;
        InterfaceTexts::Reset();
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
};

// --------------------------------------------------------------- openers

class QuietWindowM : public DownloadWindowM {
public:
    void MP_ListSave() override {}
};

TEST_F(MItemInfoWindowTest, OpensOverTheMultiDownloadWindowWithItsSelectedItems) {
    pref->DownloadWindowMWidth = 680;
    pref->AuthorizationCheck = 1;
    pref->AuthorizationID = "me";
    pref->AuthorizationPass = "settings-password";
    pref->AuthorizationOption = 1;
    QuietWindowM w;
    w.EnsureOpen();
    w.Show();
    w.p_SetCookie = {"http://site/dir/\x01sid=42; path=/"};
    w.p_ReTryTimerTicks = 15000;
    for (const char* url : {"http://h/a.zip", "http://h/b.zip", "http://h/c.zip"})
        w.MP_AddDownloadItem(url, "", "", "");
    ListInfoRecord(w.p_ListInfo, w.ListBox1().Cell(0, 3)).Set(ListInfoRecord::TimeOut, "30");
    w.ListBox1().SetSelected(0, true);
    w.ListBox1().SetSelected(1, true);

    w.MP_SelectItemInfo();
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);
    auto* owner = dynamic_cast<MItemSheetOwner*>(sheet->p_Owner.get());
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(&owner->Window(), &w);
    EXPECT_EQ(sheet->AttachedTo(), &w);
    EXPECT_EQ(sheet->EditField1().Text(), "---");
    EXPECT_EQ(sheet->allEditfield4().Text(), "---") << "the two time-outs differ";
    EXPECT_EQ(sheet->StaticText6().Text(), "場所：" + w.p_DLFolder) << "a full-width colon";
    EXPECT_EQ(sheet->EditField4().Text(), "15");
    EXPECT_TRUE(sheet->EditField4().Enabled());
    EXPECT_EQ(sheet->allEditfield1().Text(), "me");
    EXPECT_EQ(sheet->allEditfield2().Text(), "") << "the settings' password is never shown";
    EXPECT_EQ(sheet->PopupMenu13().ListIndex(), 1);
    // The window's cookies are offered as name=value pairs, not as their
    // origins or whole Set-Cookie texts.
    EXPECT_EQ(rowsOf(sheet->ListBox2()), Rows{"sid=42"});
    EXPECT_EQ(rowsOf(sheet->PopupMenu3()), Rows{"ランダム"});
    EXPECT_EQ(rowsOf(sheet->PopupMenu13()), (Rows{"リクエスト時に送信", "毎回送信"}));
    EXPECT_EQ(sheet->PopupMenu6().ListCount(), 10);
    EXPECT_EQ(sheet->Width(), 469);
    EXPECT_EQ(sheet->Height(), 457);

    saveOver(w, *sheet, "MItemInfoWindow_over_DownloadWindowM");
    for (int tab : {1, 2}) {
        sheet->TabPanel1().SetValue(tab);
        rt::SaveScreenshot(*sheet, "MItemInfoWindow_tab" + std::to_string(tab + 1));
    }

    sheet->PushButton2().Push();
    EXPECT_TRUE(sheet->IsClosed());
    // No row selected: no sheet.
    w.ListBox1().SetSelected(0, false);
    w.ListBox1().SetSelected(1, false);
    rt::Window* before = w.p_ItemInfoWindow.get();
    w.MP_SelectItemInfo();
    EXPECT_EQ(w.p_ItemInfoWindow.get(), before);
}

// The window's cookies shown on the sheet stay the window's: "設定" does not
// copy them into the items, where they would lose their origin and go to
// every host. A row the user adds is the items' own.
TEST_F(MItemInfoWindowTest, TheWindowsCookiesAreNotCopiedIntoTheItems) {
    pref->DownloadWindowMWidth = 680;
    QuietWindowM w;
    w.EnsureOpen();
    w.p_SetCookie = {"http://a/\x01sid=1; path=/; secure"};
    w.p_ReTryTimerTicks = 15000;
    w.p_DownloadBufferSize = 64;
    w.p_TimeOut = 30;
    w.p_Retry = 3;
    w.MP_AddDownloadItem("http://b/x.zip", "", "", "");
    w.ListBox1().SetSelected(0, true);
    const ListInfoRecord item(w.p_ListInfo, w.ListBox1().Cell(0, 3));
    for (const bool addOwn : {false, true}) {
        SCOPED_TRACE(addOwn ? "with a row of the user's" : "as shown");
        w.MP_SelectItemInfo();
        auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
        ASSERT_NE(sheet, nullptr);
        if (addOwn)
            sheet->ListBox2().AddRow("mine=2");
        sheet->PushButton1().Push();
        EXPECT_TRUE(sheet->IsClosed());
        EXPECT_EQ(item.Get(ListInfoRecord::Cookies), addOwn ? "mine=2\x02" : "");
    }
}

// "設定" with no row chosen any more writes nothing and closes the sheet,
// whatever the number fields hold.
TEST_F(MItemInfoWindowTest, SetWithNoRowSelectedClosesWithoutAMessage) {
    pref->DownloadWindowMWidth = 680;
    QuietWindowM w;
    w.EnsureOpen();
    w.MP_AddDownloadItem("http://h/x.zip", "", "", "");
    w.ListBox1().SetSelected(0, true);
    w.MP_SelectItemInfo();
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);
    sheet->allEditfield4().SetText("abc");
    w.ListBox1().SetSelected(0, false);
    sheet->PushButton1().Push();
    EXPECT_TRUE(sheet->IsClosed());
    EXPECT_TRUE(dialogs.Questions().empty()) << messageAt(dialogs, 0);
}

class SingleWindowTest : public MItemInfoWindowTest {
protected:
    DownloadWindow* open() {
        DownloadWindow* w = DownloadWindow::New();
        w->Show();
        w->MP_ReadDownloadList("http://h/current.zip\rhttp://h/1.zip\rhttp://h/2.zip", "", false);
        return w;
    }
    // Opens the sheet over `w` as the user does: for the current item through
    // the settings button's second row, else for the first row selected.
    static MItemInfoWindow* openSheet(DownloadWindow* w, bool current = false) {
        if (current) {
            QMenu* menu = static_cast<QToolButton*>(w->BevelButton2().widget())->menu();
            if (menu == nullptr) {
                ADD_FAILURE() << "the settings button has no menu";
                return nullptr;
            }
            menu->actions().at(1)->trigger();
        } else {
            w->ListBox1().SetSelected(0, true);
            w->MP_SelectItemInfo();
        }
        return dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
    }
};

TEST_F(SingleWindowTest, OpensOverTheSingleDownloadWindowForRowsAndForTheCurrentItem) {
    pref->AuthorizationCheck = 1;
    pref->AuthorizationID = "me";
    pref->AuthorizationPass = "settings-password";
    pref->TimeOut = 12;
    DownloadWindow* w = open();
    MItemInfoWindow* rows = openSheet(w);
    ASSERT_NE(rows, nullptr);
    auto* rowsOwner = dynamic_cast<SItemSheetOwner*>(rows->p_Owner.get());
    ASSERT_NE(rowsOwner, nullptr);
    EXPECT_EQ(&rowsOwner->Window(), w);
    EXPECT_FALSE(rowsOwner->CurrentItem());
    EXPECT_EQ(rows->EditField1().Text(), "http://h/1.zip");
    EXPECT_EQ(rows->allEditfield4().Text(), "12");
    EXPECT_EQ(rows->allEditfield2().Text(), "");
    EXPECT_FALSE(rows->allEditfield3().Enabled());
    EXPECT_FALSE(rows->EditField4().Enabled());
    EXPECT_EQ(rows->allEditfield3().Text(), "5");
    EXPECT_EQ(rows->EditField4().Text(), "5");
    EXPECT_EQ(rowsOf(rows->ListBox2()), Rows{});
    saveOver(*w, *rows, "MItemInfoWindow_over_DownloadWindow");
    rows->PushButton2().Push();

    // The settings button's second row: the current item.
    QMenu* menu = static_cast<QToolButton*>(w->BevelButton2().widget())->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    auto* current = dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, rows);
    auto* currentOwner = dynamic_cast<SItemSheetOwner*>(current->p_Owner.get());
    ASSERT_NE(currentOwner, nullptr);
    EXPECT_TRUE(currentOwner->CurrentItem());
    EXPECT_EQ(currentOwner->StageIndexAtOpen(), w->p_StageIndex);
    EXPECT_EQ(current->EditField1().Text(), "http://h/current.zip");
    saveOver(*w, *current, "MItemInfoWindow_over_DownloadWindow_current");
}

// The cookies handed to the window are kept under the source's origin; a
// source without a host, which would send them everywhere, is refused, and
// the mark "---" is no cookie.
TEST_F(SingleWindowTest, CookiesGoToTheWindowUnderTheOriginOfTheirSource) {
    DownloadWindow* w = open();
    MItemInfoWindow* sheet = openSheet(w);
    ASSERT_NE(sheet, nullptr);
    sheet->ListBox2().AddRow("a=1");
    sheet->ListBox2().AddRow("---");
    w->p_Cookie = {"http://old/\x01"
                   "old=1"};
    sheet->EditField5().SetText("http://");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    sheet->PushButton9().Push();
    EXPECT_EQ(messageAt(dialogs, 0), "クッキー取得先URLを入力してください");
    EXPECT_EQ(w->p_Cookie, Rows{"http://old/\x01"
                                "old=1"});
    sheet->EditField5().SetText("http://site/dir/page.cgi");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    sheet->PushButton9().Push();
    EXPECT_EQ(w->p_Cookie, Rows{"http://site/dir/\x01"
                                "a=1"});
}

// The single-download window's sheet, for rows and for the current item:
// an edit of the ID alone is written with the password the item holds.
TEST_F(SingleWindowTest, AnIDEditKeepsTheItemsPassword) {
    DownloadWindow* w = open();
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current ? "the current item" : "a row");
        const std::string index = current ? w->p_StageIndex : w->ListBox1().Cell(0, 1);
        w->p_ListInfo->SetValue(index + "#9", "user\x02pw\x02"
                                              "0");
        MItemInfoWindow* sheet = openSheet(w, current);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->allEditfield1().Text(), "user");
        sheet->allEditfield1().SetText("other");
        // The bare settings of the test give a buffer of 0 KB, which is refused.
        sheet->allEditfield6().SetText("64");
        sheet->PushButton1().Push();
        EXPECT_TRUE(sheet->IsClosed()) << messageAt(dialogs, 0);
        EXPECT_EQ(w->p_ListInfo->Value(index + "#9"), "other\x02pw\x02"
                                                      "0");
    }
}

// The settings' default account fills the sheet's ID and send mode for an
// item without an account of its own, never its password: an edit of the
// ID alone leaves such an item without one, for rows and for the current
// item alike.
TEST_F(SingleWindowTest, AnIDEditGivesNoItemTheSettingsPassword) {
    pref->AuthorizationCheck = 1;
    pref->AuthorizationID = "me";
    pref->AuthorizationPass = "settings-password";
    pref->AuthorizationOption = 1;
    DownloadWindow* w = open();
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current ? "the current item" : "a row");
        const std::string index = current ? w->p_StageIndex : w->ListBox1().Cell(0, 1);
        MItemInfoWindow* sheet = openSheet(w, current);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->allEditfield1().Text(), "me");
        EXPECT_EQ(sheet->PopupMenu13().ListIndex(), 1);
        sheet->allEditfield1().SetText("other");
        sheet->allEditfield6().SetText("64");
        sheet->PushButton1().Push();
        EXPECT_TRUE(sheet->IsClosed()) << messageAt(dialogs, 0);
        EXPECT_FALSE(w->p_ListInfo->HasKey(index + "#9")) << w->p_ListInfo->Value(index + "#9");
    }
}

// ------------------------------------------------------------ Set, Cancel

TEST_F(SingleWindowTest, SetRefusesNumbersThatAreNotNumbersAndKeepsTheSheetOpen) {
    DownloadWindow* w = open();
    MItemInfoWindow* sheet = openSheet(w);
    ASSERT_NE(sheet, nullptr);
    sheet->allEditfield4().SetText("thirty");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    sheet->PushButton1().Push();
    EXPECT_EQ(messageAt(dialogs, 0), "タイムアウトには数値を入力してください");
    EXPECT_FALSE(sheet->IsClosed());
    sheet->allEditfield4().SetText("30");
    // The bare settings of the test give a buffer of 0 KB, which is refused too.
    sheet->allEditfield6().SetText("64");
    sheet->PushButton1().Push();
    EXPECT_TRUE(sheet->IsClosed()) << messageAt(dialogs, 1);
}

TEST_F(MItemInfoWindowTest, SetWithoutOwnerDoesNothingAndEditorsFillTheirFields) {
    MItemInfoWindow sheet;
    sheet.Show();
    sheet.PushButton1().Push();
    EXPECT_FALSE(sheet.IsClosed());
    sheet.PopupMenu2().SetListIndex(4);
    EXPECT_EQ(sheet.EditField3().Text(), "Brackenmoore 5.0.2");
    sheet.allEditfield9().SetText("a=1");
    EXPECT_TRUE(sheet.CheckBox1().Value());
    sheet.allEditfield9().SetText("");
    EXPECT_FALSE(sheet.CheckBox1().Value());
    sheet.PopupMenu6().SetListIndex(3);
    EXPECT_EQ(sheet.p_DirectoryDownload, "3");
    sheet.p_Authorization = {"http://a/\tida\tpa", "http://a/\tida2\tpa2"};
    sheet.PopupMenu7().AddRows({"http://a/", "http://a/"});
    sheet.PopupMenu7().SetListIndex(0);
    EXPECT_EQ(sheet.allEditfield1().Text(), "ida2");
    EXPECT_EQ(sheet.allEditfield2().Text(), "pa2");
    dialogs.AnswerFolder("/tmp");
    sheet.PushButton3().Push();
    EXPECT_EQ(sheet.p_DownloadFolder, "/tmp/");
    EXPECT_EQ(sheet.StaticText6().Text(), "場所:/tmp/");
    EXPECT_EQ(rowsOf(sheet.PopupMenu4()), Rows{"/tmp/"});
    EXPECT_EQ(sheet.Values().authPass, "pa2");
}

// ------------------------------------------------------ form sender link

TEST_F(MItemInfoWindowTest, AFormSenderLeftOpenDropsItsSendOnceTheSheetIsGone) {
    std::vector<std::pair<std::string, bool>> opened;
    items::FormSenderLink kept;
    MItemInfoWindow::NewFormWindow = [&](const items::FormSenderLink& link,
                                         const std::string& address, const std::string& forms) {
        opened.emplace_back(address + "|" + forms, link.RedirectForm());
        kept = link;
    };
    auto sheet = std::make_unique<MItemInfoWindow>();
    sheet->Show();
    sheet->allEditfield8().SetText("http://h/form.html");
    sheet->CookieSocket2_HTMLform(
        std::string("<form Action=\"/send\" method=\"POST\"><!-- x --><input name=a>") +
        std::string("\0\1", 2));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].second);
    EXPECT_EQ(opened[0].first, "http://h/form.html|<form Action=\"/send\" method=\"POST\"><input "
                               "name=a>" +
                                   std::string("\0\1", 2));
    sheet->CookieSocket2_HTMLform("<form action=\"/x\" method=\"put\">");
    EXPECT_EQ(opened.size(), 1u) << "no form sender for a method other than post or get";

    EXPECT_TRUE(kept.Alive());
    kept.SendAtDownload("http://h/send", "a=1&b=2");
    EXPECT_EQ(sheet->EditField1().Text(), "http://h/send");
    EXPECT_EQ(sheet->allEditfield9().Text(), "a=1&b=2");
    EXPECT_TRUE(sheet->CheckBox1().Value());

    sheet->PushButton2().Push();
    EXPECT_FALSE(kept.Alive());
    kept.SendAtDownload("http://h/late", "late=1");
    kept.SendNow("http://h/late", "late=1", false);
    EXPECT_EQ(sheet->EditField1().Text(), "http://h/send");
    sheet.reset();
    kept.SendAtDownload("http://h/later", "x=1");
    kept.SendNow("http://h/later", "x=1", true);
    EXPECT_FALSE(kept.Alive());
}

TEST_F(MItemInfoWindowTest, AFormsAnswerListsItsLinksAndARedirectItsTarget) {
    MItemInfoWindow sheet;
    sheet.Show();
    sheet.CookieSocket2_FormRedirect("HTTP/1.1 200 OK\r\nLink: http://h/head\r\n\r\n<a "
                                     "href=\"http://h/a.zip\">a</a>\r\n\r\n<a "
                                     "href=\"https://h/s\">s</a>",
                                     false);
    EXPECT_EQ(rowsOf(sheet.ListBox1()), (Rows{"http://h/head", "http://h/a.zip"}));
    EXPECT_EQ(sheet.p_FormRedirectHTML,
              "<a href=\"http://h/a.zip\">a</a>\r\n\r\n<a href=\"https://h/s\">s</a>");
    EXPECT_TRUE(sheet.BevelButton2().Enabled());
    EXPECT_FALSE(sheet.PushButton8().Enabled());
    sheet.ListBox1().SetListIndex(1);
    EXPECT_TRUE(sheet.PushButton8().Enabled());
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    sheet.PushButton8().Push();
    EXPECT_EQ(sheet.EditField1().Text(), "http://h/a.zip");
    EXPECT_EQ(messageAt(dialogs, 0), "URLを置き換えました");

    sheet.CookieSocket2_FormRedirect("http://h/next", true);
    EXPECT_EQ(rowsOf(sheet.ListBox1()), Rows{"http://h/next"});
    EXPECT_EQ(sheet.p_FormRedirectHTML,
              "<a href=\"http://h/a.zip\">a</a>\r\n\r\n<a href=\"https://h/s\">s</a>");
}

// ------------------------------------------------------------- the probe

class ProbeTest : public MItemInfoWindowTest {
protected:
    static void SetUpTestSuite() {
        a_ = new ScriptedServer;
        b_ = new ScriptedServer;
    }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
    }
    void SetUp() override {
        MItemInfoWindowTest::SetUp();
        a_->clear();
        b_->clear();
        sheet = std::make_unique<MItemInfoWindow>();
        sheet->Show();
    }
    void TearDown() override {
        sheet.reset();
        MItemInfoWindowTest::TearDown();
    }
    static std::string at(const ScriptedServer* s, const std::string& path,
                          const std::string& host = "127.0.0.1") {
        return "http://" + host + ":" + std::to_string(s->port()) + path;
    }
    static ServerCase answer(std::string head) {
        ServerCase c;
        c.reply = {std::move(head)};
        return c;
    }
    bool probe(const std::string& url) {
        sheet->EditField1().SetText(url);
        sheet->BevelButton1().Action();
        return spinUntil([&] { return !sheet->ChasingArrows2().Visible(); });
    }

    static ScriptedServer* a_;
    static ScriptedServer* b_;
    std::unique_ptr<MItemInfoWindow> sheet;
};

ScriptedServer* ProbeTest::a_ = nullptr;
ScriptedServer* ProbeTest::b_ = nullptr;

TEST_F(ProbeTest, NameAndSizeOfAnAnswer) {
    a_->setRoute("/files/a.zip",
                 answer("HTTP/1.1 200 OK\r\nContent-Length: 1572864\r\nContent-Type: "
                        "application/zip\r\nConnection: close\r\n\r\n"));
    ASSERT_TRUE(probe(at(a_, "/files/a.zip")));
    EXPECT_EQ(sheet->StaticText3().Text(), "ダウンロード可能  /  a.zip  /  1,536 KB");
    EXPECT_EQ(sheet->p_URL, at(a_, "/files/a.zip"));
}

TEST_F(ProbeTest, NotFoundIsShownWithItsCode) {
    a_->setRoute("/gone.zip", answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(probe(at(a_, "/gone.zip")));
    EXPECT_EQ(sheet->StaticText3().Text(), "<404> Error  /  None  /  None");
    EXPECT_EQ(sheet->p_URL, at(a_, "/gone.zip"));
}

TEST_F(ProbeTest, ReplaceCopiesTheFinalURLOfARedirectChain) {
    a_->setRoute("/r1", answer("HTTP/1.1 302 Found\r\nLocation: /r2\r\nContent-Length: 0\r\n\r\n"));
    a_->setRoute("/r2", answer("HTTP/1.1 302 Found\r\nLocation: " + at(a_, "/final.bin") +
                               "\r\nContent-Length: 0\r\n\r\n"));
    a_->setRoute("/final.bin", answer("HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n\r\n"));
    sheet->PushButton6().Push();
    EXPECT_EQ(sheet->EditField1().Text(), "") << "nothing to replace before a probe";
    ASSERT_TRUE(probe(at(a_, "/r1")));
    EXPECT_EQ(sheet->StaticText3().Text(), "ダウンロード可能  /  final.bin  /  2 KB");
    sheet->PushButton6().Push();
    EXPECT_EQ(sheet->EditField1().Text(), at(a_, "/final.bin"));
}

TEST_F(ProbeTest, ASilentServerEndsInTimeOutAndAClosedOneInAnError) {
    ServerCase silent;
    silent.idle = true;
    a_->setRoute("/silent", silent);
    sheet->allEditfield4().SetText("1");
    ASSERT_TRUE(probe(at(a_, "/silent")));
    EXPECT_EQ(sheet->StaticText3().Text(), "タイムアウト  /  None  /  None");

    ServerCase closes;
    closes.closeWithoutAnswer = true;
    a_->setRoute("/closes", closes);
    ASSERT_TRUE(probe(at(a_, "/closes")));
    EXPECT_EQ(sheet->StaticText3().Text(), "ヘッダ Error  /  None  /  None");
}

TEST_F(ProbeTest, RefusedURLsOnlyBeepAndNoFolderIsMade) {
    const std::string folder = home.root + "/not-made";
    sheet->p_DownloadFolder = folder;
    for (const char* url : {"", "---", "FTP://h/x"}) {
        sheet->EditField1().SetText(url);
        sheet->BevelButton1().Action();
        EXPECT_FALSE(sheet->ChasingArrows2().Visible()) << url;
    }
    EXPECT_FALSE(QDir(QString::fromStdString(folder)).exists());
}

// Credentials and the sheet's cookies belong to the host they were typed
// for: a redirect to another host does not carry them.
TEST_F(ProbeTest, CredentialsAndCookiesStayWithTheFirstHost) {
    a_->setRoute("/start", answer("HTTP/1.1 302 Found\r\nLocation: " + at(b_, "/file.zip") +
                                  "\r\nContent-Length: 0\r\n\r\n"));
    b_->setRoute("/file.zip", answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"));
    sheet->allEditfield1().SetText("user");
    sheet->allEditfield2().SetText("secret");
    sheet->PopupMenu13().SetListIndex(1);
    sheet->ListBox2().AddRow("sid=1");
    ASSERT_TRUE(probe(at(a_, "/start")));
    EXPECT_EQ(sheet->p_URL, at(b_, "/file.zip"));
    ASSERT_EQ(a_->requests().size(), 1u);
    ASSERT_EQ(b_->requests().size(), 1u);
    EXPECT_NE(a_->requests()[0].find("Authorization: Basic"), std::string::npos);
    EXPECT_NE(a_->requests()[0].find("sid=1"), std::string::npos);
    EXPECT_EQ(b_->requests()[0].find("Authorization"), std::string::npos);
    EXPECT_EQ(b_->requests()[0].find("sid=1"), std::string::npos);
}

// The cookie fetch collects the cookies set along a redirect and does not
// send the typed credentials to the host it is sent on to.
TEST_F(ProbeTest, CookieFetchCollectsTheCookiesOfARedirectChain) {
    a_->setRoute("/login", answer("HTTP/1.1 302 Found\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: "
                                  "b=2\r\nLocation: " +
                                  at(b_, "/home") + "\r\nContent-Length: 0\r\n\r\n"));
    b_->setRoute("/home", answer("HTTP/1.1 200 OK\r\nSet-Cookie: c=3; HttpOnly\r\nContent-Length: "
                                 "13\r\n\r\n<p>hello</p>\n"));
    sheet->allEditfield1().SetText("user");
    sheet->allEditfield2().SetText("secret");
    sheet->PopupMenu13().SetListIndex(1);
    sheet->EditField5().SetText(at(a_, "/login"));
    sheet->PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return sheet->ListBox2().ListCount() == 3; }));
    EXPECT_EQ(rowsOf(sheet->ListBox2()), (Rows{"a=1", "b=2", "c=3"}));
    EXPECT_TRUE(spinUntil([&] { return !sheet->ChasingArrows1().Visible(); }));
    ASSERT_EQ(b_->requests().size(), 1u);
    EXPECT_EQ(b_->requests()[0].find("Authorization"), std::string::npos);
}

// A form with nothing to send (its only button unnamed) goes out through
// either tool of the sheet as a browser sends it: a POST with an empty body.
// The form tool lists the links of the answer.
TEST_F(ProbeTest, AFormWithNothingToSendIsPostedThroughEitherTool) {
    static const struct {
        const char* name;
        bool formTool;
    } cases[] = {{"CookieTool", false}, {"FormTool", true}};
    const std::string page = "<a href=\"http://h/a.zip\">a</a>";
    a_->setRoute("/logout",
                 answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(page.size()) + "\r\n\r\n" + page));
    items::FormSenderLink kept;
    MItemInfoWindow::NewFormWindow = [&](const items::FormSenderLink& link, const std::string&,
                                         const std::string&) {
        kept = link;
    };
    const std::string forms =
        "<form action=/logout method=post><input type=submit value=OK>" + std::string("\0\1", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kept = {};
        if (c.formTool) {
            sheet->allEditfield8().SetText(at(a_, "/form.html"));
            sheet->CookieSocket2_HTMLform(forms);
        } else {
            sheet->EditField5().SetText(at(a_, "/form.html"));
            sheet->CookieSocket1_HTMLform(forms);
        }
        ASSERT_TRUE(kept.Alive());
        const std::size_t n = a_->requests().size();
        kept.SendNow(at(a_, "/logout"), "", false);
        ASSERT_TRUE(spinUntil([&] { return a_->requests().size() > n; }));
        const std::string request = a_->requests()[n];
        EXPECT_TRUE(request.starts_with("POST /logout HTTP/1.1\r\n")) << request;
        EXPECT_TRUE(request.ends_with("\r\nContent-Length: 0\r\n\r\n")) << request;
        if (c.formTool) {
            EXPECT_TRUE(
                spinUntil([&] { return rowsOf(sheet->ListBox1()) == Rows{"http://h/a.zip"}; }));
        }
        EXPECT_TRUE(spinUntil([&] {
            return !sheet->ChasingArrows1().Visible() && !sheet->ChasingArrows3().Visible();
        }));
    }
}

// ------------------------------------------- cookies and the account

// The requests a server received after the first `from`.
Rows requestsSince(const ScriptedServer* s, std::size_t from) {
    const Rows all = s->requests();
    return Rows(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

// The sheet's tools that ask a server: its probe of the item's URL, and its
// cookie and form fetches of a page.
std::function<void()> probeOf(MItemInfoWindow* s) {
    return [s] {
        s->BevelButton1().Action();
    };
}
std::function<void()> cookieFetchOf(MItemInfoWindow* s, const std::string& page) {
    return [s, page] {
        s->EditField5().SetText(page);
        s->PushButton4().Push();
    };
}
std::function<void()> formFetchOf(MItemInfoWindow* s, const std::string& page) {
    return [s, page] {
        s->allEditfield8().SetText(page);
        s->PushButton7().Push();
    };
}

// Uses a tool and waits for `server` to be asked: the requests it received
// since, empty when none came.
Rows requestsOfUse(const ScriptedServer* server, const std::function<void()>& use) {
    const std::size_t before = server->requests().size();
    use();
    if (!spinUntil([&] { return server->requests().size() > before; }, 20000))
        return {};
    return requestsSince(server, before);
}

// The forms of a page go to a form sender with the address the page came
// from, the base of their relative actions: after a redirect its target,
// whichever tool fetched it.
TEST_F(ProbeTest, EitherToolsFormsGoAgainstTheAddressThePageCameFrom) {
    a_->setRoute("/a/", answer("HTTP/1.1 302 Found\r\nLocation: /b/page.html\r\n"
                               "Content-Length: 0\r\n\r\n"));
    const std::string page = "<form action=send.cgi method=post><input name=n value=v></form>";
    a_->setRoute("/b/page.html",
                 answer("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        std::to_string(page.size()) + "\r\n\r\n" + page));
    std::vector<std::string> addresses;
    MItemInfoWindow::NewFormWindow = [&](const items::FormSenderLink&, const std::string& address,
                                         const std::string&) {
        addresses.push_back(address);
    };
    const std::pair<const char*, std::function<void()>> tools[] = {
        {"CookieTool", cookieFetchOf(sheet.get(), at(a_, "/a/"))},
        {"FormTool", formFetchOf(sheet.get(), at(a_, "/a/"))},
    };
    for (const auto& [name, use] : tools) {
        SCOPED_TRACE(name);
        addresses.clear();
        use();
        ASSERT_TRUE(spinUntil([&] { return !addresses.empty(); }));
        EXPECT_EQ(addresses, Rows{at(a_, "/b/page.html")});
    }
}

// A sheet opened over a multi-download window for one item, as the user
// opens it.
class OpenedSheet {
public:
    explicit OpenedSheet(const std::string& url) {
        w.EnsureOpen();
        // Numbers the sheet's "設定" accepts.
        w.p_ReTryTimerTicks = 15000;
        w.p_DownloadBufferSize = 64;
        w.p_TimeOut = 30;
        w.p_Retry = 3;
        w.MP_AddDownloadItem(url, "", "", "");
        w.ListBox1().SetSelected(0, true);
    }
    MItemInfoWindow* open() {
        w.MP_SelectItemInfo();
        return dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    }
    ListInfoRecord item(int row = 0) {
        return ListInfoRecord(w.p_ListInfo, w.ListBox1().Cell(row, 3));
    }

    QuietWindowM w;
};

// An edit of the sheet's account, and the account the item holds after
// "設定" (none: the item holds no account of its own).
struct AccountEdit {
    const char* name;
    std::function<void(MItemInfoWindow&)> edit;
    std::optional<std::string> stored;
};

// Makes each edit on a sheet for the item of `opened` (the first on `sheet`,
// each later one on the sheet opened again), sets it, and checks that the
// sheet closes and what the item then holds.
void expectAccountEdits(MItemInfoWindow* sheet, OpenedSheet& opened,
                        const std::vector<AccountEdit>& edits, const rt::TestDialogs& dialogs) {
    bool first = true;
    for (const AccountEdit& e : edits) {
        SCOPED_TRACE(e.name);
        MItemInfoWindow* m = first ? sheet : opened.open();
        first = false;
        ASSERT_NE(m, nullptr);
        e.edit(*m);
        m->PushButton1().Push();
        EXPECT_TRUE(m->IsClosed()) << messageAt(dialogs, 0);
        ListInfoRecord item = opened.item();
        EXPECT_EQ(item.Has(ListInfoRecord::Authorization)
                      ? std::optional(item.Get(ListInfoRecord::Authorization))
                      : std::nullopt,
                  e.stored);
    }
}

// The window's cookie of host A is offered on the sheet, and each of the
// sheet's tools sends it only where it matches: not to host B, whatever
// the tool (probe, cookie fetch, form fetch, a form sent now from either).
// A goes by the name "localhost": a cookie belongs to its host whatever the
// port, so B must be another host, not another port.
TEST_F(ProbeTest, TheWindowsCookiesGoFromEveryToolOnlyWhereTheyMatch) {
    if (!bm::test::LocalhostIsLoopback())
        GTEST_SKIP() << "no second host name for the loopback server";
    pref->DownloadWindowMWidth = 680;
    for (const char* path : {"/file.zip", "/page", "/form", "/sent"})
        b_->setRoute(path, answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    a_->setRoute("/page", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    OpenedSheet opened(at(b_, "/file.zip"));
    opened.w.p_SetCookie = {at(a_, "/", "localhost") + "\x01sid=A1; path=/"};
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rowsOf(s->ListBox2()), Rows{"sid=A1"});

    struct Use {
        const char* name;
        std::function<void()> run;
    };
    const Use uses[] = {
        {"probe", probeOf(s)},
        {"cookie fetch", cookieFetchOf(s, at(b_, "/page"))},
        {"form fetch", formFetchOf(s, at(b_, "/form"))},
        {"form sent through the cookie tool",
         [&] {
             s->MP_GetCookie(at(b_, "/sent"), "q=1", false);
         }},
        {"form sent through the form tool",
         [&] {
             s->MP_GetForm(at(b_, "/sent"), "q=1", false);
         }},
    };
    for (const Use& use : uses) {
        SCOPED_TRACE(use.name);
        const Rows sent = requestsOfUse(b_, use.run);
        ASSERT_FALSE(sent.empty());
        for (const std::string& r : sent)
            EXPECT_EQ(r.find("sid=A1"), std::string::npos) << r;
    }
    // Where it matches it goes.
    s->EditField5().SetText(at(a_, "/page", "localhost"));
    s->PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return !a_->requests().empty(); }, 20000));
    EXPECT_NE(a_->requests()[0].find("\r\nCookie: sid=A1; \r\n"), std::string::npos)
        << a_->requests()[0];
}

// A login page may set a cookie for another folder of its site: the cookie
// tool keeps it, and the item under that folder is then fetched with it.
TEST_F(ProbeTest, TheCookieToolKeepsACookieForAnotherPathOfItsSite) {
    pref->DownloadWindowMWidth = 680;
    b_->setRoute("/login", answer("HTTP/1.1 200 OK\r\nSet-Cookie: sid=9; Path=/members/\r\n"
                                  "Content-Length: 0\r\n\r\n"));
    b_->setRoute("/members/file.zip", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    OpenedSheet opened(at(b_, "/members/file.zip"));
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    s->EditField5().SetText(at(b_, "/login"));
    s->PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return !b_->requests().empty(); }, 20000));
    ASSERT_TRUE(spinUntil([&] { return s->ListBox2().ListCount() > 0; }, 5000));
    EXPECT_EQ(rowsOf(s->ListBox2()), Rows{"sid=9"});
    const std::size_t before = b_->requests().size();
    s->BevelButton1().Action();
    ASSERT_TRUE(spinUntil([&] { return b_->requests().size() > before; }, 20000));
    EXPECT_NE(b_->requests()[before].find("\r\nCookie: sid=9; \r\n"), std::string::npos)
        << b_->requests()[before];
}

// A fetched cookie keeps the page that set it: handed to the window it keeps
// that origin (the window's own keep theirs), whatever the cookie source
// field says when the button is pressed, and "設定" stores it with it.
TEST_F(ProbeTest, FetchedCookiesKeepThePageThatSetThem) {
    pref->DownloadWindowMWidth = 680;
    b_->setRoute("/login", answer("HTTP/1.1 200 OK\r\nSet-Cookie: c=3; path=/\r\n"
                                  "Content-Length: 0\r\n\r\n"));
    const std::string windowCookie = at(a_, "/") + "\x01sid=A1; path=/";
    OpenedSheet opened(at(b_, "/file.zip"));
    opened.w.p_SetCookie = {windowCookie};
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    s->EditField5().SetText(at(b_, "/login"));
    s->PushButton4().Push();
    ASSERT_TRUE(spinUntil([&] { return s->ListBox2().ListCount() == 2; }));
    EXPECT_EQ(rowsOf(s->ListBox2()), (Rows{"sid=A1", "c=3"}));
    const std::string fetched = at(b_, "/login") + "\x01"
                                                   "c=3; path=/";

    s->EditField5().SetText("http://elsewhere.example/dir/page.cgi");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    s->PushButton9().Push();
    EXPECT_EQ(opened.w.p_SetCookie, (Rows{windowCookie, fetched}));

    s->PushButton1().Push();
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(opened.item().Get(ListInfoRecord::Cookies), fetched + "\x02");
}

// The password of an item's account is never shown, yet an edit of its ID
// or of its send mode alone is written with the password the item holds,
// and the sheet's tools send that account to the items' origin: not to a
// cookie or form page elsewhere, which the user did not give it for.
TEST_F(ProbeTest, AnAccountEditKeepsTheItemsPasswordAndTheToolsSendIt) {
    pref->DownloadWindowMWidth = 680;
    for (ScriptedServer* server : {a_, b_}) {
        server->setRoute("/file.zip", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
        server->setRoute("/page", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    }
    OpenedSheet opened(at(a_, "/file.zip"));
    opened.item().Set(ListInfoRecord::Authorization, "user\x02pw\x02"
                                                     "1");
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->allEditfield2().Text(), "");

    const std::string basic = "\r\nAuthorization: Basic dXNlcjpwdw==\r\n";
    struct Tool {
        const char* name;
        ScriptedServer* server;
        std::function<void()> use;
    };
    const Tool tools[] = {
        {"Probe", a_, probeOf(s)},
        {"CookieFetch", a_, cookieFetchOf(s, at(a_, "/page"))},
        {"FormFetch", a_, formFetchOf(s, at(a_, "/page"))},
        {"CookieFetchElsewhere", b_, cookieFetchOf(s, at(b_, "/page"))},
        {"FormFetchElsewhere", b_, formFetchOf(s, at(b_, "/page"))},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const Rows sent = requestsOfUse(tool.server, tool.use);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].find(basic) != std::string::npos, tool.server == a_) << sent[0];
    }

    expectAccountEdits(
        s, opened,
        {{"the ID alone", [](MItemInfoWindow& m) { m.allEditfield1().SetText("other"); },
          "other\x02pw\x02"
          "1"},
         {"the send mode alone", [](MItemInfoWindow& m) { m.PopupMenu13().SetListIndex(0); },
          "other\x02pw\x02"
          "0"},
         {"nothing", [](MItemInfoWindow&) {},
          "other\x02pw\x02"
          "0"}},
        dialogs);
}

// The settings' default account fills the sheet's ID and send mode for an
// item without an account of its own, never its password: the sheet's tools
// send no password for it, an edit of the ID or of the send mode alone
// leaves it without an account, and a password the user types goes in with
// the ID and send mode shown.
TEST_F(ProbeTest, TheSettingsPasswordGoesNeitherIntoItemsNorOutWithTheTools) {
    pref->DownloadWindowMWidth = 680;
    pref->AuthorizationCheck = 1;
    pref->AuthorizationID = "me";
    pref->AuthorizationPass = "settings-password";
    pref->AuthorizationOption = 1;
    a_->setRoute("/file.zip", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    a_->setRoute("/page", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    OpenedSheet opened(at(a_, "/file.zip"));
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->allEditfield1().Text(), "me");
    EXPECT_EQ(s->allEditfield2().Text(), "");
    EXPECT_EQ(s->PopupMenu13().ListIndex(), 1);

    const struct {
        const char* name;
        std::function<void()> use;
    } tools[] = {
        {"Probe", probeOf(s)},
        {"CookieFetch", cookieFetchOf(s, at(a_, "/page"))},
        {"FormFetch", formFetchOf(s, at(a_, "/page"))},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        const Rows sent = requestsOfUse(a_, tool.use);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].find("Authorization"), std::string::npos) << sent[0];
    }

    expectAccountEdits(
        s, opened,
        {{"nothing", [](MItemInfoWindow&) {}, std::nullopt},
         {"the ID alone", [](MItemInfoWindow& m) { m.allEditfield1().SetText("other"); },
          std::nullopt},
         {"the send mode alone", [](MItemInfoWindow& m) { m.PopupMenu13().SetListIndex(0); },
          std::nullopt},
         {"a typed password", [](MItemInfoWindow& m) { m.allEditfield2().SetText("typed"); },
          "me\x02typed\x02"
          "1"}},
        dialogs);
}

// Items with accounts of their own, and one without: a new send mode goes to
// each account with its own ID and password, and an item without an
// account gets none.
TEST_F(ProbeTest, ANewSendModeForMixedAccountsKeepsEachItemsOwn) {
    pref->DownloadWindowMWidth = 680;
    OpenedSheet opened(at(a_, "/1.zip"));
    opened.w.MP_AddDownloadItem(at(a_, "/2.zip"), "", "", "");
    opened.w.MP_AddDownloadItem(at(a_, "/3.zip"), "", "", "");
    for (int row = 0; row < 3; ++row)
        opened.w.ListBox1().SetSelected(row, true);
    opened.item(0).Set(ListInfoRecord::Authorization, "u1\x02p1\x02"
                                                      "0");
    opened.item(1).Set(ListInfoRecord::Authorization, "u2\x02p2\x02"
                                                      "0");
    MItemInfoWindow* s = opened.open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->allEditfield1().Text(), "---");
    s->PopupMenu13().SetListIndex(1);
    s->PushButton1().Push();
    EXPECT_TRUE(s->IsClosed());
    EXPECT_EQ(opened.item(0).Get(ListInfoRecord::Authorization), "u1\x02p1\x02"
                                                                 "1");
    EXPECT_EQ(opened.item(1).Get(ListInfoRecord::Authorization), "u2\x02p2\x02"
                                                                 "1");
    EXPECT_FALSE(opened.item(2).Has(ListInfoRecord::Authorization));
}

TEST_F(ProbeTest, AnEmptyCookieSourceIsRefusedWithAMessage) {
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    sheet->PushButton4().Push();
    EXPECT_EQ(messageAt(dialogs, 0), "クッキー取得先URLを入力してください");
    EXPECT_FALSE(sheet->ChasingArrows1().Visible());
}

// The sheet's tools fetch at the user's click: a proxy list that cannot be
// read is said in a message box, not left to the error log; a proxy given by
// its port alone, or one that leads nowhere, is refused, and the tool never
// connects to the site itself.
struct ProxyListToolRow {
    const char* name;
    // Fetches `url` (the probe: the items' URL, which the sheet shows).
    void (*use)(MItemInfoWindow& sheet, const std::string& url);
    // Shown while the tool's fetch is under way.
    rt::ProgressWheel& (MItemInfoWindow::*busy)() const;
    // The tool shows the code its fetch ended with.
    bool showsCode;
};

const ProxyListToolRow kProxyListTools[] = {
    {"Probe", [](MItemInfoWindow& sheet, const std::string&) { sheet.BevelButton1_Action(); },
     &MItemInfoWindow::ChasingArrows2, true},
    {"CookieFetch",
     [](MItemInfoWindow& sheet, const std::string& url) {
         sheet.EditField5().SetText(url);
         sheet.PushButton4_Action();
     },
     &MItemInfoWindow::ChasingArrows1, false},
    {"FormFetch",
     [](MItemInfoWindow& sheet, const std::string& url) {
         sheet.allEditfield8().SetText(url);
         sheet.MP_GetForm("", "", false);
     },
     &MItemInfoWindow::ChasingArrows3, false},
};

class MItemInfoProxyList : public MItemInfoWindowTest,
                           public ::testing::WithParamInterface<ProxyListToolRow> {};

TEST_P(MItemInfoProxyList, AnUnreadableListIsSaidInABox) {
    const rt::FolderItem settings = home.SettingsFolder();
    ASSERT_TRUE(settings.Exists() || rt::FolderItem(settings).CreateAsFolder());
    ASSERT_TRUE(settings.Child("ProxyList").CreateAsFolder()) << "a list that cannot be read";
    pref->ErrorLogCheck = 1;
    myglobal::g_ErrorLog.clear();
    QuietWindowM w;
    w.EnsureOpen();
    w.Show();
    w.MP_AddDownloadItem("http://127.0.0.1:9/a.zip", "", "", "");
    w.ListBox1().SetSelected(0, true);
    w.MP_SelectItemInfo();
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);
    sheet->EditField2().SetText("ランダム");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    GetParam().use(*sheet, "http://127.0.0.1:9/page");
    EXPECT_EQ(messageAt(dialogs, 0), "Error<MP_RandomProxyG>");
    EXPECT_EQ(myglobal::g_ErrorLog.find("MP_RandomProxy"), std::string::npos)
        << myglobal::g_ErrorLog;
}

// A proxy that leads nowhere, given by its port alone or as "ランダム" with
// no proxy list, is refused like a half-given one.
TEST_P(MItemInfoProxyList, AProxyThatLeadsNowhereReachesNothing) {
    ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/page";
    QuietWindowM w;
    w.EnsureOpen();
    w.Show();
    w.MP_AddDownloadItem(url, "", "", "");
    w.ListBox1().SetSelected(0, true);
    w.MP_SelectItemInfo();
    auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
    ASSERT_NE(sheet, nullptr);
    const struct {
        const char* name;
        std::string proxy;
    } rows[] = {
        // The site's own port as the proxy's: taken for no proxy, or for a
        // proxy on this machine, it would reach the site either way.
        {"a port without a host", ":" + std::to_string(site.port())},
        {"a random choice without a list", "ランダム"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sheet->EditField2().SetText(row.proxy);
        GetParam().use(*sheet, url);
        rt::ProgressWheel& busy = (sheet->*GetParam().busy)();
        ASSERT_TRUE(spinUntil([&] { return !busy.Visible(); }));
        EXPECT_EQ(site.connectionCount(), 0);
        if (GetParam().showsCode) {
            EXPECT_EQ(sheet->StaticText3().Text(), items::SheetTexts::InfoLine(10, "None", "None"));
        }
    }
}

// Items without a proxy of their own go through the window's (the multi
// window's switch, the settings' for the single window), switched on with no
// choice: their downloads are refused, and so are the tools, which never go
// around it to the site.
TEST_P(MItemInfoProxyList, TheWindowsSwitchedOnProxyWithNoChoiceReachesNothing) {
    ScriptedServer site;
    ASSERT_NE(site.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/page";
    pref->ProxyCheck = 1;
    pref->Proxy.clear();
    for (const bool multi : {true, false}) {
        SCOPED_TRACE(multi ? "multi-download window" : "single-download window");
        QuietWindowM m;
        DownloadWindow* s = nullptr;
        if (multi) {
            m.EnsureOpen();
            m.Show();
            m.p_ProxyCheck = 1;
            m.p_Proxy.clear();
            m.MP_AddDownloadItem(url, "", "", "");
            m.ListBox1().SetSelected(0, true);
            m.MP_SelectItemInfo();
        } else {
            s = DownloadWindow::New();
            s->Show();
            s->MP_ReadDownloadList("http://h/current.zip\r" + url, "", false);
            s->ListBox1().SetSelected(0, true);
            s->MP_SelectItemInfo();
        }
        auto* sheet = dynamic_cast<MItemInfoWindow*>(multi ? m.p_ItemInfoWindow.get()
                                                           : s->p_ItemInfoWindow.get());
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->EditField2().Text(), "");
        GetParam().use(*sheet, url);
        rt::ProgressWheel& busy = (sheet->*GetParam().busy)();
        ASSERT_TRUE(spinUntil([&] { return !busy.Visible(); }));
        EXPECT_EQ(site.connectionCount(), 0) << "the tool went around the window's proxy";
        if (GetParam().showsCode) {
            EXPECT_EQ(sheet->StaticText3().Text(), items::SheetTexts::InfoLine(10, "None", "None"));
        }
        if (s)
            s->Close();
    }
}

// The proxy field as the user leaves it, and where the tools then go: where
// the items' downloads go once the sheet is set. The field's text is the
// items' own proxy; emptied, the items have none of their own and follow the
// window's switch and choice (the multi window's, the settings' for the
// single window), whatever the field showed when the sheet opened.
struct SheetProxyRow {
    const char* name;
    // The window's switch, and whether its choice is the window's proxy or
    // left empty.
    bool windowOn;
    bool windowChoice;
    // The item holds the item's proxy as its own (set through the sheet).
    bool itemsOwn;
    // The proxy field is emptied before the tool runs.
    bool emptied;
    enum Reached { Site, WindowsProxy, ItemsProxy, Nothing } reached;
};

const SheetProxyRow kSheetProxyRows[] = {
    {"WindowsProxyShown", true, true, false, false, SheetProxyRow::WindowsProxy},
    {"WindowsProxyEmptied", true, true, false, true, SheetProxyRow::WindowsProxy},
    {"ItemsOwnShown", true, true, true, false, SheetProxyRow::ItemsProxy},
    {"ItemsOwnEmptiedFollowsTheWindow", true, true, true, true, SheetProxyRow::WindowsProxy},
    {"WindowOffEmptied", false, true, false, true, SheetProxyRow::Site},
    {"WindowOffItemsOwnEmptied", false, true, true, true, SheetProxyRow::Site},
    {"WindowOnWithoutChoiceEmptied", true, false, false, true, SheetProxyRow::Nothing},
    {"WindowOnWithoutChoiceItemsOwnEmptied", true, false, true, true, SheetProxyRow::Nothing},
    {"WindowOnWithoutChoiceItemsOwnShown", true, false, true, false, SheetProxyRow::ItemsProxy},
};

TEST_P(MItemInfoProxyList, ReachesWhatTheItemsDownloadWouldForEveryProxyField) {
    ServerCase page;
    page.name = "page";
    page.reply = {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n"
                  "page"};
    ScriptedServer site;
    ScriptedServer windowsProxy;
    ScriptedServer itemsProxy;
    for (ScriptedServer* s : {&site, &windowsProxy, &itemsProxy}) {
        ASSERT_NE(s->port(), 0);
        s->setDefaultCase(page);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(site.port()) + "/page";
    const std::string windowsChoice = "127.0.0.1:" + std::to_string(windowsProxy.port());
    const std::string itemsChoice = "127.0.0.1:" + std::to_string(itemsProxy.port());
    // The numbers the sheet's Set checks, as a first run has them.
    pref->SetDefaults();

    for (const bool multi : {true, false}) {
        for (const SheetProxyRow& row : kSheetProxyRows) {
            SCOPED_TRACE(
                std::string(multi ? "multi-download window, " : "single-download window, ") +
                row.name);
            for (ScriptedServer* server : {&site, &windowsProxy, &itemsProxy}) {
                server->clear();
                server->setDefaultCase(page);
            }
            pref->ProxyCheck = row.windowOn ? 1 : 0;
            pref->Proxy = row.windowChoice ? windowsChoice : "";
            QuietWindowM m;
            DownloadWindow* s = nullptr;
            if (multi) {
                m.EnsureOpen();
                m.Show();
                m.p_ProxyCheck = pref->ProxyCheck;
                m.p_Proxy = pref->Proxy;
                m.MP_AddDownloadItem(url, "", "", "");
            } else {
                s = DownloadWindow::New();
                s->Show();
                s->MP_ReadDownloadList("http://h/current.zip\r" + url, "", false);
            }
            const auto openSheet = [&]() -> MItemInfoWindow* {
                if (multi) {
                    m.ListBox1().SetSelected(0, true);
                    m.MP_SelectItemInfo();
                    return dynamic_cast<MItemInfoWindow*>(m.p_ItemInfoWindow.get());
                }
                s->ListBox1().SetSelected(0, true);
                s->MP_SelectItemInfo();
                return dynamic_cast<MItemInfoWindow*>(s->p_ItemInfoWindow.get());
            };
            if (row.itemsOwn) {
                MItemInfoWindow* first = openSheet();
                ASSERT_NE(first, nullptr);
                first->EditField2().SetText(itemsChoice);
                first->PushButton1().Push();
                ASSERT_TRUE(first->IsClosed()) << messageAt(dialogs, 0);
            }
            MItemInfoWindow* sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            if (row.emptied)
                sheet->EditField2().SetText("");
            const int before[] = {site.connectionCount(), windowsProxy.connectionCount(),
                                  itemsProxy.connectionCount()};
            GetParam().use(*sheet, url);
            rt::ProgressWheel& busy = (sheet->*GetParam().busy)();
            ASSERT_TRUE(spinUntil([&] { return !busy.Visible(); }));
            const int expected[] = {
                row.reached == SheetProxyRow::Site,
                row.reached == SheetProxyRow::WindowsProxy,
                row.reached == SheetProxyRow::ItemsProxy,
            };
            EXPECT_EQ(site.connectionCount() - before[0], expected[0]) << "the site";
            EXPECT_EQ(windowsProxy.connectionCount() - before[1], expected[1])
                << "the window's proxy";
            EXPECT_EQ(itemsProxy.connectionCount() - before[2], expected[2]) << "the item's proxy";
            for (ScriptedServer* proxy : {&windowsProxy, &itemsProxy})
                for (const std::string& request : proxy->requests())
                    EXPECT_NE(request.find(" " + url + " "), std::string::npos) << request;
            if (GetParam().showsCode && row.reached == SheetProxyRow::Nothing) {
                EXPECT_EQ(sheet->StaticText3().Text(),
                          items::SheetTexts::InfoLine(10, "None", "None"));
            }
            // The sheet set as it stands: the item's download goes where the
            // tool went.
            sheet->PushButton1().Push();
            ASSERT_TRUE(sheet->IsClosed()) << messageAt(dialogs, 0);
            myglobal::ProxyTarget download;
            if (multi) {
                const ListInfoRecord item(m.p_ListInfo, m.ListBox1().Cell(0, 3));
                const MItemRequest r = MItemRequest::Build(
                    m, item, url, [](int) { return std::optional<std::string>(); }, 0);
                download = {r.ProxyHost, r.ProxyPort};
            } else {
                download =
                    DownloadWindowItem(*s->p_ListInfo, s->ListBox1().Cell(0, 1), *pref).Proxy();
            }
            const myglobal::ProxyTarget reached[] = {
                {},
                {"127.0.0.1", windowsProxy.port()},
                {"127.0.0.1", itemsProxy.port()},
                myglobal::ProxyTarget::MissingOne(),
            };
            EXPECT_EQ(download.host, reached[row.reached].host) << "the download";
            EXPECT_EQ(download.port, reached[row.reached].port) << "the download";
            if (s)
                s->Close();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, MItemInfoProxyList, ::testing::ValuesIn(kProxyListTools),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
