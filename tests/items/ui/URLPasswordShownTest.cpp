// A password written in an item's URL ("http://bob:hunter2@host/...") is
// shown masked wherever the URL is shown: the queue rows of both download
// windows, the item settings sheet's URL field and the history line of the
// item's end. What the item keeps, a drag of its row and the sheet's set
// still give the URL as the user typed it.
#include "app/IsolatedHome.h"
#include "common/InterfaceTexts.h"
#include "common/URLPassword.h"
#include "extract/ui/MainWindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ListInfoRecord.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "single/ui/InfoWindow.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"
#include "support/ui/CloseWindows.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace url_password_shown_test {

using bm::test::spinUntil;

constexpr const char* kPassword = "hunter2";
const std::string kShownPassword = std::string(URLPassword::kMask);

std::string typedURL(int port = 80) {
    return std::string("http://bob:") + kPassword + "@127.0.0.1" +
           (port == 80 ? std::string() : ":" + std::to_string(port)) + "/dir/file.bin";
}

// The text the list shows in a cell (not the cell's own text).
std::string shownCell(const rt::Listbox& list, int row, int column) {
    auto* view = static_cast<QAbstractItemView*>(list.widget());
    return view->model()->index(row, column).data(Qt::DisplayRole).toString().toStdString();
}

class QuietMultiWindow : public DownloadWindowM {
public:
    void MP_ListSave() override {}
};

class URLPasswordShown : public ::testing::Test {
protected:
    void SetUp() override { InterfaceTexts::SetTable("", {}); }
    void TearDown() override {
        bm::test::CloseEveryWindow();
        spinUntil([] { return false; }, 30);
        InterfaceTexts::Reset();
    }

    // The server refuses every file; the downloads go to a folder of the
    // home (`folder`), the history beside them.
    void refuseEveryFile(bm::test::ScriptedServer& server, std::string& folder) {
        ASSERT_NE(server.port(), 0);
        bm::test::ServerCase gone;
        gone.name = "not found";
        gone.reply = {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        server.setDefaultCase(gone);
        folder = home.root + "/downloads";
        ASSERT_TRUE(rt::FolderItem(folder).CreateAsFolder());
        pref->DLFolder = folder;
        pref->DownloadRirekiFolder = home.root;
    }

    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
};

// A window with the typed URL in its queue list's first row, that row
// selected, and the opener of the item settings sheet for it.
struct Opened {
    rt::Listbox* list = nullptr;
    std::function<MItemInfoWindow*()> openSheet;
};

struct Row {
    const char* name;
    // `multi` keeps a multi-download window for the test's length.
    std::function<Opened(std::unique_ptr<QuietMultiWindow>& multi)> open;
};

const Row kRows[] = {
    {"MultiWindow",
     [](std::unique_ptr<QuietMultiWindow>& multi) {
         multi = std::make_unique<QuietMultiWindow>();
         QuietMultiWindow* w = multi.get();
         w->EnsureOpen();
         w->Show();
         w->MP_AddDownloadItem(typedURL(), "", "", "");
         w->ListBox1().SetSelected(0, true);
         return Opened{&w->ListBox1(), [w] {
                           w->MP_SelectItemInfo();
                           return dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
                       }};
     }},
    {"SingleWindow",
     [](std::unique_ptr<QuietMultiWindow>&) {
         DownloadWindow* w = DownloadWindow::New();
         w->Show();
         // The first URL becomes the current item; the second the first row.
         w->MP_ReadDownloadList("http://h/current.zip\r" + typedURL(), "", false);
         w->ListBox1().SetSelected(0, true);
         return Opened{&w->ListBox1(), [w] {
                           w->MP_SelectItemInfo();
                           return dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
                       }};
     }},
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.name;
}

class URLPasswordShownIn : public URLPasswordShown, public ::testing::WithParamInterface<Row> {};

TEST_P(URLPasswordShownIn, TheQueueRowAndTheSheetMaskItAndKeepItAsTyped) {
    const Row& row = GetParam();
    pref->DownloadWindowMWidth = 680;
    std::unique_ptr<QuietMultiWindow> multi;
    const Opened opened = row.open(multi);
    rt::Listbox& list = *opened.list;
    ASSERT_GE(list.ListCount(), 1);
    const std::string masked = "http://bob:" + kShownPassword + "@127.0.0.1/dir/file.bin";

    // The row shows the mask; the row itself, and a drag of it, hold the URL.
    EXPECT_EQ(shownCell(list, 0, 0), masked);
    EXPECT_EQ(list.Cell(0, 0), typedURL());
    rt::DragItem drag;
    ASSERT_TRUE(list.DragRow.Handled());
    list.DragRow(drag, 0);
    EXPECT_EQ(drag.Text(), typedURL());

    MItemInfoWindow* sheet = opened.openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->EditField1().Text(), masked);
    EXPECT_EQ(sheet->Values().url, typedURL());
    // An edit that leaves the mask in place keeps the password.
    sheet->EditField1().SetText("http://bob:" + kShownPassword + "@127.0.0.1/dir/other.bin");
    EXPECT_EQ(sheet->Values().url,
              std::string("http://bob:") + kPassword + "@127.0.0.1/dir/other.bin");
    // A password typed over the mask is the new one.
    sheet->EditField1().SetText("http://bob:new-one@127.0.0.1/dir/file.bin");
    EXPECT_EQ(sheet->Values().url, "http://bob:new-one@127.0.0.1/dir/file.bin");
    sheet->EditField1().SetText(masked);
    sheet->PushButton1().Push();
    spinUntil([&] { return false; }, 30);
    EXPECT_EQ(list.Cell(0, 0), typedURL());
    EXPECT_EQ(shownCell(list, 0, 0), masked);
}

INSTANTIATE_TEST_SUITE_P(Windows, URLPasswordShownIn, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The single-download window's URL history: its row shows the mask, and
// choosing it puts the URL as typed back into the URL field.
TEST_F(URLPasswordShown, TheURLHistoryMasksItAndGivesItBackAsTyped) {
    DownloadWindow* w = DownloadWindow::New();
    rt::PopupMenu& history = w->PopupMenu1();
    w->MP_MemURL(typedURL());
    w->MP_MemURL(typedURL());
    ASSERT_EQ(history.ListCount(), 1);
    EXPECT_EQ(history.List(0), "http://bob:" + kShownPassword + "@127.0.0.1/dir/file.bin");
    history.SetListIndex(0);
    EXPECT_EQ(w->EditField1().Text(), "http://bob:" + kShownPassword + "@127.0.0.1/dir/file.bin");
    EXPECT_EQ(w->EditField1().URL(), typedURL());
}

// How the URL comes into the single-download window's current-URL field.
struct CurrentCase {
    const char* name;
    void (*put)(DownloadWindow& w, const std::string& url);
};

const CurrentCase kCurrent[] = {
    // The window takes it from its queue.
    {"Queued",
     [](DownloadWindow& w, const std::string& url) {
         w.MP_ReadDownloadList(url, "", false);
     }},
    // The user types it into the field, where it shows as typed until the
    // window takes it up.
    {"TypedIntoTheField",
     [](DownloadWindow& w, const std::string& url) {
         w.EditField1().SetText(url);
         EXPECT_EQ(w.EditField1().Text(), url);
     }},
};

void PrintTo(const CurrentCase& c, std::ostream* os) {
    *os << c.name;
}

class URLPasswordCurrentField : public URLPasswordShown,
                                public ::testing::WithParamInterface<CurrentCase> {};

// The single-download window's current-URL field shows the item's URL with
// its password masked, while the download asks with the password typed.
TEST_P(URLPasswordCurrentField, ShowsItMaskedAndDownloadsWithThePasswordTyped) {
    bm::test::ScriptedServer server;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(refuseEveryFile(server, folder));
    pref->Retry = 0;
    pref->bunkatuDL = 1;

    DownloadWindow* w = DownloadWindow::New();
    w->Show();
    const std::string url = typedURL(server.port());
    const std::string masked = "http://bob:" + kShownPassword +
                               "@127.0.0.1:" + std::to_string(server.port()) + "/dir/file.bin";
    GetParam().put(*w, url);
    w->PushButton1().Push();
    const std::string shownAtStart = w->EditField1().Text();
    ASSERT_TRUE(spinUntil([&] { return !server.requests().empty(); }, 30000));
    EXPECT_EQ(shownAtStart, masked);
    // "bob:hunter2" in Base64.
    EXPECT_NE(server.requests().front().find("Authorization: Basic Ym9iOmh1bnRlcjI="),
              std::string::npos)
        << server.requests().front();
}

INSTANTIATE_TEST_SUITE_P(Single, URLPasswordCurrentField, ::testing::ValuesIn(kCurrent),
                         [](const auto& info) { return std::string(info.param.name); });

// The other lists of URLs: the row shows the mask, the row itself keeps the
// URL as it was found.
struct ListCase {
    const char* name;
    rt::Listbox* (*open)(const std::string& url);
};

const ListCase kLists[] = {
    {"Extractor",
     [](const std::string& url) -> rt::Listbox* {
         MainWindow& w = MainWindow::Instance();
         w.Show();
         w.AddRow(url);
         return &w.ListBox1();
     }},
    {"ScrapPad",
     [](const std::string& url) -> rt::Listbox* {
         ScrapWindow* w = ScrapWindow::New();
         w->Show();
         w->MP_AddDownloadItem(url);
         return &w->ListBox1();
     }},
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class URLPasswordList : public URLPasswordShown, public ::testing::WithParamInterface<ListCase> {};

TEST_P(URLPasswordList, ShowsItMaskedAndKeepsItAsFound) {
    rt::Listbox* list = GetParam().open(typedURL());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ListCount(), 1);
    EXPECT_EQ(shownCell(*list, 0, 0), "http://bob:" + kShownPassword + "@127.0.0.1/dir/file.bin");
    EXPECT_EQ(list->Cell(0, 0), typedURL());
}

INSTANTIATE_TEST_SUITE_P(Lists, URLPasswordList, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// The single-download window's URL check: its answer shows the URL masked,
// and its copy button gives the URL as typed.
TEST_F(URLPasswordShown, TheURLCheckShowsItMaskedAndCopiesItAsTyped) {
    DownloadWindow* w = DownloadWindow::New();
    w->MP_Info(typedURL(), 200, "1 KB", "file.bin", "HTTP/1.1 200 OK");
    InfoWindow* info = w->p_InfoWindow();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->EditField1().Text(),
              "http://bob:" + kShownPassword + "@127.0.0.1/dir/file.bin");
    rt::Clipboard().SetText("");
    info->PushButton3().Push();
    EXPECT_EQ(rt::Clipboard().Text(), typedURL());
}

// The history line of an item that ended (here refused by its server), as
// the log window and the log files show it: no password, in either form.
TEST_F(URLPasswordShown, TheHistoryLineOfTheItemHoldsNoPassword) {
    bm::test::ScriptedServer server;
    std::string folder;
    ASSERT_NO_FATAL_FAILURE(refuseEveryFile(server, folder));
    pref->Log_kiroku = 1;
    pref->Retry = 0;
    pref->DownloadWindowMWidth = 680;

    QuietMultiWindow w;
    w.EnsureOpen();
    w.allEditfield3().SetText("0");
    w.p_Retry = 0;
    w.p_DLFolder = folder;
    w.MP_AddDownloadItem(typedURL(server.port()), "", "", "");
    static_cast<QAbstractButton*>(w.PushButton1().widget())->click();
    const std::string history = home.root + "/logs/backuplog.txt";
    ASSERT_TRUE(spinUntil(
        [&] { return bm::test::readFileBytes(history).find("file.bin") != std::string::npos; },
        30000));
    const std::string line = bm::test::readFileBytes(history);
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_NE(line.find("127.0.0.1:" + std::to_string(server.port()) + "/dir/file.bin"),
              std::string::npos)
        << line;
}

} // namespace url_password_shown_test
