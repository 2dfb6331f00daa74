#include "single/ui/DownloadWindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/SelListBox.h"
#include "common/ui/TestInput.h"
#include "common/ui/allEditfield.h"
#include "extract/Renban.h"
#include "net/myHttpSocket.h"
#include "runtime/CredentialStore.h"
#include "runtime/SaveFile.h"
#include "runtime/Timer.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/SettingsFolder.h"
#include "settings/prefa.h"
#include "single/SavedQueueFile.h"
#include "single/ui/InfoWindow.h"
#include "support/NginxServer.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using bm::test::spinUntil;
using URLs = std::vector<std::string>;

// The current item first, then the rows, as the window holds them (the
// field shows a password masked; its URL is the item's).
URLs queueOf(const DownloadWindow& w) {
    URLs urls;
    if (!w.EditField1().URL().empty())
        urls.push_back(w.EditField1().URL());
    for (int row = 0; row < w.ListBox1().ListCount(); ++row)
        urls.push_back(w.ListBox1().Cell(row, 0));
    return urls;
}

std::string field(const DownloadWindow& w, const std::string& id, int n) {
    return w.p_ListInfo->Value(id + "#" + std::to_string(n));
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class DownloadWindowQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        InterfaceTexts::SetTable("", {});
        myglobal::g_SDLwindowCount = 0;
        myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
        pref->Renbantenkai = 1;
        pref->RenbanAddZero = 1;
        pref->SDLwindowListSave = 1;
        Renban::SetShiftKeyReader([] { return rt::Keyboard::AsyncShiftKey(); });
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        spinUntil([] { return false; }, 30);
        Renban::SetShiftKeyReader(nullptr);
        InterfaceTexts::Reset();
    }

    rt::FolderItem settingsFolder() const { return SettingsFolder::Resolve().Folder; }
    // Closed with Shift held, which skips the save of its queue.
    static void closeWindow(DownloadWindow* w) {
        rt::Keyboard::Hold shift(rt::Keyboard::Shift);
        w->Close();
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    rt::Dialogs::Override useDialogs{dialogs};
};

// ------------------------------------------------------------------ intake

struct IntakeRow {
    const char* name;
    std::string text;
    bool shift;
    URLs queued;
};

const IntakeRow kIntakeRows[] = {
    {"ttp: repaired and trimmed", "  ttp://h/a.jpg \t", false, {"http://h/a.jpg"}},
    {"HTTP: in capitals kept", "HTTP://h/A", false, {"HTTP://h/A"}},
    {"ttps: dropped", "ttps://h/x", false, {}},
    {"plain words dropped",
     "http://h/1\r  ttp://h/2 \rsome plain words",
     false,
     {"http://h/1", "http://h/2"}},
    {"LF text split", "http://h/1\nhttp://h/2\n", false, {"http://h/1", "http://h/2"}},
    {"CR LF text split", "http://h/1\r\nhttp://h/2\r\n", false, {"http://h/1", "http://h/2"}},
    {"ftp and https kept", "ftp://h/f.tgz\rhttps://h/s", false, {"ftp://h/f.tgz", "https://h/s"}},
    {"other schemes dropped", "mailto:a@h\rjavascript:x\rfile:///etc/passwd", false, {}},
    {"[1-3] expanded",
     "http://h/[1-3].jpg",
     false,
     {"http://h/1.jpg", "http://h/2.jpg", "http://h/3.jpg"}},
    {"[1-3] with Shift held kept as it is", "http://h/[1-3].jpg", true, {"http://h/[1-3].jpg"}},
    {"two lines with ranges add four items",
     "http://h/a[1-2]\rhttps://h/b[1-2]",
     false,
     {"http://h/a1", "http://h/a2", "https://h/b1", "https://h/b2"}},
    {"empty text", "", false, {}},
};

TEST_F(DownloadWindowQueueTest, IntakeTable) {
    for (const IntakeRow& row : kIntakeRows) {
        SCOPED_TRACE(row.name);
        DownloadWindow* w = DownloadWindow::New();
        {
            std::optional<rt::Keyboard::Hold> shift;
            if (row.shift)
                shift.emplace(rt::Keyboard::Shift);
            w->MP_ReadDownloadList(row.text, "", false);
        }
        EXPECT_EQ(queueOf(*w), row.queued);
        w->Close();
    }
}

// A URL typed into the field is taken up as typed text gives it: an
// ideographic space ends it, and a damaged scheme is repaired, never from a
// secure one to plain http.
TEST_F(DownloadWindowQueueTest, ATypedURLIsTakenUpAsTypedTextGivesIt) {
    const struct {
        const char* typed;
        const char* taken;
    } rows[] = {
        {"http://h/a.zip\u3000次", "http://h/a.zip"},
        {"\u3000ttp://h/a.zip\u3000", "http://h/a.zip"},
        {"ttps://user:secret@h/private.bin?token=abc",
         "https://user:secret@h/private.bin?token=abc"},
        {"sftp://user:secret@h/private.bin", "sftp://user:secret@h/private.bin"},
        {"htt://h/a.zip", "http://h/a.zip"},
    };
    DownloadWindow* w = DownloadWindow::New();
    for (const auto& row : rows) {
        w->EditField1().SetText(row.typed);
        ASSERT_TRUE(w->MP_URLhokan());
        EXPECT_EQ(w->EditField1().URL(), row.taken) << row.typed;
    }
    w->Close();
}

TEST_F(DownloadWindowQueueTest, FirstItemIsCurrentOthersAreRowsWithTheirRecords) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ReadDownloadList("http://h/1\rhttp://h/2", "http://page/", false);
    w->MP_AddDownloadItem("http://h/3", "", "", "");
    EXPECT_EQ(w->EditField1().Text(), "http://h/1");
    EXPECT_EQ(w->p_StageIndex, "1");
    ASSERT_EQ(w->ListBox1().ListCount(), 2);
    EXPECT_EQ(w->ListBox1().Cell(0, 1), "2");
    EXPECT_EQ(field(*w, "2", 0), "http://h/2");
    EXPECT_EQ(field(*w, "2", 3), "2");
    EXPECT_EQ(field(*w, "2", 4), "0");
    EXPECT_EQ(field(*w, "2", 7), "http://page/");
    EXPECT_FALSE(w->p_ListInfo->HasKey("3#7"));
    // An empty URL uses no id.
    w->MP_AddDownloadItem("", "", "", "");
    w->MP_AddDownloadItem("http://h/4", "", "", "");
    EXPECT_EQ(w->ListBox1().Cell(2, 1), "4");
}

TEST_F(DownloadWindowQueueTest, AutoStartIsArmedOnlyWhenSomethingWasQueued) {
    pref->AutoDL = 1;
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ReadDownloadList("no url here", "", false);
    EXPECT_EQ(w->AutoDownloadTimer().Mode(), rt::Timer::ModeOff);
    w->MP_ReadDownloadList("http://h/1", "", false);
    EXPECT_EQ(w->AutoDownloadTimer().Mode(), rt::Timer::ModeSingle);
}

// ------------------------------------------------------------- saved queue

TEST_F(DownloadWindowQueueTest, SavedQueueRoundTripKeepsItemsBoxesAndThePassword) {
    DownloadWindow* w1 = DownloadWindow::New();
    w1->MP_AddDownloadItem("http://h/current.bin", "http://ref/", "", "");
    w1->MP_AddDownloadItem("http://h/row1.bin", "", "saved.bin", "");
    w1->MP_AddDownloadItem("http://h/row2.bin", "", "", "");
    w1->p_ListInfo->SetValue("1#9", std::string("user\2s3cret\2") + "1");
    w1->p_ListInfo->SetValue("2#23", "a=1\r\nb=2\nc=3");
    w1->CheckBox1().SetValue(true);
    w1->CheckBox2().SetValue(true);
    w1->SetLeft(33);
    w1->SetTop(77);
    w1->SetWidth(520);
    w1->MP_ListSave();

    const rt::FolderItem file = settingsFolder().Child("SDLlist_1");
    ASSERT_TRUE(file.Exists());
    std::ifstream in(file.Path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    closeWindow(w1);

    DownloadWindow* w2 = DownloadWindow::New();
    w2->MP_ListRead("1");
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(w2->EditField1().Text(), "http://h/current.bin");
    EXPECT_EQ(w2->p_StageIndex, "1");
    EXPECT_EQ(queueOf(*w2),
              (URLs{"http://h/current.bin", "http://h/row1.bin", "http://h/row2.bin"}));
    EXPECT_EQ(field(*w2, "1", 9), std::string("user\2s3cret\2") + "1");
    EXPECT_EQ(field(*w2, "1", 7), "http://ref/");
    EXPECT_EQ(field(*w2, "2", 20), "saved.bin");
    EXPECT_EQ(field(*w2, "2", 23), "a=1\r\nb=2\nc=3");
    EXPECT_TRUE(w2->CheckBox1().Value());
    EXPECT_TRUE(w2->CheckBox2().Value());
    EXPECT_EQ(w2->Left(), 33);
    EXPECT_EQ(w2->Width(), 520);
    // The file's passwords went with the file.
    EXPECT_FALSE(rt::CredentialStore::ForFolder(settingsFolder())
                     .Read(SavedQueueFile::CredentialKey("SDLlist_1", "1")));
    // An item made after the restore gets an id no restored item has.
    w2->MP_AddDownloadItem("http://h/new.bin", "", "", "");
    EXPECT_EQ(w2->ListBox1().Cell(2, 1), "4");
}

// A password written in a URL or a referer ("ftp://user:pass@host/") goes to
// the credential store like the item's own password; the file keeps the URL
// without it, and the restore puts it back, for the current item and the
// rows alike.
TEST_F(DownloadWindowQueueTest, SavedQueueKeepsPasswordsOfURLsInTheStore) {
    DownloadWindow* w1 = DownloadWindow::New();
    w1->MP_AddDownloadItem("ftp://user:cur-pw@h/current.bin", "https://r:ref-pw@ref/", "", "");
    w1->MP_AddDownloadItem("http://me:row-p@ss@h/row.bin", "", "", "");
    w1->MP_AddDownloadItem("http://plain@h/other.bin", "", "", "");
    w1->MP_ListSave();
    const rt::FolderItem file = settingsFolder().Child("SDLlist_1");
    const std::string bytes = bm::test::readFileBytes(file.Path().string());
    for (const char* secret : {"cur-pw", "ref-pw", "row-p"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    for (const char* kept : {"ftp://user@h/current.bin", "https://r@ref/", "http://me@h/row.bin",
                             "http://plain@h/other.bin"})
        EXPECT_NE(bytes.find(kept), std::string::npos) << kept;
    closeWindow(w1);

    DownloadWindow* w2 = DownloadWindow::New();
    w2->MP_ListRead("1");
    EXPECT_EQ(queueOf(*w2), (URLs{"ftp://user:cur-pw@h/current.bin", "http://me:row-p@ss@h/row.bin",
                                  "http://plain@h/other.bin"}));
    EXPECT_EQ(field(*w2, "1", 0), "ftp://user:cur-pw@h/current.bin");
    EXPECT_EQ(field(*w2, "1", 7), "https://r:ref-pw@ref/");
    EXPECT_EQ(field(*w2, "2", 0), "http://me:row-p@ss@h/row.bin");
}

// A queue file of an older version, its passwords still in the URLs, reads
// as it was.
TEST_F(DownloadWindowQueueTest, AnOlderQueueFileWithPasswordsInItsURLsStillLoads) {
    // The file as the older version wrote it: the URLs whole.
    SavedQueueFile::Content c;
    c.current[0] = "CURRENT";
    c.current[3] = "1";
    c.current[4] = "0";
    SavedQueueFile::Item row;
    row[0] = "ROW";
    row[3] = "2";
    row[4] = "0";
    c.rows.push_back(row);
    std::string older = SavedQueueFile::Encode(c);
    older.replace(older.find("CURRENT"), 7, "ftp://user:old-pw@h/current.bin");
    older.replace(older.find("ROW"), 3, "http://me:old-row@h/row.bin");
    ASSERT_TRUE(rt::WriteWholeFile(settingsFolder().Child("SDLlist_1"), older, true));
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ListRead("1");
    EXPECT_EQ(queueOf(*w),
              (URLs{"ftp://user:old-pw@h/current.bin", "http://me:old-row@h/row.bin"}));
}

TEST_F(DownloadWindowQueueTest, EmptyWindowDeletesItsFileAndSaveSettingOffTouchesNothing) {
    DownloadWindow* w = DownloadWindow::New();
    const rt::FolderItem file = settingsFolder().Child("SDLlist_1");
    w->MP_AddDownloadItem("http://h/a", "", "", "");
    w->MP_ListSave();
    ASSERT_TRUE(file.Exists());
    pref->SDLwindowListSave = 0;
    w->EditField1().SetText("");
    w->MP_ListSave();
    EXPECT_TRUE(file.Exists());
    pref->SDLwindowListSave = 1;
    w->MP_ListSave();
    EXPECT_FALSE(file.Exists());
}

// ------------------------------------------------------------------- drops

struct DropRow {
    const char* name;
    std::string content;
    // #17 of the current item and of the two rows; the URLs queued after.
    std::string currentHash, row0Hash, row1Hash;
    URLs queued;
};

const std::string kMD5 = "0123456789abcdef0123456789abcdef";
const URLs kBefore{"http://h/x/file.zip", "http://h/y/FILE.ZIP", "http://h/z/other.zip?x=1"};

const DropRow kDropRows[] = {
    {"CRC list with a NAME heading",
     "NAME  CRC32\n----  --------\nfile.zip  1A2B3C4D\nother.zip  99999999\n", "1A2B3C4D",
     "1A2B3C4D", "", kBefore},
    {"MD5 list, digest first", kMD5 + "  file.zip\r\n", kMD5, kMD5, "", kBefore},
    {"URL list file",
     "http://h/more/a.bin\nplain words\nttp://h/more/b.bin\n",
     "",
     "",
     "",
     {"http://h/x/file.zip", "http://h/y/FILE.ZIP", "http://h/z/other.zip?x=1",
      "http://h/more/a.bin", "http://h/more/b.bin"}},
};

TEST_F(DownloadWindowQueueTest, DroppedFilesAreReadAsChecksumOrURLLists) {
    QTemporaryDir dir;
    for (const DropRow& row : kDropRows) {
        SCOPED_TRACE(row.name);
        DownloadWindow* w = DownloadWindow::New();
        for (const std::string& url : kBefore)
            w->MP_AddDownloadItem(url, "", "", "");
        const std::string path = dir.filePath("dropped").toStdString();
        writeFile(path, row.content);
        if (row.queued == kBefore)
            dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        rt::DragItem drop;
        drop.AddFile(rt::FolderItem(path));
        w->Event_DropObject(drop, 0);
        EXPECT_EQ(field(*w, "1", 17), row.currentHash);
        EXPECT_EQ(field(*w, "2", 17), row.row0Hash);
        EXPECT_EQ(field(*w, "3", 17), row.row1Hash);
        EXPECT_EQ(queueOf(*w), row.queued);
        EXPECT_EQ(dialogs.PendingAnswers(), 0u);
        w->Close();
    }
    EXPECT_TRUE(dialogs.Errors().empty());
}

// What a drag brings from another program (a URL list file from a file
// manager, selected text, a browser's link) is queued wherever the window
// takes the drag: on the window around the list as on its "URL List".
TEST_F(DownloadWindowQueueTest, ADroppedURLFileTextOrLinkIsQueuedOnTheWindowAndOnTheList) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("urls.txt").toStdString();
    writeFile(path, bm::test::kDroppedURLListText);
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    struct Place {
        const char* name;
        QWidget* widget;
    };
    const Place places[] = {
        {"the window", w->qtWindow()},
        {"the URL List", static_cast<QAbstractScrollArea*>(w->ListBox1().widget())->viewport()},
    };
    for (const Place& place : places) {
        for (const bm::test::OtherProgramDrop& d : bm::test::dropsFromOtherPrograms(path)) {
            SCOPED_TRACE(std::string(d.name) + " on " + place.name);
            w->EditField1().SetText("");
            w->ListBox1().DeleteAllRows();
            EXPECT_TRUE(d.drop(place.widget));
            EXPECT_EQ(queueOf(*w), d.queued);
        }
    }
    closeWindow(w);
}

TEST_F(DownloadWindowQueueTest, RowsDraggedOutAndDroppedBackAddNothing) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_ReadDownloadList("http://h/1\rhttp://h/2\rhttp://h/3", "", false);
    w->ListBox1().SetSelected(0, true);
    rt::DragItem drag;
    w->ListBox1_DragRow(w->ListBox1(), drag, 0);
    w->ListBox1_DropObject(w->ListBox1(), drag, 0);
    EXPECT_EQ(queueOf(*w).size(), 3u);
    rt::DragItem text;
    text.AddText("http://h/4");
    text.AddText("http://h/5");
    w->ListBox1_DropObject(w->ListBox1(), text, 0);
    EXPECT_EQ(queueOf(*w).size(), 5u);
}

// -------------------------------------------------------------- URL history

TEST_F(DownloadWindowQueueTest, URLHistoryKeepsTwentyRows) {
    DownloadWindow* w = DownloadWindow::New();
    rt::PopupMenu& history = w->PopupMenu1();
    EXPECT_FALSE(history.Enabled());
    for (int i = 1; i <= 25; ++i)
        w->MP_MemURL("http://h/" + std::to_string(i));
    ASSERT_EQ(history.ListCount(), 20);
    EXPECT_EQ(history.List(0), "http://h/6");
    EXPECT_EQ(history.List(19), "http://h/25");
    EXPECT_TRUE(history.Enabled());
    // The last URL again, in other letters: the oldest goes, nothing comes.
    w->MP_MemURL("HTTP://h/25");
    EXPECT_EQ(history.ListCount(), 19);
    // A, B, A records three rows.
    w->MP_MemURL("http://h/6");
    EXPECT_EQ(history.ListCount(), 20);

    history.SetListIndex(3);
    EXPECT_EQ(w->EditField1().Text(), history.List(3));
    EXPECT_EQ(history.ListIndex(), -1);
    {
        rt::Keyboard::Hold shift(rt::Keyboard::Shift);
        const std::string removed = history.List(0);
        history.SetListIndex(0);
        EXPECT_EQ(history.ListCount(), 19);
        EXPECT_NE(history.List(0), removed);
    }
}

// -------------------------------------------- URL check and link import

class DownloadWindowQueueNginx : public DownloadWindowQueueTest {
protected:
    static void SetUpTestSuite() {
        bm::test::NginxOptions o;
        o.redirect("/moved", 302, "/big.bin");
        server_ = std::make_unique<bm::test::NginxServer>(o);
        bm::test::writeTestFile(server_->root(), "big.bin", 10000000, 1);
        writeFile(server_->root() + "/page.html",
                  "<html><body><a href=\"a.zip\">a</a> <a href=\"a.zip\">again</a>"
                  "<a href=\"" +
                      server_->url("/b.zip") +
                      "\">b</a><a href=\"b.zip#part\">b again</a>"
                      "<img src=\"pic.jpg\"><img src=\"pic.jpg\"></body></html>");
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        DownloadWindowQueueTest::SetUp();
        ASSERT_TRUE(server_->ok()) << server_->error();
    }

    static inline std::unique_ptr<bm::test::NginxServer> server_;
};

TEST_F(DownloadWindowQueueNginx, URLCheckShowsSizeAndTheURLAfterRedirects) {
    struct Case {
        const char* name;
        std::string path;
    };
    for (const Case& c : {Case{"direct", "/big.bin"}, Case{"redirected", "/moved"}}) {
        SCOPED_TRACE(c.name);
        DownloadWindow* w = DownloadWindow::New();
        w->MP_AddDownloadItem(server_->url(c.path), "", "", "");
        w->BevelButton1_Action(w->BevelButton1());
        ASSERT_TRUE(spinUntil([&] { return w->p_InfoWindow() != nullptr; }, 10000));
        InfoWindow& info = *w->p_InfoWindow();
        EXPECT_EQ(info.StaticText4().Text(), "9,766 KB");
        EXPECT_EQ(info.StaticText6().Text(), "ダウンロード可能です");
        EXPECT_EQ(info.StaticText2().Text(), "big.bin");
        EXPECT_EQ(info.EditField1().Text(), server_->url("/big.bin"));
        EXPECT_FALSE(w->ChasingArrows1().Visible());
        // The check leaves the queue as it was.
        EXPECT_EQ(queueOf(*w), URLs{server_->url(c.path)});
        EXPECT_FALSE(w->p_DownloadStartCheck);
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        info.PushButton2_Action();
        EXPECT_EQ(w->EditField1().Text(), server_->url("/big.bin"));
        EXPECT_EQ(field(*w, w->p_StageIndex, 0), server_->url("/big.bin"));
        info.Close();
        w->Close();
    }
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(DownloadWindowQueueNginx, URLCheckFailureShowsTheCodeText) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_AddDownloadItem(server_->url("/missing.bin"), "", "", "");
    w->BevelButton1_Action(w->BevelButton1());
    ASSERT_TRUE(spinUntil([&] { return w->p_InfoWindow() != nullptr; }, 10000));
    EXPECT_EQ(w->p_InfoWindow()->StaticText6().Text(), "<404> Error");
    EXPECT_EQ(w->p_InfoWindow()->StaticText4().Text(), "None");
}

TEST_F(DownloadWindowQueueNginx, LinkImportAddsEachLinkOnceWithThePageAsReferer) {
    pref->Chofuku = 0;
    myglobal::g_stop = true;
    DownloadWindow* w = DownloadWindow::New();
    const std::string page = server_->url("/page.html");
    w->MP_HTTPGet(page);
    const URLs expected{server_->url("/a.zip"), server_->url("/b.zip"), server_->url("/pic.jpg")};
    ASSERT_TRUE(spinUntil([&] { return queueOf(*w).size() >= expected.size(); }, 10000));
    spinUntil([] { return false; }, 50);
    URLs got = queueOf(*w);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    for (const char* id : {"1", "2", "3"})
        EXPECT_EQ(field(*w, id, 7), page);
    // Neither the stored settings nor another extraction's run flag changed.
    EXPECT_EQ(pref->Chofuku, 0);
    EXPECT_TRUE(myglobal::g_stop);
    myglobal::g_stop = false;
}

// The page the links are taken from is fetched with the referer rule's
// folder of its URL: a URL, scheme and all.
TEST_F(DownloadWindowQueueNginx, LinkImportSendsTheFolderOfThePageAsReferer) {
    pref->RefererCheck = 0;
    pref->Referer = "Server";
    server_->clearAccessLog();
    DownloadWindow* w = DownloadWindow::New();
    w->MP_HTTPGet(server_->url("/page.html"));
    ASSERT_TRUE(spinUntil([&] { return !queueOf(*w).empty(); }, 10000));
    // nginx writes its log line once the answer has gone out.
    std::string referer;
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const bm::test::NginxAccessEntry& e : server_->accessLog())
                if (e.target == "/page.html") {
                    referer = e.header("referer");
                    return true;
                }
            return false;
        },
        10000));
    EXPECT_EQ(referer, server_->url("/"));
    w->Close();
}

// The check takes up the current item as a download does: an empty field
// takes the first row (so the replacement lands on the row checked, which is
// then downloaded once), a damaged scheme is repaired, and the referer is the
// one the rule makes of the URL, never the rule's name.
TEST_F(DownloadWindowQueueNginx, URLCheckTakesUpTheItemAsADownloadDoes) {
    struct Case {
        const char* name;
        std::string queued;
        std::string checked;
    };
    const std::string host = "127.0.0.1:" + std::to_string(server_->port());
    pref->RefererCheck = 0;
    pref->Referer = "Server";
    for (const Case& c : {Case{"RowZeroAfterAnEndedItem", server_->url("/moved"), "/moved"},
                          Case{"DamagedScheme", "ttp://" + host + "/moved", "/moved"},
                          Case{"MaskedScheme", "h??p://" + host + "/moved", "/moved"}}) {
        SCOPED_TRACE(c.name);
        server_->clearAccessLog();
        DownloadWindow* w = DownloadWindow::New();
        w->MP_AddDownloadItem(server_->url("/ended.bin"), "", "", "");
        w->MP_AddDownloadItem(c.queued, "", "", "");
        // The first item has ended: its URL has left the field.
        w->EditField1().SetText("");
        w->BevelButton1_Action(w->BevelButton1());
        ASSERT_TRUE(spinUntil([&] { return w->p_InfoWindow() != nullptr; }, 10000));
        InfoWindow& info = *w->p_InfoWindow();
        EXPECT_EQ(info.StaticText6().Text(), "ダウンロード可能です");
        // nginx logs a request when it ends, so one that an earlier case
        // left behind may still come first: the check's own is looked up.
        const std::vector<bm::test::NginxAccessEntry> log = server_->accessLog();
        const auto checked = std::find_if(log.begin(), log.end(),
                                          [&](const auto& e) { return e.target == c.checked; });
        ASSERT_NE(checked, log.end());
        EXPECT_EQ(checked->header("referer"), "http://" + host + "/");
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        info.PushButton2_Action();
        // The row checked is the current item and holds the URL the check
        // ended at; nothing else is left to download.
        EXPECT_EQ(w->p_StageIndex, "2");
        EXPECT_EQ(field(*w, "2", 0), server_->url("/big.bin"));
        EXPECT_EQ(queueOf(*w), URLs{server_->url("/big.bin")});
        EXPECT_FALSE(w->p_ListInfo->HasKey("1#0"));
        info.Close();
        w->Close();
    }
}

// The replacement goes to the item that was checked, also when the current
// item has moved on meanwhile.
TEST_F(DownloadWindowQueueNginx, URLCheckReplacementGoesToTheItemChecked) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_AddDownloadItem(server_->url("/moved"), "", "", "");
    w->MP_AddDownloadItem(server_->url("/next.bin"), "", "", "");
    w->BevelButton1_Action(w->BevelButton1());
    ASSERT_TRUE(spinUntil([&] { return w->p_InfoWindow() != nullptr; }, 10000));
    // The checked item ends and the next one is taken up before the user
    // presses the button.
    w->EditField1().SetText("");
    ASSERT_TRUE(w->MP_URLhokan());
    ASSERT_EQ(w->p_StageIndex, "2");
    w->p_InfoWindow()->PushButton2_Action();
    EXPECT_EQ(w->EditField1().Text(), server_->url("/next.bin"));
    EXPECT_EQ(field(*w, "2", 0), server_->url("/next.bin"));
    // Nothing was replaced, so no box says so.
    EXPECT_TRUE(dialogs.Questions().empty());
}

// The quick menu's "URL Import" with no answer from the browser (the usual
// case here) changes nothing: the item in the field stays and is downloaded.
// The URL check and the link import fetch at the user's request: a proxy
// list that cannot be read is said in a message box, not left to the error
// log.
struct ProxyListRequestRow {
    const char* name;
    void (*request)(DownloadWindow& w);
};

const ProxyListRequestRow kProxyListRequests[] = {
    {"URLCheck",
     [](DownloadWindow& w) {
         w.MP_AddDownloadItem("http://127.0.0.1:9/a.zip", "", "", "");
         w.BevelButton1_Action(w.BevelButton1());
     }},
    {"LinkImport",
     [](DownloadWindow& w) {
         w.MP_HTTPGet("http://127.0.0.1:9/page.html");
     }},
};

class DownloadWindowProxyList : public DownloadWindowQueueTest,
                                public ::testing::WithParamInterface<ProxyListRequestRow> {};

TEST_P(DownloadWindowProxyList, AnUnreadableListIsSaidInABox) {
    ASSERT_TRUE(settingsFolder().Exists() || rt::FolderItem(settingsFolder()).CreateAsFolder());
    ASSERT_TRUE(settingsFolder().Child("ProxyList").CreateAsFolder())
        << "a list that cannot be read";
    pref->ProxyCheck = 1;
    pref->Proxy = "ランダム";
    pref->ErrorLogCheck = 1;
    myglobal::g_ErrorLog.clear();
    DownloadWindow* w = DownloadWindow::New();
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    GetParam().request(*w);
    ASSERT_FALSE(dialogs.Questions().empty());
    EXPECT_EQ(dialogs.Questions()[0].text, "Error<MP_RandomProxyG>");
    EXPECT_EQ(myglobal::g_ErrorLog.find("MP_RandomProxy"), std::string::npos)
        << myglobal::g_ErrorLog;
    closeWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Requests, DownloadWindowProxyList, ::testing::ValuesIn(kProxyListRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// The same requests with the settings' proxy switched on and leading to none
// (an empty choice, or "ランダム" with no proxy list): each ends in its error
// and never asks the site directly in the proxy's place.
struct LeadsNowhereRequestRow {
    const char* name;
    std::string choice;
    void (*request)(DownloadWindow& w, const std::string& url);
    // The request has ended, either way.
    bool (*ended)(const DownloadWindow& w);
};

bool urlCheckEnded(const DownloadWindow& w) {
    return !w.ChasingArrows1().Visible();
}
bool linkImportEnded(const DownloadWindow& w) {
    return !w.myHttpSocket1().Busy();
}
void urlCheck(DownloadWindow& w, const std::string& url) {
    w.MP_AddDownloadItem(url, "", "", "");
    w.BevelButton1_Action(w.BevelButton1());
}
void linkImport(DownloadWindow& w, const std::string& url) {
    w.MP_HTTPGet(url);
}

const LeadsNowhereRequestRow kLeadsNowhereRequests[] = {
    {"URLCheckRandomWithoutAList", "ランダム", urlCheck, urlCheckEnded},
    {"URLCheckEmptyChoice", "", urlCheck, urlCheckEnded},
    {"LinkImportRandomWithoutAList", "ランダム", linkImport, linkImportEnded},
    {"LinkImportEmptyChoice", "", linkImport, linkImportEnded},
};

class DownloadWindowProxyLeadingNowhere
    : public DownloadWindowQueueTest,
      public ::testing::WithParamInterface<LeadsNowhereRequestRow> {};

TEST_P(DownloadWindowProxyLeadingNowhere, NeverGoesDirect) {
    const LeadsNowhereRequestRow& row = GetParam();
    bm::test::ScriptedServer site;
    bm::test::ServerCase ok;
    ok.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"};
    site.setDefaultCase(ok);
    pref->ProxyCheck = 1;
    pref->Proxy = row.choice;
    DownloadWindow* w = DownloadWindow::New();
    row.request(*w, "http://127.0.0.1:" + std::to_string(site.port()) + "/a.html");
    ASSERT_TRUE(spinUntil([&] { return row.ended(*w); }, 20000));
    EXPECT_EQ(site.connectionCount(), 0) << "went to the site directly";
    closeWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Requests, DownloadWindowProxyLeadingNowhere,
                         ::testing::ValuesIn(kLeadsNowhereRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWindowQueueTest, URLImportWithoutAnAnswerKeepsTheField) {
    pref->DefaultBrowser = -1;
    DownloadWindow* w = DownloadWindow::New();
    w->MP_AddDownloadItem("http://h/current.zip", "", "", "");
    QMenu* menu = static_cast<QToolButton*>(w->BevelButton7().widget())->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 7);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(w->EditField1().Text(), "http://h/current.zip");
    EXPECT_EQ(w->p_StageIndex, "1");
    closeWindow(w);
}

// The window's own contextual menu (a click beside the list) offers the two
// paste rows while the clipboard holds text, and nothing otherwise.
TEST_F(DownloadWindowQueueTest, TheWindowsContextualMenuPastesIntoTheQueue) {
    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    const auto contextClick = [&] {
        const QPoint at(4, w->content()->height() - 4);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->content()->mapToGlobal(at));
        QApplication::sendEvent(w->content(), &e);
    };
    QGuiApplication::clipboard()->clear();
    contextClick();
    EXPECT_TRUE(dialogs.Questions().empty()) << "no rows, no menu";

    rt::Clipboard().SetText("http://h/a.zip\rhttp://h/b.zip");
    dialogs.AnswerPopupMenu(std::string("Paste"));
    contextClick();
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices,
              (std::vector<std::string>{"Paste", "Paste & URLTranslation"}));
    EXPECT_EQ(queueOf(*w), (URLs{"http://h/a.zip", "http://h/b.zip"}));
    QGuiApplication::clipboard()->clear();
    closeWindow(w);
}

} // namespace
