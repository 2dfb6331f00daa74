/*
 * Checks the log window from opening to release: its download history list, its error text and its
 * free text. Tests open the one shared LogWindow and feed it directly through MP_LogList and
 * MP_print, from history files through MP_LogRead and MP_LogRead2, or through the LogModule
 * writers, then read the controls back. The fixture points the preferences at a history folder of
 * its own and, after each test, closes the window and waits until it is destroyed, because
 * Instance would otherwise hand the old one to the next test.
 */
#include "common/ui/LogWindow.h"

#include "common/InterfaceTexts.h"
#include "common/LogModule.h"
#include "common/LogTestEnvironment.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "support/Spin.h"

#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using bm::test::LogTestEnvironment;

// Gives the five cells in column order: result, URL, file name, size, time.
std::vector<std::string> row(rt::Listbox& list, int r) {
    std::vector<std::string> out;
    for (int c = 0; c < 5; ++c)
        out.push_back(list.Cell(r, c));
    return out;
}

std::vector<std::vector<std::string>> rows(rt::Listbox& list) {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < list.ListCount(); ++r)
        out.push_back(row(list, r));
    return out;
}

// Right-clicks the list's viewport the way the user does, at (x, y) of the
// viewport.
void contextClick(rt::Listbox& list, QPoint at = QPoint(20, 10)) {
    QWidget* target = list.widget();
    // A scroll area gets its mouse and menu events through its viewport, so the event goes there
    // and the position is in viewport coordinates.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
        target = area->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // Delivered synchronously: when this returns, a popup has already been asked and answered.
    QApplication::sendEvent(target, &event);
}

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InterfaceTexts::SetTable("", {});
        history = fs::path(env.Root()) / "history";
        // The history files live in the "logs" folder below the one named in the preferences, so
        // both are created here.
        fs::create_directories(history / "logs");
        env.pref->DownloadRirekiFolder = history.string();
    }
    void TearDown() override {
        // Runs whether or not the test closed the window itself; with none open the wait ends at
        // once.
        closeWindow();
        InterfaceTexts::Reset();
    }

    // Creates the window on the first call and returns the same one while it stays open. The frame
    // is remembered so that closeWindow can tell when it has been destroyed.
    LogWindow& open() {
        LogWindow& w = LogWindow::Instance();
        frame = w.qtWindow();
        return w;
    }

    // Closes the window as its close box does and waits until it is gone.
    void closeWindow() {
        if (LogWindow* w = LogWindow::Current())
            w->Close();
        ASSERT_TRUE(bm::test::spinUntil([&] { return frame.isNull(); }));
    }

    // Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file is
    // closed and complete by the end of the statement.
    void writeLog(const std::string& name, const std::string& bytes) {
        std::ofstream(history / "logs" / name, std::ios::binary) << bytes;
    }

    // Supplies the preferences and a fixed clock; the expected "09:05:03" and the day "05" in the
    // error lines come from it.
    LogTestEnvironment env;
    rt::TestDialogs dialogs;
    fs::path history;
    // Turns null by itself when Qt deletes the window, which makes it usable after the LogWindow
    // reference has become invalid.
    QPointer<QMainWindow> frame;
};

// --- Opening and closing ----------------------------------------------------

TEST_F(LogWindowTest, OpeningPublishesTheWindowAndSetsItsTexts) {
    // Relies on the previous test's TearDown having released its window.
    EXPECT_EQ(LogWindow::Current(), nullptr);
    LogWindow& w = open();
    EXPECT_EQ(LogWindow::Current(), &w);
    EXPECT_EQ(&LogWindow::Instance(), &w);
    EXPECT_TRUE(myglobal::g_LogwindowCheck);
    EXPECT_EQ(LogModule::LogWindow(), &w);
    EXPECT_TRUE(w.Visible());
    EXPECT_GE(w.Width(), 448) << "wide enough for an address (see below)";
    EXPECT_EQ(w.Height(), 183);
    EXPECT_EQ(w.Title(), "");
    EXPECT_TRUE(w.Resizable());
    EXPECT_EQ(w.PagePanel1().Value(), 0);
    EXPECT_EQ(w.PagePanel1().Caption(0), "Download History");
    EXPECT_EQ(w.PagePanel1().Caption(1), "Error Log");
    EXPECT_EQ(w.PagePanel1().Caption(2), "Free");
    // Column -1 stands for the whole heading row, joined with tabs.
    EXPECT_EQ(w.Listbox1().Heading(-1), "Result\tURL\tFile Name\tSize\tTime");
    EXPECT_TRUE(w.EditField1().ReadOnly());
    EXPECT_FALSE(w.ContextTextArea1().ReadOnly());
}

TEST_F(LogWindowTest, TextsComeFromTheTranslationTable) {
    // Set before the window is opened, because the captions are filled in at that point. A key
    // without an entry, such as the one for "Error Log", keeps its English text.
    InterfaceTexts::SetTable("", {{"S_WindowText.LogWindow_DownloadHistory", "ダウンロード履歴"},
                                  {"S_WindowText.LogWindow_URL", "アドレス"}});
    LogWindow& w = open();
    EXPECT_EQ(w.PagePanel1().Caption(0), "ダウンロード履歴");
    EXPECT_EQ(w.PagePanel1().Caption(1), "Error Log");
    EXPECT_EQ(w.Listbox1().Heading(1), "アドレス");
}

TEST_F(LogWindowTest, ClosingStoresTheBoundsEmptiesTheLogsAndReleasesTheWindow) {
    LogWindow& w = open();
    w.SetWidth(600);
    w.SetHeight(300);
    w.SetLeft(40);
    w.SetTop(70);
    w.MP_LogList("OK", "http://h/", "f", "10:00:00", "1 KB");
    w.AppendErrorLine("05-09:05:03  m\r");
    w.MP_print("debug");
    // Read back instead of reusing 40 and 70, since the window system may place the window
    // elsewhere.
    const int left = w.Left(), top = w.Top();

    // The reference stays usable until the event loop runs again, so the emptied controls are read
    // before closeWindow below, which spins the loop.
    ASSERT_TRUE(w.Close());
    EXPECT_FALSE(myglobal::g_LogwindowCheck);
    EXPECT_EQ(LogModule::LogWindow(), nullptr);
    EXPECT_EQ(LogWindow::Current(), nullptr);
    EXPECT_EQ(env.pref->LogwindowLeft, left);
    EXPECT_EQ(env.pref->LogwindowTop, top);
    EXPECT_EQ(env.pref->LogwindowWidth, 600);
    EXPECT_EQ(env.pref->LogwindowHeight, 300);
    // Released at the next turn of the loop, emptied already.
    EXPECT_EQ(w.EditField1().Text(), "");
    EXPECT_EQ(w.Listbox1().ListCount(), 0);
    // The window is no longer current, so this just waits for its deletion.
    closeWindow();

    LogWindow& again = open();
    EXPECT_NE(LogWindow::Current(), nullptr);
    EXPECT_EQ(again.ContextTextArea1().Text(), "");
    EXPECT_EQ(again.Listbox1().ListCount(), 0);
    EXPECT_TRUE(myglobal::g_LogwindowCheck);
}

// --- Rows, columns and painting ---------------------------------------------

TEST_F(LogWindowTest, LogListPutsTheFieldsInColumnOrderResultUrlFileSizeTime) {
    LogWindow& w = open();
    // Wide enough for the columns as laid out (see LogWindowColumns).
    w.SetWidth(640);
    // Result, size and time have fixed widths, the file name takes 35 percent, and the "*" gives
    // the URL column what is left.
    EXPECT_EQ(w.Listbox1().ColumnWidths(), "100,*,35%,80,80");
    // Time is passed before size, but the columns show size before time.
    w.MP_LogList("OK", "http://example.com/a.zip", "a.zip", "10:00:00", "12 KB");
    EXPECT_EQ(row(w.Listbox1(), 0), (std::vector<std::string>{"OK", "http://example.com/a.zip",
                                                              "a.zip", "12 KB", "10:00:00"}));
    const auto widths = w.Listbox1().ColumnWidthsActual();
    ASSERT_EQ(widths.size(), 5u);
    EXPECT_EQ(widths[0], 100);
    EXPECT_EQ(widths[3], 80);
    EXPECT_EQ(widths[4], 80);
    EXPECT_GT(widths[2], 0);
}

// One row of the list with the colours it should be painted in; row counts from 0.
struct PaintCase {
    const char* name;
    int row;
    const char* result;
    bool striped;
    bool red;
};

// The stripe follows the row number and the red follows the result text, independently: row 5 is
// odd and begins with "Error", so it gets both. The text has to begin with the five letters in
// upper or lower case, so "Errors" is red, while "FTP Error" and "Erro" are not.
const PaintCase kPaintCases[] = {
    {"EvenRowPlain", 0, "OK", false, false},
    {"OddRowStriped", 1, "OK 検証済", true, false},
    {"ThirdOddRow", 3, "OK", true, false},
    {"ErrorRed", 2, "Error 保存キャンセル", false, true},
    {"ErrorRedOnStripe", 5, "Error セグメント破損", true, true},
    {"LowerCaseError", 4, "error 404", false, true},
    {"ShoutedError", 4, "ERROR", false, true},
    {"ErrorInsideIsNotRed", 4, "FTP Error", false, false},
    {"ShortOfFiveLetters", 4, "Erro", false, false},
    {"ErrorFollowedByAnything", 4, "Errors", false, true},
};

class LogWindowPaint : public LogWindowTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(LogWindowPaint, StripesOddRowsAndDrawsErrorRowsRed) {
    const auto& c = GetParam();
    LogWindow& w = open();
    rt::Listbox& list = w.Listbox1();
    // The row has to exist before it can be painted, so the ones before it are filled too; a case
    // for row 5 adds six.
    for (int r = 0; r <= c.row; ++r)
        w.MP_LogList(r == c.row ? c.result : "OK", "http://h/", "f", "10:00:00", "1 KB");

    QImage image(40, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The result stands in column 0, but the whole row takes its colour, so each column is
    // checked.
    for (int column = 0; column < 5; ++column) {
        QPainter painter(&image);
        // A new Graphics for each column keeps a colour set for one from showing up in the next.
        rt::Graphics g(painter, QRect(0, 0, 40, 16), QFont(), 0);
        EXPECT_FALSE(list.CellBackgroundPaint(g, c.row, column));
        EXPECT_FALSE(list.CellTextPaint(g, c.row, column, 2, 12));
        EXPECT_EQ(g.ForeColor() == 0xDD0000, c.red) << column;
    }
    // Samples the middle of the cell; the mask drops the alpha byte that QImage::pixel includes.
    EXPECT_EQ(image.pixel(20, 8) & 0xFFFFFF, c.striped ? 0xEDF3FEu : 0xFFFFFFu);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, LogWindowPaint, ::testing::ValuesIn(kPaintCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The list as drawn: the stripe and the red text reach the screen.
TEST_F(LogWindowTest, DrawnListShowsStripesAndRedErrorRows) {
    LogWindow& w = open();
    // Takes a new picture of the list on each call, so it sees rows added since the last one.
    auto countPixels = [&](auto pred) {
        const QImage shot = w.Listbox1().widget()->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += pred(QColor(shot.pixel(x, y))) ? 1 : 0;
        return n;
    };
    auto stripe = [](const QColor& c) {
        return (c.rgb() & 0xFFFFFF) == 0xEDF3FE;
    };
    // A range and not one exact value, because smoothed letters blend the red with the background.
    auto red = [](const QColor& c) {
        return c.red() > 150 && c.green() < 90 && c.blue() < 90;
    };

    // One row at index 0 shows no stripe, which also means that the empty area below the rows
    // stays plain.
    w.MP_LogList("OK", "http://h/a", "a", "10:00:00", "1 KB");
    EXPECT_EQ(countPixels(stripe), 0);
    EXPECT_EQ(countPixels(red), 0);
    // Lands at index 1 and begins with "Error", so this single row brings both colours.
    w.MP_LogList("Error 保存キャンセル", "http://h/b", "b", "10:00:01", "");
    EXPECT_GT(countPixels(stripe), 0);
    EXPECT_GT(countPixels(red), 0);
}

// --- Contextual menu of the history list ------------------------------------

TEST_F(LogWindowTest, NoSelectionShowsNoMenu) {
    // A row is present but not selected, so no popup is asked for.
    LogWindow& w = open();
    w.MP_LogList("OK", "http://h/a", "a", "10:00:00", "1 KB");
    contextClick(w.Listbox1());
    EXPECT_TRUE(dialogs.Questions().empty());
}

TEST_F(LogWindowTest, CopyPutsTheSelectedRowsUrlOnTheClipboard) {
    LogWindow& w = open();
    w.MP_LogList("OK", "http://h/first", "a", "10:00:00", "1 KB");
    w.MP_LogList("OK", "http://h/second", "b", "10:00:01", "2 KB");
    // Selects the second row while the click falls near the top of the list: the URL is taken from
    // the selection.
    w.Listbox1().SetListIndex(1);
    rt::Clipboard().SetText("before");
    dialogs.AnswerPopupMenu("Copy");
    contextClick(w.Listbox1());
    // Fatal, because the next line reads the first question.
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices, std::vector<std::string>{"Copy"});
    EXPECT_TRUE(dialogs.Errors().empty());
    EXPECT_EQ(rt::Clipboard().Text(), "http://h/second");
}

TEST_F(LogWindowTest, ATranslatedCopyRowStillCopies) {
    InterfaceTexts::SetTable("", {{"S_Menu.Copy", "コピー"}});
    LogWindow& w = open();
    w.MP_LogList("OK", "http://h/only", "a", "10:00:00", "1 KB");
    w.Listbox1().SetListIndex(0);
    rt::Clipboard().SetText("before");
    // Picks the row by its translated text; the action still has to recognise it as Copy.
    dialogs.AnswerPopupMenu("コピー");
    contextClick(w.Listbox1());
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices, std::vector<std::string>{"コピー"});
    EXPECT_EQ(rt::Clipboard().Text(), "http://h/only");
}

TEST_F(LogWindowTest, AnotherRowIsNotHandled) {
    LogWindow& w = open();
    w.MP_LogList("OK", "http://h/a", "a", "10:00:00", "1 KB");
    w.Listbox1().SetListIndex(0);
    rt::Clipboard().SetText("before");
    // Handed straight to the action handler, as the list's own menu offers just Copy. The false
    // result marks the row as not handled.
    rt::MenuItem other("Paste", "Paste");
    EXPECT_FALSE(w.Listbox1().ContextualMenuAction(other));
    EXPECT_EQ(rt::Clipboard().Text(), "before");
}

TEST_F(LogWindowTest, TextAreasShowTheirOwnMenuWithoutUrlRows) {
    LogWindow& w = open();
    // Contains a URL on purpose, so that rows for URLs would have a reason to appear. The
    // selection brings up Copy, and the read-only field leaves out Cut, Paste and Delete.
    w.EditField1().SetText("05-09:05:03  http://h/x");
    w.EditField1().SelectAll();
    rt::ContextualMenu base;
    EXPECT_TRUE(w.EditField1().BuildContextualMenu(base, 5, 5));
    std::vector<std::string> texts;
    for (int i = 0; i < base.Count(); ++i)
        texts.push_back(base.Row(i)->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"Copy", "-", "Select All"}));
}

// --- Free text ----------------------------------------------------------------

TEST_F(LogWindowTest, PrintAppendsTextOrNumberAndACarriageReturn) {
    LogWindow& w = open();
    // Accepts a number as well as text; both end in a carriage return.
    w.MP_print(42);
    w.MP_print("GET / HTTP/1.1");
    w.MP_print("Authorization: Basic dXNlcjpwYXNz");
    w.MP_print("http://user:pass@h/x");
    // Login data is taken out on the way in: the Basic value is replaced by "****", and
    // "user:pass@" is cut from the address.
    EXPECT_EQ(w.ContextTextArea1().Text(), "42\rGET / HTTP/1.1\rAuthorization: Basic ****\r"
                                           "http://h/x\r");
}

// --- Reading the history files ------------------------------------------------

struct ReadCase {
    const char* name;
    // A line in the file runs time, result, file name, URL, size, which differs from the column
    // order of the expected cells.
    const char* line;
    std::vector<std::string> expected; // result, url, file, size, time
};

// "10:00:00", "OK", "a.zip" fills time, result and file name and leaves URL and size empty. Fields
// after the fifth are dropped, so "extra" and "more" do not end up in the size.
const ReadCase kReadCases[] = {
    {"FullLine",
     "10:00:00\tOK\ta.zip\thttp://h/a.zip\t12 KB",
     {"OK", "http://h/a.zip", "a.zip", "12 KB", "10:00:00"}},
    {"ThreeFields", "10:00:00\tOK\ta.zip", {"OK", "", "a.zip", "", "10:00:00"}},
    {"EmptyLine", "", {"", "", "", "", ""}},
    {"ExtraTabsCutAtTheFifth",
     "10:00:00\tOK\ta\thttp://h/\t1 KB\textra\tmore",
     {"OK", "http://h/", "a", "1 KB", "10:00:00"}},
    {"EmptyFields", "10:00:00\tOK\t\thttp://h/\t", {"OK", "http://h/", "", "", "10:00:00"}},
};

class LogWindowRead : public LogWindowTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(LogWindowRead, MapsLineFieldsToColumns) {
    const auto& c = GetParam();
    // The line under test comes second. A count of 2 then shows that an empty line still makes a
    // row and that the final line end does not add a third.
    writeLog("20090305_log.txt", "first\tline\n" + std::string(c.line) + "\n");
    LogWindow& w = open();
    w.MP_LogRead();
    ASSERT_EQ(w.Listbox1().ListCount(), 2);
    EXPECT_EQ(row(w.Listbox1(), 1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, LogWindowRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogWindowTest, ReadsWhatTheHistoryWriterWrote) {
    // Makes the writer store its entries in the history file. No window is open yet, so the rows
    // can reach the list just by being read.
    env.pref->Log_hozon = 1;
    LogModule::MG_Log("OK", "http://h/a", "a", "1 KB");
    LogModule::MG_Log("Error 404", "http://h/b", "", "");
    LogWindow& w = open();
    // Reading replaces the rows already in the list, so this one must be gone afterwards.
    w.MP_LogList("stale", "", "", "", "");
    w.MP_LogRead();
    EXPECT_EQ(rows(w.Listbox1()), (std::vector<std::vector<std::string>>{
                                      {"OK", "http://h/a", "a", "1 KB", "09:05:03"},
                                      {"Error 404", "http://h/b", "", "", "09:05:03"}}));
    EXPECT_TRUE(w.Listbox1().Visible());
}

TEST_F(LogWindowTest, AcceptsAnyLineEnd) {
    // Mixes "\r\n", "\r" and "\n" and ends without a line end; each of the four parts has to
    // become a row, the last with "4" as its time and "D" as its result.
    writeLog("20090305_log.txt", "1\tA\r\n2\tB\r3\tC\n4\tD");
    LogWindow& w = open();
    w.MP_LogRead();
    ASSERT_EQ(w.Listbox1().ListCount(), 4);
    EXPECT_EQ(w.Listbox1().Cell(3, 0), "D");
    EXPECT_EQ(w.Listbox1().Cell(3, 4), "4");
}

// Which files exist, which reader runs and whose row should be in the list afterwards.
struct SourceCase {
    const char* name;
    bool daily;
    bool backup;
    bool useBackupReader;
    const char* expectedFirstResult; // nullptr: the list keeps its rows
};

// MP_LogRead looks at the day's file alone, so with just a backup present the list is left as it
// was. MP_LogRead2 takes backuplog.txt first and turns to the day's file when there is none.
const SourceCase kSourceCases[] = {
    {"DailyReaderReadsDaily", true, true, false, "daily"},
    {"BackupReaderPrefersBackup", true, true, true, "backup"},
    {"BackupReaderFallsBackToDaily", true, false, true, "daily"},
    {"DailyReaderIgnoresBackup", false, true, false, nullptr},
    {"NeitherFileKeepsTheRows", false, false, true, nullptr},
};

class LogWindowSources : public LogWindowTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(LogWindowSources, ChooseTheFileTheReaderNames) {
    const auto& c = GetParam();
    if (c.daily)
        writeLog("20090305_log.txt", "10:00:00\tdaily\tf\tu\ts\n");
    if (c.backup)
        writeLog("backuplog.txt", "10:00:00\tbackup\tf\tu\ts\n");
    LogWindow& w = open();
    // Shows the outcome either way: a successful read replaces it, and a reader that finds no file
    // leaves it. The count is therefore 1 in each case.
    w.MP_LogList("kept", "", "", "", "");
    if (c.useBackupReader)
        w.MP_LogRead2();
    else
        w.MP_LogRead();
    ASSERT_EQ(w.Listbox1().ListCount(), 1);
    EXPECT_EQ(w.Listbox1().Cell(0, 0), c.expectedFirstResult ? c.expectedFirstResult : "kept");
    EXPECT_TRUE(w.Listbox1().Visible());
}

INSTANTIATE_TEST_SUITE_P(Files, LogWindowSources, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogWindowTest, MissingFoldersLeaveTheListShownAndNeverCreateAFolder) {
    LogWindow& w = open();
    w.MP_LogList("kept", "", "", "", "");
    // Removed after opening, so the reader meets a folder that vanished while the window was in
    // use.
    fs::remove_all(history / "logs");
    w.MP_LogRead2();
    EXPECT_FALSE(fs::exists(history / "logs"));
    // Now the configured folder itself is missing; the reader must not fall back to creating one
    // under the user's Documents.
    env.pref->DownloadRirekiFolder = env.Root() + "/missing";
    w.MP_LogRead();
    EXPECT_FALSE(fs::exists(fs::path(env.Home()) / "Documents" / "Brackenmoore"));
    EXPECT_EQ(w.Listbox1().ListCount(), 1);
    EXPECT_TRUE(w.Listbox1().Visible());
}

TEST_F(LogWindowTest, ANewDayReadsTheNewDaysFile) {
    writeLog("20090305_log.txt", "23:59:00\tyesterday\tf\tu\ts\n");
    writeLog("20090306_log.txt", "00:01:00\ttoday\tf\tu\ts\n");
    LogWindow& w = open();
    w.MP_LogRead();
    EXPECT_EQ(w.Listbox1().Cell(0, 0), "yesterday");
    // The file name is worked out from the clock at each read, so the same open window moves on to
    // the next day's file and drops yesterday's row.
    env.now = {2009, 3, 6, 0, 1, 30};
    w.MP_LogRead();
    ASSERT_EQ(w.Listbox1().ListCount(), 1);
    EXPECT_EQ(w.Listbox1().Cell(0, 0), "today");
}

// --- Feeding from the writers -------------------------------------------------

TEST_F(LogWindowTest, AnOpenWindowGetsNewRowsAndErrorLinesAtOnce) {
    LogWindow& w = open();
    // ErrorLogCheck lets error lines through and Log_kiroku lets history rows reach the open
    // window.
    env.pref->ErrorLogCheck = 1;
    env.pref->Log_kiroku = 1;
    LogModule::MG_Log("OK", "http://h/a", "a", "1 KB");
    LogModule::MG_ErrorLogPrint("Error<MP_RandomProxyG>");
    EXPECT_EQ(rows(w.Listbox1()), (std::vector<std::vector<std::string>>{
                                      {"OK", "http://h/a", "a", "1 KB", "09:05:03"}}));
    // An error line is the day of the month, a hyphen, the time, two spaces, the message and a
    // carriage return.
    EXPECT_EQ(w.EditField1().Text(), "05-09:05:03  Error<MP_RandomProxyG>\r");

    // With Log_kiroku off, storing through Log_hozon does not add a row to the window, so the
    // count below stays at 1.
    env.pref->Log_kiroku = 0;
    env.pref->Log_hozon = 1;
    env.pref->ErrorLogCheck = 0;
    LogModule::MG_Log("OK", "http://h/b", "b", "2 KB");
    LogModule::MG_ErrorLogPrint("ignored");
    EXPECT_EQ(w.Listbox1().ListCount(), 1);
    EXPECT_EQ(w.EditField1().Text(), "05-09:05:03  Error<MP_RandomProxyG>\r");
}

TEST_F(LogWindowTest, ErrorTextFollowsItsLastLine) {
    LogWindow& w = open();
    // Brings the error page to the front, so that its text area is the one showing while the lines
    // arrive.
    w.PagePanel1().SetValue(1);
    env.pref->ErrorLogCheck = 1;
    for (int i = 0; i < 100; ++i)
        LogModule::MG_ErrorLogPrint("line " + std::to_string(i));
    // Far more lines are added than the window can show, so a position beyond 80 means the view
    // moved along with them.
    EXPECT_GT(w.EditField1().ScrollPosition(), 80);
}

TEST_F(LogWindowTest, LoggingNeverCreatesTheWindow) {
    // Everything that could feed a window is switched on, so it would show if logging opened one.
    env.pref->ErrorLogCheck = 1;
    env.pref->Log_hozon = 1;
    env.pref->Log_kiroku = 1;
    const int windows = rt::WindowCount();
    LogModule::MG_Log("OK", "http://h/a", "a", "1 KB");
    LogModule::MG_ErrorLogPrint("m");
    EXPECT_EQ(LogWindow::Current(), nullptr);
    EXPECT_EQ(rt::WindowCount(), windows);
    EXPECT_FALSE(myglobal::g_LogwindowCheck);
}

// The URL column takes what the other columns leave. At the window's first
// size that was about 25 pixels, which shows "h..." of an address: it keeps
// room for an address at every size, the other columns giving way in
// proportion, and the columns never reach past the list.
struct LogColumnsCase {
    const char* name;
    int width;
    int height;
    bool asLaidOut; // wide enough for the laid-out widths of the other columns
};

class LogWindowColumns : public LogWindowTest,
                         public ::testing::WithParamInterface<LogColumnsCase> {};

TEST_P(LogWindowColumns, TheURLColumnKeepsRoomForAnAddress) {
    const LogColumnsCase& c = GetParam();
    LogWindow& w = open();
    // The bounds are set before the rows are added, so the widths read below belong to the size
    // under test.
    w.SetWidth(c.width);
    w.SetHeight(c.height);
    w.MP_LogList("OK", "http://example.com/files/archive.zip", "archive.zip", "10:00:00",
                 "1,234 KB");
    w.MP_LogList("OK 検証済", "http://example.com/iso/disk.iso", "disk.iso", "10:02:11",
                 "650,000 KB");
    w.MP_LogList("Error 保存キャンセル", "http://example.com/big.bin", "big.bin", "10:05:42",
                 "不明");
    w.MP_LogList("OK", "http://example.jp/画像/写真.jpg", "写真.jpg", "10:06:00", "88 KB");
    w.MP_LogList("error 404", "http://example.com/missing", "missing", "10:07:30", "");
    w.Listbox1().SetListIndex(3);
    // Named after the case, so the sizes do not overwrite each other's picture.
    rt::SaveScreenshot(w, std::string("LogWindow_") + c.name);

    const std::vector<int> widths = w.Listbox1().ColumnWidthsActual();
    ASSERT_EQ(widths.size(), 5u);
    // Measured in the list's own font, so the required width fits whatever font the platform
    // supplies.
    const QFontMetrics fm(w.Listbox1().widget()->font());
    EXPECT_GE(widths[1], fm.horizontalAdvance(QStringLiteral("http://example.com/")))
        << "URL column";
    int all = 0;
    for (int width : widths)
        all += width;
    // Adds up the widths actually in use; a total beyond the list would push the last columns out
    // of sight.
    EXPECT_LT(all, w.Listbox1().Width()) << "the columns reach past the list";
    // At 640 wide the fixed columns take 260 and 35 percent is about 224, which leaves roughly 156
    // for the URL, so nothing has to shrink. At 448 the same sum would leave about 31, so there
    // the others give way and are just required to stay visible.
    if (c.asLaidOut) {
        EXPECT_EQ(widths[0], 100);
        EXPECT_EQ(widths[3], 80);
        EXPECT_EQ(widths[4], 80);
        EXPECT_GT(widths[2], widths[0]) << "the file name column takes a share of the width";
    } else {
        for (int col : {0, 2, 3, 4})
            EXPECT_GT(widths[col], 0) << "column " << col;
    }
}

// Opened with no stored bounds, the window is wide enough that the URL
// column shows a typical address whole, and no wider than the screen.
TEST_F(LogWindowTest, OpensWideEnoughForATypicalAddress) {
    LogWindow& w = open();
    const std::string address = "http://127.0.0.1:41234/files/archive.zip";
    w.MP_LogList("OK", address, "archive.zip", "10:00:00", "1,234 KB");
    // Delivers resize and layout events still waiting in the queue, so the widths are the final
    // ones.
    QCoreApplication::sendPostedEvents();
    const std::vector<int> widths = w.Listbox1().ColumnWidthsActual();
    ASSERT_EQ(widths.size(), 5u);
    const QFontMetrics fm(w.Listbox1().widget()->font());
    // A cell's text keeps a few pixels from the cell's edges.
    EXPECT_GE(widths[1], fm.horizontalAdvance(QString::fromStdString(address)) + 8)
        << "the URL column at a window " << w.Width() << " wide";
    EXPECT_EQ(w.Height(), 183);
    // The available area leaves out space the desktop reserves, and the frame geometry includes
    // the window's borders, so the whole window has to fit.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.qtWindow()->frameGeometry().width(), screen.width());
    rt::SaveScreenshot(w, "LogWindow_Opened");
}

// 448 by 183 is the least size the window opens with, and 280 by 100 goes well below it. The last
// flag is set where the laid-out widths still leave the URL column enough room.
const LogColumnsCase kLogColumnsCases[] = {
    {"FirstSize", 448, 183, false},
    {"Smallest", 280, 100, false},
    {"Wider", 640, 220, true},
    {"Wide", 1000, 300, true},
};

INSTANTIATE_TEST_SUITE_P(Sizes, LogWindowColumns, ::testing::ValuesIn(kLogColumnsCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
