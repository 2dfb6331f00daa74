/*
 * Drives a download queue window through its controls, menus, key events and drops, then checks
 * the rows, status records, counters and dialog requests that result. QueueWindow replaces the
 * stop, info and save calls with recorders, so a test can see which stops were asked for without
 * an engine running. The fixture opens a new window for each test; fill and select put the queue
 * into a known state, and column reads it back. A row is tied to its record in p_ListInfo by the
 * item number in column 3, with keys written as number#field. Scripted dialog answers have to be
 * set before the action that asks for them.
 */
#include "multi/ui/DownloadWindowM.h"

#include "common/ui/TestInput.h"
#include "multi/ListInfoRecord.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// A window whose engine answers are recorded instead of run.
class QueueWindow : public DownloadWindowM {
public:
    std::vector<int> stoppedSlots;
    int allStops = 0;
    int itemInfos = 0;

    // Keeps the slot numbers in call order, so a test can check both which slots were stopped and
    // that no others were.
    void PushButton2_Action(int slot) override { stoppedSlots.push_back(slot); }
    // Clearing the running flag here means code that continues after the stop finds the window no
    // longer downloading. The count includes calls made while the window opens, so tests compare
    // against an earlier reading.
    void MP_AllStop(bool) override {
        ++allStops;
        p_DownloadStartCheck = false;
    }
    void MP_SelectItemInfo() override { ++itemInfos; }
    void MP_ListSave() override {}
};

class DownloadWindowMQueueTest : public ::testing::Test {
protected:
    // The width preference is set before the window is built and opened, so it is already in place
    // when the open code runs. Opening happens after construction is complete, which lets virtual
    // calls made by the open reach the overrides in QueueWindow.
    void SetUp() override {
        pref->DownloadWindowMWidth = 680;
        w = std::make_unique<QueueWindow>();
        w->EnsureOpen();
    }
    void TearDown() override {
        // A test may leave the window marked as running; the flag is dropped first so the window
        // is destroyed in the stopped state.
        w->p_DownloadStartCheck = false;
        w.reset();
    }

    // Rows appended with the given status codes.
    void fill(const std::string& codes) {
        // Each character is the status of one new row: "015" appends three rows with statuses 0, 1
        // and 5. Existing rows stay, so a test that wants a fresh queue clears the list first.
        for (std::size_t i = 0; i < codes.size(); ++i) {
            w->MP_AddDownloadItem("http://h/f" + std::to_string(i + 1) + ".zip", "", "", "");
            // The record is found through the item number in column 3 of the last row, not through
            // i. That keeps the status on the right item even when the list was filled before and
            // numbers no longer match row positions.
            SelListBox& list = w->ListBox1();
            ListInfoRecord(w->p_ListInfo, list.Cell(list.ListCount() - 1, 3))
                .Set(ListInfoRecord::Status, std::string(1, codes[i]));
        }
        // The records were changed behind the list's back, so the status column and the counter
        // are refreshed by hand.
        w->MP_ListStatus();
        w->MP_CountDisplay();
    }
    // One mark per row from the top: x selects, any other character deselects. Rows beyond the end
    // of the string keep their selection, and the string must not be longer than the list.
    void select(const std::string& marks) {
        for (std::size_t i = 0; i < marks.size(); ++i)
            w->ListBox1().SetSelected(static_cast<int>(i), marks[i] == 'x');
    }
    Strings column(int c) const {
        Strings out;
        for (int r = 0; r < w->ListBox1().ListCount(); ++r)
            out.push_back(w->ListBox1().Cell(r, c));
        return out;
    }
    // sendEvent delivers the key before it returns, so results can be checked on the next line,
    // and the event may live on the stack.
    void key(int qtKey, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w->ListBox1().widget(), &down);
    }

    // Members are destroyed in reverse order, so the preferences and scripted dialogs are in place
    // before the window exists and outlast it.
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    std::unique_ptr<QueueWindow> w;
};

TEST_F(DownloadWindowMQueueTest, ReturnInTheEntryFieldQueuesAndEmptiesIt) {
    w->EditField2().SetText("http://h/a.zip");
    EXPECT_TRUE(w->EditField2().KeyDown("\r"));
    w->EditField2().SetText(" ttp://h/b.zip ");
    EXPECT_TRUE(w->EditField2().KeyDown("\x03"));
    // A mailto address adds no row, yet the field is still emptied, as the checks below show.
    w->EditField2().SetText("mailto:x");
    w->BevelButton3().Action();
    EXPECT_EQ(column(0), (Strings{"http://h/a.zip", "http://h/b.zip"}));
    EXPECT_EQ(column(2), (Strings{"待機", "待機"}));
    EXPECT_EQ(column(3), (Strings{"1", "2"}));
    EXPECT_EQ(w->EditField2().Text(), "");
    EXPECT_EQ(w->StaticText3().Text(), "0/2");
    EXPECT_EQ(w->ListBox1().ColumnAlignment(1), rt::Listbox::AlignRight);
    EXPECT_EQ(w->ListBox1().ColumnAlignmentOffset(1), -5);
    EXPECT_EQ(w->ListBox1().ColumnAlignment(2), rt::Listbox::AlignCenter);
    // An ordinary character is reported as not handled, unlike the Return and Enter codes above.
    EXPECT_FALSE(w->EditField2().KeyDown("x"));
}

TEST_F(DownloadWindowMQueueTest, AutoStartTimerIsArmedOnlyByAnAddedItem) {
    pref->AutoDL = 1;
    // With AutoDL on, a text that yields no row must leave the timer off; the next call adds one
    // row and arms it for a single run.
    w->MP_ReadDownloadList("mailto:x", "", false, false);
    EXPECT_EQ(w->AutoStartTimer().Mode(), rt::Timer::ModeOff);
    w->MP_ReadDownloadList("http://h/a", "", false, false);
    EXPECT_EQ(w->AutoStartTimer().Mode(), rt::Timer::ModeSingle);
    // Disarmed again so that it cannot start a download while the fixture closes the window.
    w->AutoStartTimer().SetMode(rt::Timer::ModeOff);
}

TEST_F(DownloadWindowMQueueTest, StatusColoursAndStripes) {
    // Row index and status code are the same number here, so the row in each case below also names
    // its status.
    fill("0123456");
    struct Case {
        int row;
        std::uint32_t colour;
    };
    const Case cases[] = {{0, 0x000000}, {1, 0x0000FF}, {2, 0xFF7F00}, {3, 0xFF3232},
                          {4, 0x7F00FF}, {5, 0x007800}, {6, 0x000000}};
    QImage image(20, 20, QImage::Format_RGB32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The starting colour 0x123456 matches none of the expected status colours, so an
        // unchanged value proves that the handler set nothing.
        rt::Graphics g(painter, QRect(0, 0, 20, 20), QFont(), 0x123456);
        EXPECT_FALSE(w->ListBox1().CellTextPaint(g, c.row, 2, 0, 0));
        EXPECT_EQ(g.ForeColor(), c.colour);
        g.SetForeColor(0x123456);
        w->ListBox1().CellTextPaint(g, c.row, 0, 0, 0);
        EXPECT_EQ(g.ForeColor(), 0x123456u) << "only the status column is coloured";

        EXPECT_FALSE(w->ListBox1().CellBackgroundPaint(g, c.row, 1));
        // Painting is ended before the pixel is read, so the image holds the finished background.
        painter.end();
        // Odd rows get the pale blue stripe and even rows stay white: row 3 gives 237, 243, 254
        // and row 4 gives 255, 255, 255.
        const QRgb expected = c.row % 2 == 1 ? qRgb(237, 243, 254) : qRgb(255, 255, 255);
        EXPECT_EQ(image.pixel(5, 5), expected);
    }
    // A row whose record lost its status keeps the list's colour.
    w->p_ListInfo.Remove("1#4");
    QPainter painter(&image);
    rt::Graphics g(painter, QRect(0, 0, 20, 20), QFont(), 0x123456);
    w->ListBox1().CellTextPaint(g, 0, 2, 0, 0);
    EXPECT_EQ(g.ForeColor(), 0x123456u);
}

TEST_F(DownloadWindowMQueueTest, BackspaceDeletesOnlyUnprotectedRows) {
    // Of the four selected rows, those with status 0 and 5 go, while 1 and 2 stay. Item 5 stays
    // because it is not selected. The survivors keep their numbers 2, 3 and 5 instead of being
    // renumbered.
    fill("01250");
    select("xxxx.");
    key(Qt::Key_Backspace);
    EXPECT_EQ(column(3), (Strings{"2", "3", "5"}));
    EXPECT_EQ(w->StaticText3().Text(), "0/3");
    // Deleting a row also removes its record fields, here field 0 of item 1 and the status of item
    // 4.
    EXPECT_FALSE(w->p_ListInfo.HasKey("1#0"));
    EXPECT_FALSE(w->p_ListInfo.HasKey("4#4"));
    EXPECT_TRUE(w->p_ListInfo.HasKey("2#4"));
    EXPECT_TRUE(w->stoppedSlots.empty());
}

TEST_F(DownloadWindowMQueueTest, DeletingEveryRowStopsTheItemsThatWorkFirst) {
    // Item 2 has status 1, which survived a partial selection in the previous test. With every row
    // selected it goes too, after its slot has been stopped.
    fill("0100");
    w->p_ListLabel[3] = 2; // slot 3 downloads item 2
    w->p_DownloadStartCheck = true;
    const int stopsBefore = w->allStops; // the open stops every slot too
    select("xxxx");
    key(Qt::Key_Backspace);
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
    EXPECT_EQ(w->stoppedSlots, std::vector<int>{3});
    EXPECT_EQ(w->allStops - stopsBefore, 1);
    // This path blanks the counter, whereas MP_CountDisplay on an empty list writes 0/0.
    EXPECT_EQ(w->StaticText3().Text(), "");
}

TEST_F(DownloadWindowMQueueTest, ContextMenuContentsByState) {
    w->Show();
    struct Step {
        const char* name;
        std::string codes;
        std::string selection;
        bool running;
        Strings rows;
    };
    const Step steps[] = {
        {"empty list", "", "", false, {"完了項目削除", "エラー項目削除"}},
        {"rows, none selected",
         "05",
         "..",
         false,
         {"完了項目削除", "エラー項目削除", "全て削除", "全て初期化", "全てを選択"}},
        {"selection while running",
         "15",
         ".x",
         true,
         {"選択項目詳細設定", "選択項目削除", "完了項目削除", "エラー項目削除", "選択項目初期化",
          "全て初期化", "全てを選択"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        w->ListBox1().DeleteAllRows();
        fill(s.codes);
        select(s.selection);
        w->p_DownloadStartCheck = s.running;
        // An empty answer closes the menu without a choice, so the step only records which rows
        // were offered and leaves the queue alone.
        dialogs.AnswerPopupMenu(std::nullopt);
        const std::size_t asked = dialogs.Questions().size();
        bm::test::clickThroughWindow(w->ListBox1().widget(), Qt::RightButton);
        // Exactly one new question per click; the assertion also guards the back() call below.
        ASSERT_EQ(dialogs.Questions().size(), asked + 1);
        EXPECT_EQ(dialogs.Questions().back().choices, s.rows);
    }
    // A chosen row runs its operation.
    w->p_DownloadStartCheck = false;
    dialogs.AnswerPopupMenu("完了項目削除");
    bm::test::clickThroughWindow(w->ListBox1().widget(), Qt::RightButton);
    // The last step left rows with statuses 1 and 5; deleting the completed items leaves one of
    // them.
    EXPECT_EQ(column(3).size(), 1u);
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(DownloadWindowMQueueTest, EditButtonMenuOffersSevenRowsAndDeletesAll) {
    ASSERT_EQ(w->BevelButton4().RowCount(), 7);
    EXPECT_EQ(w->BevelButton4().Row(4), "全て削除");
    fill("15");
    w->ListBox1().DeleteAllRows();
    w->MP_CountDisplay();
    EXPECT_EQ(w->StaticText3().Text(), "0/0");
}

TEST_F(DownloadWindowMQueueTest, DroppedChecksumListsSetTheMatchingRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    w->MP_ReadDownloadList("http://h/a/one.zip\nhttp://h/b/two.zip\nhttp://h/c/three.zip", "", true,
                           false);
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    struct Drop {
        const char* name;
        std::string bytes;
    };
    const Drop drops[] = {
        {"list.crc", "NAME     CRC32\r\n-------  --------\r\none.zip  1A2B3C4D\r\n"},
        {"sums.md5", md5 + "  three.zip\n"},
    };
    for (const Drop& d : drops) {
        const std::string path = dir.path().toStdString() + "/" + d.name;
        ASSERT_TRUE(bm::test::writeFileBytes(path, d.bytes));
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        rt::DragItem item;
        item.AddFile(rt::FolderItem(path));
        w->DropObject(item, 0);
    }
    EXPECT_EQ(w->p_ListInfo.Value("1#17"), "1A2B3C4D");
    // Neither list names two.zip, so item 2 gets no checksum field. The row count below shows that
    // the checksum files were not queued as downloads.
    EXPECT_FALSE(w->p_ListInfo.HasKey("2#17"));
    EXPECT_EQ(w->p_ListInfo.Value("3#17"), md5);
    EXPECT_EQ(w->ListBox1().ListCount(), 3);
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    EXPECT_EQ(dialogs.Questions()[1].text, "CRC/MD5リスト読込完了");

    // The menu command reads the same layouts from the chosen file.
    const std::string path = dir.path().toStdString() + "/more.md5";
    // One blank between sum and name and a CRLF ending are accepted, as were two blanks and a
    // plain newline in the dropped file.
    ASSERT_TRUE(bm::test::writeFileBytes(path, md5 + " two.zip\r\n"));
    dialogs.AnswerOpenFile(path);
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    EXPECT_FALSE(w->MenuHandler("menu_CRCListRead"));
    // Guards the index 2 used below: the two drops asked one question each, so the file dialog is
    // the third.
    ASSERT_GE(dialogs.Questions().size(), 3u);
    EXPECT_EQ(dialogs.Questions()[2].kind, rt::TestDialogs::Kind::OpenFile);
    EXPECT_EQ(dialogs.Questions()[2].text, "CRCリストを選択してください");
    EXPECT_EQ(dialogs.Questions()[2].title, "CRCリスト読込");
    EXPECT_EQ(w->p_ListInfo.Value("2#17"), md5);
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(DownloadWindowMQueueTest, DroppedURLFileAndDroppedText) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/urls.txt";
    ASSERT_TRUE(bm::test::writeFileBytes(path, "http://h/1\nhttp://h/2\n"));
    rt::DragItem files;
    files.AddFile(rt::FolderItem(path));
    files.AddFile(rt::FolderItem(path));
    w->DropObject(files, 0);
    EXPECT_EQ(column(0), (Strings{"http://h/1", "http://h/2"})) << "only the first file";

    rt::DragItem texts;
    texts.AddText("http://h/3\r\nhttp://h/4");
    texts.AddURL("http://h/5");
    // Text and link items in one drag are both read, in the order they were added, and go below
    // the rows already queued.
    w->ListBox1().DropObject(texts, 0);
    EXPECT_EQ(column(0),
              (Strings{"http://h/1", "http://h/2", "http://h/3", "http://h/4", "http://h/5"}));
}

// What a drag brings from another program (a URL list file from a file
// manager, selected text, a browser's link) is queued wherever the window
// takes the drag: on the window around the list as on the list.
TEST_F(DownloadWindowMQueueTest, ADroppedURLFileTextOrLinkIsQueuedOnTheWindowAndOnTheList) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/urls.txt";
    ASSERT_TRUE(bm::test::writeFileBytes(path, bm::test::kDroppedURLListText));
    struct Place {
        const char* name;
        QWidget* widget;
    };
    w->Show();
    // Qt delivers drags over a scroll area to its viewport, so the list is tested through that
    // child and not through the outer widget.
    const Place places[] = {
        {"the window", w->qtWindow()},
        {"the queue list", static_cast<QAbstractScrollArea*>(w->ListBox1().widget())->viewport()},
    };
    for (const Place& place : places) {
        for (const bm::test::OtherProgramDrop& d : bm::test::dropsFromOtherPrograms(path)) {
            SCOPED_TRACE(std::string(d.name) + " on " + place.name);
            // Emptied before each drop, so column 0 holds just what this drop queued.
            w->ListBox1().DeleteAllRows();
            EXPECT_TRUE(d.drop(place.widget));
            EXPECT_EQ(column(0), d.queued);
        }
    }
}

TEST_F(DownloadWindowMQueueTest, PasteNeedsTheListFocusAndCopyTakesTheFirstSelectedURL) {
    rt::Clipboard().SetText("http://h/p1\nhttp://h/p2");
    // ForcusCheck is set directly in place of real keyboard focus. While it is false, EditPaste is
    // left unhandled and the queue stays empty.
    w->ListBox1().ForcusCheck = false;
    EXPECT_FALSE(w->MenuHandler("EditPaste"));
    EXPECT_EQ(w->ListBox1().ListCount(), 0);
    w->ListBox1().ForcusCheck = true;
    EXPECT_TRUE(w->MenuHandler("EditPaste"));
    EXPECT_EQ(column(0), (Strings{"http://h/p1", "http://h/p2"}));

    select("xx");
    rt::Clipboard().SetText("old");
    w->ListBox1().ForcusCheck = false;
    EXPECT_FALSE(w->MenuHandler("EditCopy"));
    EXPECT_EQ(rt::Clipboard().Text(), "old");
    // The URL copy command works without the list focus and takes p1 although both rows are
    // selected. It returns false just as the refused EditCopy does, so the clipboard text is what
    // tells the two apart.
    EXPECT_FALSE(w->MenuHandler("menu_urlcopy"));
    EXPECT_EQ(rt::Clipboard().Text(), "http://h/p1");

    rt::Clipboard().SetText("");
    w->ListBox1().ForcusCheck = true;
    EXPECT_FALSE(w->MenuHandler("EditPaste")) << "an empty clipboard is not handled";
}

} // namespace

namespace {

// The browser button takes the browser's front page; where the platform
// answers nothing, what the user typed stays.
TEST_F(DownloadWindowMQueueTest, TheBrowserButtonsEmptyAnswerKeepsTheTypedURL) {
    w->EditField2().SetText("http://typed/a.zip");
    // Clicks the underlying Qt button, so the test covers the wiring from the widget to the action
    // as well.
    static_cast<QAbstractButton*>(w->BevelButton9().widget())->click();
    EXPECT_EQ(w->EditField2().Text(), "http://typed/a.zip");
}

} // namespace
