// The scrap pad offscreen: pages and bounds, intake by paste and drops,
// registration into the start-up or a new download window, the exchange
// with the URL extractor, the generator and the text page, the menu items it
// enables, its list's keys and contextual menu, and the application's menu
// item that opens it.
#include "intake/ui/ScrapWindow.h"

#include "app/App.h"
#include "app/AppFakes.h"
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/ExtractorWindowAdapter.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "extract/LinkStore.h"
#include "extract/Renban.h"
#include "extract/URLIntake.h"
#include "extract/ui/MainWindow.h"
#include "intake/ScrapPadIntake.h"
#include "multi/ListInfoRecord.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Thread.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/TestDialogs.h"
#include "settings/PrefFile.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using bm::test::spinUntil;
using Rows = std::vector<std::string>;

const std::string SEP(URLALL::kOriginSeparator);

// Reads the bytes unchanged, so that a comparison also sees the kind of line ending. A file that
// cannot be opened gives "", the same as an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cell in column 3 of the row holds the key under which the window keeps the row's record in
// p_ListInfo. A row registered without a page gives "".
std::string multiReferer(DownloadWindowM& m, int row) {
    return ListInfoRecord(m.p_ListInfo, m.ListBox1().Cell(row, 3)).Get(ListInfoRecord::Referer);
}

// Shares one temporary folder, one set of preferences and one queue of dialog answers within a
// test. Members go in reverse order after TearDown, so the answers, the preferences and the folder
// are still there while the remaining windows close.
class ScrapWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Renban::SetShiftKeyReader(nullptr);
        pref->Renbantenkai = 1;
        pref->RenbanAddZero = 1;
        pref->AutoDL = 0;
        pref->URLListSave = 0;
        pref->MDLwindowListSave = 0;
        pref->SDLwindowListSave = 0;
        myglobal::g_DropWindowCheck[0] = myglobal::g_DropWindowCheck[1] = false;
        URLALL::Links().Initialize();
        // Puts the extractor's list file into the temporary folder, so that a test never reads or
        // writes one outside it.
        MainWindow::ListFileLocation = [this] {
            return rt::FolderItem(dir_.path().toStdString()).Child("URLlist.txt");
        };
        // The pad asks this hook for the start-up window. It looks at the member at the time of
        // the call, so a test may set startupM after SetUp. Null stands for no start-up window.
        ScrapWindow::StartupMulti = [this] {
            return startupM;
        };
        ScrapWindow::StartupSingle = [this] {
            return startupS;
        };
    }
    // Closes whatever a test left open before the hooks and the fixture's members go. The loop
    // depends on Close taking the window out of the count.
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        // The condition never holds, so this runs the event loop for the whole time given. Closed
        // windows are destroyed at a later turn of the loop, and that must happen while the
        // fixture still exists.
        spinUntil([] { return false; }, 30);
        // The hooks captured `this` and would outlive the fixture if they stayed set.
        ScrapWindow::StartupMulti = nullptr;
        ScrapWindow::StartupSingle = nullptr;
        MainWindow::ListFileLocation = nullptr;
        // Checked last, so that a dialog error raised while the windows close fails the test too.
        EXPECT_TRUE(dialogs.Errors().empty());
    }

    // Opens a pad and adds the rows one by one, as single items and not as a text to be split. The
    // reference holds until the pad is closed and the event loop has turned; the test does not
    // delete the pad.
    ScrapWindow& open(const Rows& rows = {}) {
        ScrapWindow* w = ScrapWindow::New();
        for (const std::string& r : rows)
            w->MP_AddDownloadItem(r);
        return *w;
    }
    // The scrap pad that another window opened last (in front).
    ScrapWindow* frontScrap() const {
        // Gives null when no window is open or when the front one is of another kind, so callers
        // assert on it before use.
        return rt::WindowCount() > 0 ? dynamic_cast<ScrapWindow*>(rt::WindowAt(0)) : nullptr;
    }
    // Makes a multi download window that the caller must not delete. It goes by being closed, in
    // the test or in TearDown.
    DownloadWindowM* newMulti() {
        auto* m = new DownloadWindowM();
        m->OwnSelf();
        m->EnsureOpen();
        return m;
    }
    // Only builds the name, the file need not exist. Tests use "missing/..." for a folder that is
    // never created, which makes a write fail.
    std::string path(const char* name) const { return dir_.path().toStdString() + "/" + name; }
    // A text of `lines` URLs, one a line: http://h/0, http://h/1, ...
    static std::string numberedURLs(std::size_t lines) {
        // The last line ends in a newline too, and it must not count as one more row:
        // numberedURLs(3000) stands for 3000 rows, not 3001.
        std::string text;
        for (std::size_t i = 0; i < lines; ++i)
            text += "http://h/" + std::to_string(i) + "\n";
        return text;
    }
    // Drops `text` on the pad's list, as the user drags it there.
    static void dropText(ScrapWindow& w, const std::string& text) {
        rt::DragItem drop;
        drop.AddText(text);
        w.ListBox1_DropObject(drop, 0);
    }

    QTemporaryDir dir_;
    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    // Plain pointers to windows that the fixture does not own. After such a window is closed and
    // the loop has turned, the pointer must not be used again, so a test that goes on sets it back
    // to null.
    DownloadWindowM* startupM = nullptr;
    DownloadWindow* startupS = nullptr;
};

TEST_F(ScrapWindowTest, OpensOnTheListPageAndSwitchesPages) {
    pref->RenbanAddZero = 0;
    ScrapWindow& w = open();
    EXPECT_EQ(w.Title(), "ScrapWindow");
    EXPECT_EQ(w.Width(), 519);
    EXPECT_EQ(w.Height(), 369);
    // Page 0 is the URL list, 1 the text page and 2 the generator. BevelButton1, BevelButton2 and
    // BevelButton4 show which of them is in front.
    EXPECT_EQ(w.PagePanel1().Value(), 0);
    EXPECT_TRUE(w.BevelButton1().Value());
    EXPECT_FALSE(w.BevelButton2().Value());
    // The box is the inverse of the setting: 0 ticks it, and ticked means that numbers are padded
    // to equal width.
    EXPECT_TRUE(w.CheckBox1().Value()) << "RenbanAddZero 0 ticks 桁揃え";
    EXPECT_EQ(w.PopupMenu1().Text(), "マルチDLへ");
    // The generator's button is off as long as its fields are empty.
    EXPECT_FALSE(w.PushButton2().Enabled());
    EXPECT_EQ(w.ListBox1().Heading(0), "URL List");
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 0")
        << "the count shows a number from the start";
    // A click toggles the button before its action runs.
    auto click = [](rt::BevelButton& b) {
        b.SetValue(!b.Value());
        b.Action();
    };
    click(w.BevelButton4());
    EXPECT_EQ(w.PagePanel1().Value(), 2);
    // The second click switches the button off before the action runs, so the action has to switch
    // it on again even though the page does not change.
    click(w.BevelButton4());
    EXPECT_EQ(w.PagePanel1().Value(), 2) << "the current page's button stays on";
    EXPECT_TRUE(w.BevelButton4().Value());
    EXPECT_FALSE(w.BevelButton1().Value());
    EXPECT_FALSE(w.BevelButton2().Value());
    click(w.BevelButton2());
    EXPECT_EQ(w.PagePanel1().Value(), 1);
    EXPECT_FALSE(w.BevelButton4().Value());
    w.CheckBox1().SetValue(false);
    EXPECT_EQ(pref->RenbanAddZero, 0) << "the box does not change the setting";
}

TEST_F(ScrapWindowTest, TheLastClosedBoundsPlaceTheNextPlacedPad) {
    ScrapWindow& first = open();
    // Opening a pad stores no bounds. They are written when a pad closes, which is why the sizes
    // are checked only after Close below.
    EXPECT_EQ(pref->ScrapWindowHeight, 0);
    first.SetLeft(120);
    first.SetTop(140);
    first.SetWidth(600);
    first.SetHeight(420);
    first.Close();
    EXPECT_EQ(pref->ScrapWindowWidth, 600);
    EXPECT_EQ(pref->ScrapWindowHeight, 420);
    // NewPlaced takes the stored bounds, while New ignores them. OpenWithText, further down,
    // places its pad like NewPlaced and starts on the text page.
    ScrapWindow* placed = ScrapWindow::NewPlaced();
    EXPECT_EQ(placed->Left(), 120);
    EXPECT_EQ(placed->Top(), 140);
    EXPECT_EQ(placed->Width(), 600);
    EXPECT_EQ(placed->Height(), 420);
    EXPECT_EQ(ScrapWindow::New()->Width(), 519) << "a plain new pad keeps its layout size";
    ScrapWindow* sheet = ScrapWindow::OpenWithText("<a href=\"http://h/x\">x</a>");
    EXPECT_EQ(sheet->PagePanel1().Value(), 1);
    EXPECT_TRUE(sheet->BevelButton2().Value());
    EXPECT_EQ(sheet->EditField2().Text(), "<a href=\"http://h/x\">x</a>");
    EXPECT_EQ(sheet->Width(), 600);
}

TEST_F(ScrapWindowTest, PasteTakesLinuxLinesAndSaysAHugeRangeOnce) {
    ScrapWindow& w = open({"http://h/first"});
    rt::Clipboard().SetText("http://h/a\nttp://h/b\r\nhttps://h/c\nhttp://h/[1-999999999]\n"
                            "http://h/[1-999999998]");
    // The action returns false when it took nothing. Without the focus it leaves both the
    // clipboard text and the list alone.
    EXPECT_FALSE(w._EditPaste_Action()) << "the list has not the focus";
    EXPECT_EQ(w.ListBox1().ListCount(), 1);
    w.ListBox1().ForcusCheck = true;
    // Answers are queued before the action that asks. One answer is enough here, because both
    // ranges share a single message.
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    EXPECT_TRUE(w._EditPaste_Action());
    EXPECT_EQ(w.Rows(), (Rows{"http://h/first", "http://h/a", "http://h/b",
                              "http://h/[1-999999999]", "http://h/[1-999999998]"}));
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 5");
    ASSERT_EQ(dialogs.Questions().size(), 1u) << "one message for the whole paste";
    EXPECT_EQ(dialogs.Questions()[0].text, Renban::TooManyText(Renban::kDefaultEntryLimit));
    // An empty clipboard and a text of blanks add no row and leave the count label at 5.
    rt::Clipboard().SetText("");
    EXPECT_FALSE(w._EditPaste_Action());
    w.MP_ReadDownloadList("  ");
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 5");
}

TEST_F(ScrapWindowTest, DropsOfTextFilesAndTheListsOwnRows) {
    ScrapWindow& w = open();
    rt::DragItem texts;
    texts.AddText("http://h/1\nhttp://h/2");
    texts.AddURL("http://h/link");
    texts.AddText("http://h/3");
    // One drop may carry texts and links together. The entries are taken in their order, and a
    // text of two lines gives two rows at its place.
    w.ListBox1_DropObject(texts, 0);
    EXPECT_EQ(w.Rows(), (Rows{"http://h/1", "http://h/2", "http://h/link", "http://h/3"}));

    std::ofstream(path("a.txt"), std::ios::binary) << "http://h/fa\n";
    std::ofstream(path("b.txt"), std::ios::binary)
        << "http://h/fb1\r\nnot a url\r\nhttp://h/[1-2]\r\n";
    rt::DragItem files;
    files.AddFile(rt::FolderItem(path("a.txt")));
    files.AddFile(rt::FolderItem(path("b.txt")));
    w.ListBox1_DropObject(files, 0);
    // A file is read after the drop has returned, so the rows can be counted only when the reading
    // has ended.
    ASSERT_TRUE(spinUntil([&] { return !w.ReadingInParts(); }));
    EXPECT_EQ(w.ListBox1().ListCount(), 7) << "only the last file is read";
    EXPECT_EQ(w.ListBox1().List(4), "http://h/fb1");
    EXPECT_EQ(w.ListBox1().List(6), "http://h/2");

    // Rows dragged out and dropped back on the URL List page button are not
    // taken again; the next drop from elsewhere is.
    w.ListBox1().SetSelected(0, true);
    w.ListBox1().SetSelected(2, true);
    rt::DragItem out;
    // The drag takes the selected rows 0 and 2, one entry each, and sets p_DragCheck so that the
    // pad can recognise its own rows when they come back.
    EXPECT_TRUE(w.ListBox1_DragRow(out, 2));
    ASSERT_EQ(out.Entries().size(), 2u);
    EXPECT_EQ(out.Entries()[1].text, "http://h/link");
    EXPECT_TRUE(w.p_DragCheck);
    w.MP_KirikaeEditor();
    // Sends the drag through MIME data and back, as a real drag and drop does. The pad has to know
    // its own rows by what survives that trip, not by the drag object itself.
    rt::DragItem back(rt::DragItem::FromMimeData(*std::unique_ptr<QMimeData>(out.ToMimeData())));
    w.BevelButton1_DropObject(back, 0);
    EXPECT_EQ(w.ListBox1().ListCount(), 7);
    EXPECT_FALSE(w.p_DragCheck);
    // A new drag of own rows starts, but the drop that follows is a foreign text and is taken. The
    // mark of a started drag alone must therefore not be enough to refuse a drop.
    EXPECT_TRUE(w.ListBox1_DragRow(out, 0));
    rt::DragItem other;
    other.AddText("http://h/other");
    w.BevelButton1_DropObject(other, 0);
    EXPECT_EQ(w.ListBox1().ListCount(), 8) << "an earlier drag that ended elsewhere loses nothing";
    EXPECT_EQ(w.PagePanel1().Value(), 1) << "a drop on the button leaves the page";
}

// A dropped file that no URL list can be is refused with a message before
// any line of it is read; a line too long for a URL is passed over.
TEST_F(ScrapWindowTest, DroppedFilesTooLargeOrNotTextAreRefused) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string message; // "" when the file is read
        Rows rows;
    };
    const std::string url = "http://h/big\n";
    std::string big;
    // Stops at the first size above the limit. A line is 13 bytes long, so the text exceeds the
    // limit by 13 bytes at most and tests close to the boundary.
    while (big.size() <= ScrapPad::kMaxListFileBytes)
        big += url;
    // The picture's length is written out because its zero bytes would otherwise end the string.
    // It begins with a complete URL line, so a reader that took lines before checking the content
    // would leave a row behind.
    const Row rows[] = {
        {"larger than any URL list", big, ScrapPad::FileRefusal(ScrapPad::FileRead::TooLarge), {}},
        {"a picture",
         std::string("http://h/p\n\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 27),
         ScrapPad::FileRefusal(ScrapPad::FileRead::NotText),
         {}},
        {"one endless line among URLs",
         "http://h/1\n" + std::string(1 << 20, 'x') + "\nhttp://h/2\n",
         "",
         {"http://h/1", "http://h/2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScrapWindow& w = open();
        // The same file name serves all cases; trunc removes what the case before wrote.
        std::ofstream(path("drop.txt"), std::ios::binary | std::ios::trunc) << r.bytes;
        // An answer is queued only where a message is due, so none is left over for a later case.
        if (!r.message.empty())
            dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        // The dialog record runs on through the loop. Counting from here shows what this case
        // alone asked.
        const std::size_t asked = dialogs.Questions().size();
        rt::DragItem file;
        file.AddFile(rt::FolderItem(path("drop.txt")));
        w.ListBox1_DropObject(file, 0);
        // Also right for a refused file: when no reading is under way the condition holds at once.
        ASSERT_TRUE(spinUntil([&] { return !w.ReadingInParts(); }));
        EXPECT_EQ(w.Rows(), r.rows);
        if (r.message.empty()) {
            EXPECT_EQ(dialogs.Questions().size(), asked);
        } else {
            ASSERT_EQ(dialogs.Questions().size(), asked + 1);
            EXPECT_EQ(dialogs.Questions().back().text, r.message);
        }
        w.Close();
    }
}

// A large dropped file, or a long dropped or pasted text, is read in parts:
// the intake returns at once, the window handles events between the parts,
// the count label shows the rows read so far, and a later intake waits for
// the earlier one. The reading is held after its second part to look.
TEST_F(ScrapWindowTest, ALargeIntakeIsReadInPartsWhileTheWindowGoesOn) {
    constexpr int kLines = 20000;
    const std::string text = numberedURLs(kLines);
    std::ofstream(path("large.txt"), std::ios::binary) << text;
    static const struct {
        const char* name;
        int way; // 0 a file dropped, 1 a text dropped, 2 a text pasted
    } cases[] = {{"DroppedFile", 0}, {"DroppedText", 1}, {"PastedText", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int parts = 0;
        bool held = false;
        bool release = false;
        // The hook is called after a part has been added to the list. It runs on the reader's
        // side, so waiting here holds the reader and leaves the event loop free. Only the second
        // call waits, the others return at once.
        ScrapWindow::PartRead = [&](ScrapWindow&) {
            if (++parts != 2)
                return;
            held = true;
            // Sleeping hands control back on each round. A loop without the sleep would keep the
            // test from ever reaching the line that sets `release`.
            while (!release)
                rt::sleepCurrent(1);
            held = false;
        };
        ScrapWindow& w = open();
        if (c.way == 2) {
            rt::Clipboard().SetText(text);
            w.ListBox1().ForcusCheck = true;
            EXPECT_TRUE(w._EditPaste_Action());
        } else {
            rt::DragItem drop;
            if (c.way == 0)
                drop.AddFile(rt::FolderItem(path("large.txt")));
            else
                drop.AddText(text);
            w.ListBox1_DropObject(drop, 0);
        }
        // The list is still empty here because the first part is read after the drop or paste has
        // returned, when the loop below gives the reader its turn.
        EXPECT_EQ(w.ListBox1().ListCount(), 0) << "the intake returns before the reading";
        EXPECT_TRUE(w.ReadingInParts());
        // A short text behind the long one waits for it.
        w.ListBox1().ForcusCheck = true;
        rt::Clipboard().SetText("http://h/after");
        EXPECT_TRUE(w._EditPaste_Action());

        ASSERT_TRUE(spinUntil([&] { return held; }));
        const int read = w.ListBox1().ListCount();
        // Exact and not a lower bound: the hook holds the reader right after the second part,
        // before a row of the third is added.
        EXPECT_EQ(read, 2 * static_cast<int>(ScrapWindow::kLinesPerPart));
        EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: " + std::to_string(read));
        bool handled = false;
        // A timer of zero length fires only when the event loop runs, so this proves that a held
        // reader does not block the window.
        QTimer::singleShot(0, [&] { handled = true; });
        EXPECT_TRUE(spinUntil([&] { return handled; })) << "the window handles events";
        EXPECT_EQ(w.ListBox1().ListCount(), read) << "held where it was";

        release = true;
        ASSERT_TRUE(spinUntil([&] { return !w.ReadingInParts(); }));
        // The 20000 numbered rows have the indexes 0 to 19999, and the short paste made in the
        // meantime follows at index 20000, for 20001 rows in all.
        EXPECT_EQ(w.ListBox1().ListCount(), kLines + 1);
        EXPECT_EQ(w.ListBox1().List(kLines - 1), "http://h/" + std::to_string(kLines - 1));
        EXPECT_EQ(w.ListBox1().List(kLines), "http://h/after");
        EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: " + std::to_string(kLines + 1));
        w.Close();
    }
    // The hook refers to variables of the loop body, so it must not stay set for the tests that
    // follow.
    ScrapWindow::PartRead = nullptr;
}

// The expansion's refusal of a range too large is said once for a whole
// long intake, whichever of its parts held the ranges.
TEST_F(ScrapWindowTest, AHugeRangeInALongIntakeIsSaidOnce) {
    // Two full parts of ordinary URLs lie between the ranges, so the first range falls into the
    // first part and the second into the third. A message given once per part would appear twice.
    const std::string text = "http://h/[1-999999999]\n" +
                             numberedURLs(2 * ScrapWindow::kLinesPerPart) +
                             "http://h/[1-999999998]\n";
    ScrapWindow& w = open();
    // Only one answer is queued, which matches the single message checked below.
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    dropText(w, text);
    ASSERT_TRUE(spinUntil([&] { return !w.ReadingInParts(); }));
    // The numbered URLs plus one unexpanded row for each of the two ranges.
    EXPECT_EQ(w.ListBox1().ListCount(), 2 * static_cast<int>(ScrapWindow::kLinesPerPart) + 2);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].text, Renban::TooManyText(Renban::kDefaultEntryLimit));
}

// A pad closed while it reads ends the reading at its close, not only when
// the window goes at the next turn of the loop: the reader, held after its
// first part, is unwound by the time the close returns, while the window is
// still there.
TEST_F(ScrapWindowTest, ClosingThePadEndsItsReading) {
    // Has to be longer than one part, or the reading would be over before the pad is closed.
    const std::string text = numberedURLs(3000);
    int parts = 0;
    bool held = false;
    bool closed = false;
    bool unwound = false;
    // Sets its flag when the hook's stack frame is left, by whatever way. That makes the end of
    // the reader visible from outside.
    struct Unwind {
        bool& flag;
        ~Unwind() { flag = true; }
    };
    ScrapWindow::PartRead = [&](ScrapWindow&) {
        ++parts;
        held = true;
        // Must stand before the loop. `closed` becomes true only after the checks, so until then
        // the frame can be left only by unwinding out of the sleep, which Close has to bring
        // about.
        const Unwind mark{unwound};
        while (!closed)
            rt::sleepCurrent(1);
    };
    ScrapWindow& w = open();
    dropText(w, text);
    ASSERT_TRUE(spinUntil([&] { return held; }));
    // Close must end the reader itself and wait for that, because the next line looks at the flag
    // without turning the event loop.
    w.Close();
    EXPECT_TRUE(unwound) << "the reader still waits after the close";
    EXPECT_FALSE(w.ReadingInParts());
    EXPECT_EQ(w.ListBox1().ListCount(), static_cast<int>(ScrapWindow::kLinesPerPart))
        << "the window is still there";
    // Lets the hook go if the close did not end it, so that a failure is reported and the reader
    // does not wait on.
    closed = true;
    ASSERT_TRUE(spinUntil([] { return rt::WindowCount() == 0; }));
    // Gives a reader that survived the close time to deliver another part. The count of one after
    // it shows that none came.
    spinUntil([] { return false; }, 30);
    EXPECT_EQ(parts, 1);
    ScrapWindow::PartRead = nullptr;
}

// Every later intake waits behind a long read, also those that bring rows
// rather than text: the generator's rows, the text page's pick-up and a list
// handed over by the URL extractor all come after the last row read.
TEST_F(ScrapWindowTest, EveryLaterIntakeWaitsForALongRead) {
    const int kLines = 3 * static_cast<int>(ScrapWindow::kLinesPerPart);
    const std::string text = numberedURLs(kLines);
    const struct {
        const char* name;
        // Called while the reader is held after its first part, so the intake meets a long read
        // that is certainly unfinished.
        std::function<void(ScrapWindow&)> take;
        Rows added;
    } cases[] = {
        {"Generator",
         [](ScrapWindow& w) {
             w.allEditfield2().SetText("http://g/");
             w.allEditfield3().SetText("1");
             w.allEditfield4().SetText("2");
             w.allEditfield5().SetText(".zip");
             // Without padding the numbers come out as 1 and 2. RadioButton1, set next, sends the
             // generated rows to the list and not to the text page.
             w.CheckBox1().SetValue(false);
             w.RadioButton1().SetValue(true);
             w.PushButton2().Push();
         },
         {"http://g/1.zip", "http://g/2.zip"}},
        {"TextPagePickUp",
         [this](ScrapWindow& w) {
             w.EditField2().SetText("see http://t/a and http://t/b");
             // The pick-up reports its end with a message, so its answer has to be queued first.
             dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
             w.PushButton1_Action();
         },
         {"http://t/a", "http://t/b"}},
        {"ExtractorHandOver",
         [](ScrapWindow& w) {
             // The extractor hands over rows as dictionary keys, with the page and the separator
             // as their value.
             rt::URLDictionary handed;
             handed["http://x/a"] = "http://x/page" + SEP;
             w.MP_URLListUketori(handed);
         },
         {"http://x/a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool held = false;
        bool release = false;
        ScrapWindow::PartRead = [&](ScrapWindow&) {
            held = true;
            while (!release)
                rt::sleepCurrent(1);
        };
        ScrapWindow& w = open();
        dropText(w, text);
        ASSERT_TRUE(spinUntil([&] { return held; }));
        c.take(w);
        // Released only after the later intake was made. Calls of the hook for the remaining parts
        // find `release` set and do not wait.
        release = true;
        ASSERT_TRUE(spinUntil([&] { return !w.ReadingInParts(); }));
        const Rows rows = w.Rows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kLines) + c.added.size());
        // Looks at both sides of the seam: the last row read has index kLines - 1, and the later
        // rows start right behind it in their own order.
        EXPECT_EQ(rows[kLines - 1], "http://h/" + std::to_string(kLines - 1));
        EXPECT_EQ(Rows(rows.begin() + kLines, rows.end()), c.added);
        EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: " + std::to_string(rows.size()));
        w.Close();
        // Cleared within the loop, while the variables it refers to still exist.
        ScrapWindow::PartRead = nullptr;
    }
}

TEST_F(ScrapWindowTest, RegistrationFillsTheEmptyStartupWindowElseANewOne) {
    startupM = newMulti();
    ScrapWindow& w = open({"http://h/a.jpg", "http://h/b.jpg", "http://h/a.jpg"});
    // The dictionary is keyed by URL, so one entry serves both rows of a.jpg, and b.jpg without an
    // entry gets an empty referer.
    w.p_URLDic["http://h/a.jpg"] = "http://h/page.html" + SEP + "sid=1; ";
    w.ListBox1().SetSelected(1, true);
    w.BevelButton9_Action();
    ASSERT_EQ(startupM->ListBox1().ListCount(), 3) << "every row, selected or not";
    EXPECT_EQ(multiReferer(*startupM, 0), "http://h/page.html");
    EXPECT_EQ(multiReferer(*startupM, 1), "");
    EXPECT_EQ(multiReferer(*startupM, 2), "http://h/page.html");
    // With AutoDL 0 the window is filled but its start timer stays off.
    EXPECT_EQ(startupM->AutoStartTimer().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(w.ListBox1().ListCount(), 3) << "the scrap pad keeps its list";

    // The start-up window now holds items: a new window takes the list and
    // is started once with AutoDL 1.
    pref->AutoDL = 1;
    // The start-up window counts as usable only while its list is empty. The second registration
    // therefore has to open exactly one more window, which comes to the front.
    const int before = rt::WindowCount();
    w.BevelButton9_Action();
    EXPECT_EQ(rt::WindowCount(), before + 1);
    auto* made = dynamic_cast<DownloadWindowM*>(rt::WindowAt(0));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, startupM);
    EXPECT_EQ(made->ListBox1().ListCount(), 3);
    EXPECT_EQ(made->AutoStartTimer().Mode(), rt::Timer::ModeSingle);
    // Switched off before the event loop turns again, so that the test starts no download.
    made->AutoStartTimer().SetMode(rt::Timer::ModeOff);
    EXPECT_EQ(startupM->ListBox1().ListCount(), 3);

    // A closed start-up window is never chosen.
    startupM->Close();
    // The hook still returns the closed window here, so the pad has to notice the close itself.
    // The window made before holds three items and is no candidate either, which leaves a third
    // one to be opened.
    w.BevelButton9_Action();
    auto* again = dynamic_cast<DownloadWindowM*>(rt::WindowAt(0));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, made);
    again->AutoStartTimer().SetMode(rt::Timer::ModeOff);
}

// The start-up window closes as it queues the first row: the registration
// ends with its message instead of handing the rest to the closed window and
// showing it.
TEST_F(ScrapWindowTest, AStartupWindowClosedDuringTheHandOverEndsTheRegistration) {
    struct Case {
        const char* name;
        bool single;
    };
    for (const Case c : {Case{"multi", false}, Case{"single", true}}) {
        SCOPED_TRACE(c.name);
        rt::Window* target = nullptr;
        if (c.single)
            target = startupS = DownloadWindow::New();
        else
            target = startupM = newMulti();
        ScrapWindow& w = open({"http://h/1", "http://h/2"});
        // The popup chooses the destination of the registration: 0 the multi window, 1 the single
        // window, 2 the URL extractor.
        w.PopupMenu1().SetListIndex(c.single ? 1 : 0);
        bool closed = false;
        // Runs as an item is queued, in the middle of the hand-over. Once the close has succeeded,
        // later calls leave the window alone.
        URLIntake::ItemQueued = [&] {
            if (!closed)
                closed = target->Close();
        };
        dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
        w.BevelButton9_Action();
        // The hook refers to `closed` and `target`, which end with this round of the loop.
        URLIntake::ItemQueued = nullptr;
        EXPECT_TRUE(closed);
        // No pending answer means that the message was really asked. If the registration ended
        // silently, the queued answer would still be there.
        EXPECT_EQ(dialogs.PendingAnswers(), 0u) << "the registration error is reported";
        EXPECT_FALSE(target->Visible()) << "the closed window is not shown again";
        // The closed window is destroyed at a later turn of the loop, so the start-up hooks must
        // not return it to the next case.
        startupS = nullptr;
        startupM = nullptr;
        w.Close();
    }
}

TEST_F(ScrapWindowTest, SingleRegistrationUsesTheEmptyStartupSingleWindow) {
    startupS = DownloadWindow::New();
    ScrapWindow& w = open({"http://h/s1", "http://h/s2"});
    w.p_URLDic["http://h/s2"] = "http://h/p" + SEP;
    w.PopupMenu1().SetListIndex(1);
    w.BevelButton9_Action();
    // The first URL goes into the address field and the rest into the window's list, so two rows
    // leave one list item.
    EXPECT_EQ(startupS->EditField1().Text(), "http://h/s1");
    ASSERT_EQ(startupS->ListBox1().ListCount(), 1);
    // The key is the row's text in column 1 with "#7" added. Its value is the page without the
    // separator.
    EXPECT_EQ(startupS->p_ListInfo->Value(startupS->ListBox1().Cell(0, 1) + "#7"), "http://h/p");
    EXPECT_TRUE(startupS->Visible());
    // An empty list does nothing, whatever the destination.
    ScrapWindow& empty = open();
    const int before = rt::WindowCount();
    // The popup stands at its first entry here, and there is no start-up multi window. A
    // registration that ignored the empty list would open a new one.
    empty.BevelButton9_Action();
    EXPECT_EQ(rt::WindowCount(), before);
}

TEST_F(ScrapWindowTest, TheExchangeWithTheExtractorKeepsReferers) {
    // The extractor reaches a new scrap pad through the application.
    app::ExtractorWindowAdapter adapter;
    MainWindow& x = MainWindow::Instance();
    rt::URLDictionary& links = URLALL::Links().g_zenlink;
    // The four URLs cover the cases: h/a is listed twice, h/b once, and h/c has no entry in the
    // links. h/d, added to the links below, has no row. Only h/a and h/b are sent.
    for (const char* url : {"http://h/a", "http://h/b", "http://h/c", "http://h/a"})
        x.ListBox1().AddRow(url);
    links["http://h/a"] = "http://h/pa" + SEP + "sid=1; ";
    links["http://h/b"] = "http://h/pb" + SEP;
    links["http://h/d"] = "http://h/pd" + SEP;
    x.MP_URLlistScrapSend();
    ScrapWindow* w = frontScrap();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Rows(), (Rows{"http://h/a", "http://h/b"})) << "rows with a value, each once";
    EXPECT_EQ(w->StaticText1().Text(), "リスト項目数: 2");
    EXPECT_EQ(w->p_URLDic.Value("http://h/a"), "http://h/pa" + SEP + "sid=1; ");

    // Registered with the page as referer.
    startupM = newMulti();
    // The cookie text behind the separator stays in the pad's dictionary and is not part of the
    // referer.
    w->BevelButton9_Action();
    EXPECT_EQ(multiReferer(*startupM, 0), "http://h/pa");

    // Sent back with a pasted URL that the extractor knows: its page stays.
    w->MP_AddDownloadItem("http://h/d");
    w->MP_AddDownloadItem("http://h/new");
    w->MP_AddDownloadItem("http://h/a");
    // The pad now holds a, b, d, new and a again: five rows, four different URLs.
    w->PopupMenu1().SetListIndex(2);
    const int rowsBefore = x.ListBox1().ListCount();
    w->BevelButton9_Action();
    // The extractor appends the four URLs even though it lists a and b already. Repeats are
    // dropped within what is sent, not against its list.
    EXPECT_EQ(x.ListBox1().ListCount(), rowsBefore + 4) << "a, b, d, new: each once";
    EXPECT_EQ(links.Value("http://h/a"), "http://h/pa" + SEP + "sid=1; ");
    // The pad has no page for the pasted h/d. That missing value must not overwrite the one the
    // extractor holds.
    EXPECT_EQ(links.Value("http://h/d"), "http://h/pd" + SEP);
    EXPECT_TRUE(links.HasKey("http://h/new"));
    // Sending back also enters the pasted URLs into the pad's own dictionary, which gives four
    // keys, with an empty value for h/new.
    EXPECT_EQ(w->p_URLDic.Count(), 4);
    EXPECT_EQ(w->p_URLDic.Value("http://h/new"), "");
    EXPECT_EQ(w->ListBox1().ListCount(), 5) << "the scrap pad keeps its rows";
}

TEST_F(ScrapWindowTest, GeneratorIntoTheListAndTheTextPage) {
    ScrapWindow& w = open({"http://h/kept"});
    w.MP_KirikaeGenerator();
    w.allEditfield2().SetText("P");
    w.allEditfield3().SetText("1");
    w.allEditfield4().SetText("3");
    w.allEditfield5().SetText("S");
    // The four part fields are joined into one pattern as they change: prefix P, range 1 to 3 and
    // suffix S become P[1-3]S.
    EXPECT_EQ(w.allEditfield1().Text(), "P[1-3]S");
    EXPECT_TRUE(w.PushButton2().Enabled());
    w.CheckBox1().SetValue(false);
    EXPECT_TRUE(w.allEditfield1_KeyDown("\r")) << "Return generates and is not typed";
    EXPECT_EQ(w.Rows(), (Rows{"http://h/kept", "P1S", "P2S", "P3S"}));
    EXPECT_EQ(w.PagePanel1().Value(), 0);

    w.allEditfield4().SetText("10");
    w.CheckBox1().SetValue(true);
    // RadioButton2 directs the result to the text page, where it replaces the old text and does
    // not follow it.
    w.RadioButton2().SetValue(true);
    w.EditField2().SetText("old text");
    w.PushButton2().Push();
    EXPECT_EQ(w.PagePanel1().Value(), 1);
    const std::string text = w.EditField2().Text();
    // The highest number, 10, has two digits, so padding makes 1 into 01. The lines are joined
    // with a carriage return and none follows the last, hence nine of them for ten lines.
    EXPECT_EQ(text.substr(0, 8), "P01S\rP02");
    EXPECT_EQ(text.substr(text.size() - 5), "\rP10S");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 9);

    // Nothing to expand: the list gains nothing, the text page is emptied.
    w.allEditfield4().SetText("");
    // An empty end leaves an incomplete range that expands to nothing. The button stays usable,
    // unlike with an empty start, which is checked at the end.
    EXPECT_EQ(w.allEditfield1().Text(), "P[1-]S");
    w.PushButton2().Push();
    EXPECT_EQ(w.EditField2().Text(), "");
    w.RadioButton1().SetValue(true);
    w.MP_KirikaeGenerator();
    w.PushButton2().Push();
    EXPECT_EQ(w.ListBox1().ListCount(), 4);
    // A run that adds rows goes to the list page. This one adds none and stays on the generator,
    // with the four rows from before.
    EXPECT_EQ(w.PagePanel1().Value(), 2);
    w.allEditfield3().SetText("");
    EXPECT_FALSE(w.PushButton2().Enabled());
}

TEST_F(ScrapWindowTest, TextPageListsURLsAndSavesTheText) {
    ScrapWindow& w = open();
    w.MP_KirikaeEditor();
    // The full-width comma, the closing bracket and the quotation mark each end a URL without
    // becoming part of it. The pick-up lists the three http addresses and not the https one on the
    // second line.
    w.EditField2().SetText("見て http://h/a.jpg、(http://h/b) \"http://h/c\"\nhttps://h/d");
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.PushButton1_Action();
    EXPECT_EQ(w.Rows(), (Rows{"http://h/a.jpg", "http://h/b", "http://h/c"}));
    EXPECT_EQ(w.PagePanel1().Value(), 0);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].text, "URL抽出完了");
    // The counter of picked-up URLs is back at 0 after the message, ready for the next run.
    EXPECT_EQ(w.p_urllistupcount, 0);

    dialogs.AnswerSaveFile(path("GeneratedURL.txt"));
    w.BevelButton3_Action();
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    EXPECT_EQ(dialogs.Questions()[1].text, "Generated URL保存");
    EXPECT_EQ(dialogs.Questions()[1].choices, (Rows{"GeneratedURL.txt"}));
    EXPECT_EQ(readFile(path("GeneratedURL.txt")),
              "見て http://h/a.jpg、(http://h/b) \"http://h/c\"\nhttps://h/d");

    // A file that cannot be written is said, not taken for saved.
    dialogs.AnswerSaveFile(path("missing/GeneratedURL.txt"));
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w.BevelButton3_Action();
    // Four questions so far: the end of the pick-up, two save dialogs and the message about the
    // failed write.
    ASSERT_EQ(dialogs.Questions().size(), 4u);
    EXPECT_EQ(dialogs.Questions()[3].text, "テキストを保存できませんでした");

    w.BevelButton11_Action();
    EXPECT_EQ(w.EditField2().Text(), "");
    w.BevelButton3_Action();
    EXPECT_EQ(dialogs.Questions().size(), 4u) << "an empty text asks nothing";
    // Clearing the text page does not touch the rows picked up from it.
    EXPECT_EQ(w.ListBox1().ListCount(), 3);
}

TEST_F(ScrapWindowTest, MenuEnablingTable) {
    struct Row {
        const char* name;
        int rows;
        bool focus;
        bool select;
        // Another document window in front takes the menu commands.
        bool behindAnother;
        // Holds the items expected to be enabled. The check below goes through all seven names, so
        // an item not listed here has to be disabled.
        Rows enabled;
    };
    // Paste is enabled without the focus, although its action then takes nothing. Copying needs a
    // current row besides the focus, while the deleting and exporting items need only the focus
    // and at least one row.
    const Row table[] = {
        {"empty list", 0, true, false, false, {"EditPaste"}},
        {"rows without focus", 2, false, true, false, {"EditPaste"}},
        {"focus, no selection",
         2,
         true,
         false,
         false,
         {"EditPaste", "menu_All", "menu_del", "menu_URLListExport", "menu_SelDel"}},
        {"focus and a current row",
         2,
         true,
         true,
         false,
         {"EditPaste", "menu_All", "menu_del", "menu_URLListExport", "menu_SelDel", "EditCopy",
          "menu_urlcopy"}},
        {"behind another window", 2, true, true, true, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        app::AppMenuBar menus;
        ScrapWindow& w = open();
        for (int i = 0; i < row.rows; ++i)
            w.MP_AddDownloadItem("http://h/" + std::to_string(i));
        if (row.select)
            w.ListBox1().SetSelected(1, true);
        // Set by hand, since no real focus change takes place in the test.
        w.ListBox1().ForcusCheck = row.focus;
        rt::Window other;
        if (row.behindAnother)
            other.Show();
        menus.Bar().UpdateEnabledItems();
        for (const char* name : {"EditCopy", "menu_urlcopy", "EditPaste", "menu_All", "menu_SelDel",
                                 "menu_del", "menu_URLListExport"}) {
            const bool expected =
                std::find(row.enabled.begin(), row.enabled.end(), name) != row.enabled.end();
            EXPECT_EQ(menus.Bar().Item(name)->Enabled(), expected) << name;
        }
        w.Close();
        // Lets the closed pad go while this round's menu bar still exists, before the next round
        // makes new ones.
        spinUntil([] { return false; }, 20);
    }
}

TEST_F(ScrapWindowTest, MenuCommandsCopySelectDeleteAndExport) {
    ScrapWindow& w =
        open({"http://h/1", "http://h/2", "http://h/3", "http://h/4", "http://h/5", "http://h/6"});
    w.ListBox1().ForcusCheck = true;
    // Two neighbouring rows and a separate one. Deleting from the top without allowing for the
    // shift would remove the wrong rows; the right result is 1, 4 and 6.
    for (int r : {1, 2, 4})
        w.ListBox1().SetSelected(r, true);
    // The copy returns false although it has filled the clipboard, so the return value does not
    // tell whether something was copied.
    EXPECT_FALSE(w._EditCopy_Action());
    EXPECT_EQ(rt::Clipboard().Text(), "http://h/2") << "the current row only";
    w._menu_SelDel_Action();
    EXPECT_EQ(w.Rows(), (Rows{"http://h/1", "http://h/4", "http://h/6"}));
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 3");

    dialogs.AnswerSaveFile(path("list.txt"));
    w._menu_URLListExport_Action();
    // The export writes one URL a line with a newline after the last as well, whatever is
    // selected.
    EXPECT_EQ(readFile(path("list.txt")), "http://h/1\nhttp://h/4\nhttp://h/6\n");
    dialogs.AnswerSaveFile(path("missing/list.txt"));
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    w._menu_URLListExport_Action();
    EXPECT_EQ(dialogs.Questions().back().text, "URLリストを保存できませんでした");

    w._menu_All_Action();
    EXPECT_EQ(w.ListBox1().SelCount(), 3);
    w._menu_del_Action();
    EXPECT_EQ(w.ListBox1().ListCount(), 0);
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 0");
}

TEST_F(ScrapWindowTest, ListKeysStripesAndContextualMenu) {
    ScrapWindow& w = open();
    rt::MenuItem none;
    EXPECT_TRUE(w.ListBox1_ConstructContextualMenu(none, 0, 0));
    EXPECT_EQ(none.Count(), 0);
    for (int i = 0; i < 10; ++i)
        w.MP_AddDownloadItem("http://h/" + std::to_string(i));
    for (int r : {2, 3, 7})
        w.ListBox1().SetSelected(r, true);
    EXPECT_TRUE(w.ListBox1_KeyDown("\x08"));
    EXPECT_EQ(w.ListBox1().ListCount(), 7);
    EXPECT_EQ(w.ListBox1().List(2), "http://h/4");
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 7");
    EXPECT_FALSE(w.ListBox1_KeyDown("a"));
    EXPECT_EQ(w.ListBox1().SelCount(), 0) << "a without Command";
    {
        rt::Keyboard::Hold command(rt::Keyboard::Command);
        // With Command held the key selects all rows, yet the handler still returns false, as it
        // does for a key it does not use.
        EXPECT_FALSE(w.ListBox1_KeyDown("a"));
    }
    EXPECT_EQ(w.ListBox1().SelCount(), 7);

    rt::MenuItem menu;
    w.ListBox1_ConstructContextualMenu(menu, 0, 0);
    ASSERT_EQ(menu.Count(), 3);
    EXPECT_EQ(menu.Child(0)->Text(), S_Menu::SelectionItemDelete());
    EXPECT_EQ(menu.Child(1)->Text(), S_Menu::DeleteAll());
    EXPECT_EQ(menu.Child(2)->Text(), S_Menu::SelAll());
    // Clears the selection first, so that the count of 7 comes from the menu item and not from the
    // key above.
    w.ListBox1().SetListIndex(-1);
    w.ListBox1_ContextualMenuAction(*menu.Child(2));
    EXPECT_EQ(w.ListBox1().SelCount(), 7);
    w.p_URLDic["http://h/0"] = "kept";
    w.ListBox1_ContextualMenuAction(*menu.Child(1));
    EXPECT_EQ(w.ListBox1().ListCount(), 0);
    EXPECT_EQ(w.StaticText1().Text(), "リスト項目数: 0");
    // The dictionary is not tied to the rows, so a URL added again later finds its page.
    EXPECT_EQ(w.p_URLDic.Value("http://h/0"), "kept") << "deleting rows leaves the dictionary";
}

// The application's menu item with the program's own window factory: the
// scrap pad opens, and its registration finds the start-up window the
// application opened.
TEST(ScrapWindowApp, TheMenuItemOpensAPadThatFillsTheStartupWindow) {
    // Has to come first: it gives the test its own home folder, in which the settings below are
    // written.
    app_test::IsolatedHome home;
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    // Written before the application opens, which reads them then. The bounds in it are the ones
    // the pad is checked against.
    std::ofstream(home.SettingsFolder().Child(PrefFile::kFileName).Path())
        << "Kidou_MainWindow=1\nKidou_DownloadWindow=1\nSDLwindowListSave=0\n"
           "MDLwindowListSave=0\nScrapWindowTop=90\nScrapWindowLeft=80\n"
           "ScrapWindowWidth=540\nScrapWindowHeight=400\nAutoDL=0\n";
    app_test::Log log;
    app::AppMenuBar menus;
    app::AppWindowFactory factory;
    app_test::RecordingHooks hooks{log};
    rt::TestDialogs dialogs;
    {
        // The application refers to the factory, the hooks and the menus. The inner block ends it
        // before them.
        App app(factory, hooks, menus);
        menus.Attach(app);
        // Replaced by an empty function, so that a request to quit leaves the test program
        // running.
        app.Terminate = [](int) {
        };
        ASSERT_TRUE(app.Event_Open());
        EXPECT_TRUE(factory.Provides(app::WindowFactory::Kind::ScrapPad));
        auto* startup = dynamic_cast<DownloadWindowM*>(app.DownloaderM());
        ASSERT_NE(startup, nullptr);
        menus.Bar().UpdateEnabledItems();
        EXPECT_TRUE(menus.Bar().Item("menu_Scrap")->Enabled());
        app.HandleMenu("menu_Scrap");
        auto* w = dynamic_cast<ScrapWindow*>(rt::WindowAt(0));
        ASSERT_NE(w, nullptr);
        // The size comes from the settings and not from the layout's 519 by 369, so the menu item
        // opens the pad at its stored place.
        EXPECT_EQ(w->Width(), 540);
        EXPECT_EQ(w->Height(), 400);
        // A short text is read before the call returns, unlike a long one, so the registration may
        // follow at once.
        w->MP_ReadDownloadList("http://h/x\nhttp://h/y");
        w->BevelButton9_Action();
        EXPECT_EQ(startup->ListBox1().ListCount(), 2);
        // The windows close while the application still exists, and the loop after the block lets
        // them go before the factory and the menus end.
        factory.CloseAllWindows();
    }
    spinUntil([] { return false; }, 30);
}

} // namespace
