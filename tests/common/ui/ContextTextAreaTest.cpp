#include "common/ui/ContextTextArea.h"
#include "common/InterfaceTexts.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/TestInput.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"
#include "support/ui/LayoutCheck.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using bm::test::clickThroughWindow;
using bm::test::setClipboard;
using bm::test::spinUntil;

std::vector<std::string> textAreaRowsOf(const rt::ContextualMenu& menu) {
    std::vector<std::string> rows;
    for (int i = 0; i < menu.Count(); ++i)
        rows.push_back(menu.Row(i)->Text());
    return rows;
}

class ContextTextAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        InterfaceTexts::SetTable("", {});
        area = std::make_unique<ContextTextArea>(win, 10, 10, 380, 180);
    }
    void TearDown() override {
        InterfaceTexts::Reset();
        setClipboard(std::nullopt);
    }

    void prepare(const std::string& text, int selStart, int selLength, bool readOnly,
                 const std::optional<std::string>& clipboard) {
        area->SetText(text);
        area->SetSelStart(selStart);
        area->SetSelLength(selLength);
        area->SetReadOnly(readOnly);
        setClipboard(clipboard);
    }

    // Carries out the row named `text` as if it had been picked.
    bool pick(const std::string& text) {
        rt::ContextualMenu menu;
        return area->DoContextualMenuAction(*menu.AddRow(text));
    }

    rt::TestDialogs dialogs;
    rt::Window win{400, 200, rt::Window::FrameDocument};
    std::unique_ptr<ContextTextArea> area;
};

struct TextAreaRowsCase {
    const char* name;
    const char* text;
    int selStart, selLength;
    bool readOnly;
    std::optional<std::string> clipboard;
    bool encode, decode;
    std::vector<std::string> rows;
};

const TextAreaRowsCase kTextAreaRowsCases[] = {
    {"EmptyEditableWithClipboardOffersOnlyPaste", "", 0, 0, false, "x", true, true, {"Paste"}},
    {"ReadOnlyWithSelection", "hello", 0, 2, true, "x", false, false, {"Copy", "-", "Select All"}},
    {"NoSelectionMeansNoURLRowsEvenWithBothSwitches",
     "hello",
     2,
     0,
     false,
     std::nullopt,
     true,
     true,
     {"Select All"}},
    {"EverythingWithBothSwitches",
     "a b/c",
     0,
     5,
     false,
     "x",
     true,
     true,
     {"Cut", "Copy", "Paste", "Delete", "-", "Select All", "-", "Encode URL", "Decode URL"}},
    {"OnlyTheSwitchedOnURLRow",
     "a b/c",
     0,
     5,
     true,
     "x",
     false,
     true,
     {"Copy", "-", "Select All", "-", "Decode URL"}},
    {"EmptyReadOnlyHasNoRows", "", 0, 0, true, "x", true, true, {}},
};

TEST_F(ContextTextAreaTest, TheMenuOffersTheRowsThatFitTheArea) {
    std::vector<std::string> seenByWindow;
    area->ConstructContextualMenu = [&](rt::ContextualMenu& base, int, int) {
        seenByWindow = textAreaRowsOf(base);
        return true;
    };
    for (const TextAreaRowsCase& c : kTextAreaRowsCases) {
        SCOPED_TRACE(c.name);
        prepare(c.text, c.selStart, c.selLength, c.readOnly, c.clipboard);
        area->URLencodeCheck = c.encode;
        area->URLdecodeCheck = c.decode;
        rt::ContextualMenu base;
        EXPECT_TRUE(area->BuildContextualMenu(base, 5, 5));
        EXPECT_EQ(textAreaRowsOf(base), c.rows);
        // The window sees the rows already built.
        EXPECT_EQ(seenByWindow, c.rows);
    }
}

TEST_F(ContextTextAreaTest, TheWindowDecidesWhetherTheMenuIsShown) {
    prepare("hello", 0, 5, false, std::nullopt);
    rt::ContextualMenu unhandled;
    EXPECT_FALSE(area->BuildContextualMenu(unhandled, 0, 0));

    area->ConstructContextualMenu = [](rt::ContextualMenu& base, int, int) {
        base.AddSeparator();
        base.AddRow("Window Row");
        return false;
    };
    rt::ContextualMenu declined;
    EXPECT_FALSE(area->BuildContextualMenu(declined, 0, 0));
    EXPECT_EQ(textAreaRowsOf(declined).back(), "Window Row");
}

// The rows carried out on "hello world" with "world" selected and "XY" on the
// clipboard.
struct TextAreaActionCase {
    const char* name;
    const char* row;
    bool readOnly;
    const char* text;
    const char* clipboard;
    int selStart, selLength;
};

const TextAreaActionCase kTextAreaActionCases[] = {
    {"CopyPutsTheSelectionOnTheClipboard", "Copy", false, "hello world", "world", 6, 5},
    {"CutAlsoDeletesIt", "Cut", false, "hello ", "world", 6, 0},
    {"PasteLeavesTheCaretAfterTheInsertedText", "Paste", false, "hello XY", "XY", 8, 0},
    {"DeleteLeavesTheClipboard", "Delete", false, "hello ", "XY", 6, 0},
    {"DeleteDoesNothingOnAReadOnlyArea", "Delete", true, "hello world", "XY", 6, 5},
    {"SelectAllSelectsTheWholeText", "Select All", false, "hello world", "XY", 0, 11},
};

TEST_F(ContextTextAreaTest, EachEditRowActsOnTheArea) {
    for (const TextAreaActionCase& c : kTextAreaActionCases) {
        SCOPED_TRACE(c.name);
        prepare("hello world", 6, 5, c.readOnly, "XY");
        EXPECT_TRUE(pick(c.row));
        EXPECT_EQ(area->Text(), c.text);
        EXPECT_EQ(rt::Clipboard().Text(), c.clipboard);
        EXPECT_EQ(area->SelStart(), c.selStart);
        EXPECT_EQ(area->SelLength(), c.selLength);
    }
}

TEST_F(ContextTextAreaTest, PasteInTheMiddleKeepsTheRestAndTakesAnyLineBreak) {
    prepare("one two", 4, 0, false, "a\r\nb\nc");
    EXPECT_TRUE(pick("Paste"));
    EXPECT_EQ(area->Text(), "one a\rb\rctwo");
    EXPECT_EQ(area->SelStart(), 9);
}

// Encode URL and Decode URL replace the selection of the text around them.
struct URLCase {
    const char* name;
    const char* row;
    const char* text;
    int selStart, selLength;
    const char* result;
};

const URLCase kURLCases[] = {
    {"EncodeSpaceAndSlash", "Encode URL", "a b/c", 0, 5, "a+b%2Fc"},
    {"DecodeBackAgain", "Decode URL", "a+b%2Fc", 0, 7, "a b/c"},
    {"EncodeOnlyTheSelection", "Encode URL", "go: a&b=c ok", 4, 5, "go: a%26b%3Dc ok"},
    {"EncodeKeepsTheSafeCharacters", "Encode URL", "A-z_0.9*~", 0, 9, "A-z_0.9*%7E"},
    {"EncodeALineBreak", "Encode URL", "a\rb", 0, 3, "a%0Db"},
    {"EncodeTakesTheCodePoint", "Encode URL", "é", 0, 1, "%E9"},
    {"DecodePlusBeforeEscapes", "Decode URL", "x a+b%20c%2B y", 2, 10, "x a b c+ y"},
    {"DecodeMultiByteUTF8", "Decode URL", "%E6%97%A5", 0, 9, "日"},
};

TEST_F(ContextTextAreaTest, TheURLRowsReplaceTheSelection) {
    area->URLencodeCheck = true;
    area->URLdecodeCheck = true;
    for (const URLCase& c : kURLCases) {
        SCOPED_TRACE(c.name);
        prepare(c.text, c.selStart, c.selLength, false, std::nullopt);
        EXPECT_TRUE(pick(c.row));
        EXPECT_EQ(area->Text(), c.result);
    }
}

TEST_F(ContextTextAreaTest, OtherRowsGoToTheWindowButTheAreasOwnNeverDo) {
    std::vector<std::string> windowGot;
    area->ContextualMenuAction = [&](rt::MenuItem& item) {
        windowGot.push_back(item.Text());
        return item.Text() == "Window Row";
    };
    prepare("hello", 0, 5, false, "XY");
    EXPECT_TRUE(pick("Window Row"));
    EXPECT_FALSE(pick("Unknown Row"));
    EXPECT_TRUE(pick("Copy"));
    // A window row named like one of the area's texts is the area's.
    EXPECT_TRUE(pick("Select All"));
    EXPECT_EQ(windowGot, (std::vector<std::string>{"Window Row", "Unknown Row"}));

    area->ContextualMenuAction = nullptr;
    EXPECT_FALSE(pick("Window Row"));
}

TEST_F(ContextTextAreaTest, ASecondaryClickShowsTheMenuAndCarriesOutThePick) {
    std::vector<std::string> windowGot;
    area->ConstructContextualMenu = [](rt::ContextualMenu& base, int, int) {
        base.AddRow("Window Row");
        return true;
    };
    area->ContextualMenuAction = [&](rt::MenuItem& item) {
        windowGot.push_back(item.Text());
        return true;
    };
    area->URLencodeCheck = true;
    win.Show();
    prepare("a b", 0, 3, false, std::nullopt);

    dialogs.AnswerPopupMenu("Encode URL");
    clickThroughWindow(area->widget(), Qt::RightButton);
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices,
              (std::vector<std::string>{"Cut", "Copy", "Delete", "Select All", "Encode URL",
                                        "Window Row"}));
    EXPECT_EQ(area->Text(), "a+b");

    dialogs.AnswerPopupMenu("Window Row");
    clickThroughWindow(area->widget(), Qt::RightButton);
    EXPECT_EQ(windowGot, std::vector<std::string>{"Window Row"});
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(ContextTextAreaTest, ATranslatedRowIsRecognisedByItsTranslation) {
    InterfaceTexts::SetTable("", {{"S_Menu.URLEncode", "URLエンコード"}});
    area->URLencodeCheck = true;
    area->ConstructContextualMenu = [](rt::ContextualMenu&, int, int) {
        return true;
    };
    prepare("a b", 0, 3, true, std::nullopt);
    rt::ContextualMenu base;
    area->BuildContextualMenu(base, 0, 0);
    EXPECT_EQ(textAreaRowsOf(base).back(), "URLエンコード");
    EXPECT_TRUE(area->DoContextualMenuAction(*base.Row(base.Count() - 1)));
    EXPECT_EQ(area->Text(), "a+b");
}

// The edit controls as a window lays them out with a selection shown: what a
// person would see of them passes the layout check.
TEST(EditControlsLayout, AWindowWithTheEditControlsShowsThemWhole) {
    InterfaceTexts::SetTable("", {});
    rt::Window win(420, 260, rt::Window::FrameDocument);
    win.SetTitle("編集コントロール");
    rt::StaticText label(win, 12, 14, 80, 20);
    label.SetText("URL :");
    allEditfield field(win, 96, 12, 310, 22);
    field.SetText("http://example.com/ファイル 1.zip");
    EditCMenu menu;
    field.MouseDown = [&](int, int) {
        return myglobal::MG_EditMenu(field, menu);
    };
    ContextTextArea area(win, 12, 48, 394, 198);
    area.SetText("エラーログ\rhttp://example.com/a b/c\rhttp://example.com/%E6%97%A5");
    area.SetLocks(true, true, true, true);
    win.Show();
    field.SetFocus();
    ASSERT_TRUE(spinUntil([&] { return field.sentaku; }));
    field.SetSelStart(7);
    field.SetSelLength(11);
    EXPECT_EQ(field.SelText(), "example.com");
    rt::SaveScreenshot(win, "common_edit_controls");
    const std::vector<std::string> problems = bm::test::LayoutProblems(win);
    std::string all;
    for (const std::string& p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << all;
    InterfaceTexts::Reset();
}

} // namespace
