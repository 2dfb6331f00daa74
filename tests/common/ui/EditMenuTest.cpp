/*
 * Drives an edit field's contextual menu and the application's Select All command through Qt
 * events, then checks the field, the clipboard and the window. A click runs the field's MouseDown
 * handler, which lets MG_EditMenu fill the shared EditCMenu; the popup takes its answer from
 * TestDialogs, so a test queues that answer before it clicks. Other tests skip the click, point
 * CMEditfield at the field and call Action with a row's text. SelectAllCommand adds a menu bar to
 * the same window and follows the command from the key press through the focused control to
 * MenuHandler.
 */
#include "common/InterfaceTexts.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/TestInput.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using bm::test::clickThroughWindow;
using bm::test::setClipboard;
using bm::test::spinUntil;

// Separators come out as the text "-", so an expected list shows the grouping as well as the
// order.
std::vector<std::string> rowsOf(const rt::ContextualMenu& menu) {
    std::vector<std::string> rows;
    for (int i = 0; i < menu.Count(); ++i)
        rows.push_back(menu.Row(i)->Text());
    return rows;
}

// A shown document window holding one field whose MouseDown hands the press
// to MG_EditMenu, as the program's windows wire their fields.
class EditMenuWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // With no entries in the table the rows carry the English texts that the expectations
        // spell out.
        InterfaceTexts::SetTable("", {});
        field = std::make_unique<allEditfield>(win, 20, 20, 240, 22);
        other = std::make_unique<rt::TextField>(win, 20, 60, 240, 22);
        // The answer is kept as well as returned, so a test can tell a press that was turned down
        // (false) from a handler that did not run (no value).
        field->MouseDown = [this](int, int) {
            answered = myglobal::MG_EditMenu(*field, menu);
            return *answered;
        };
        win.Show();
        win.qtWindow()->activateWindow();
        // Activation arrives through the event loop, and focus depends on it. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == win.qtWindow(); }));
    }
    // The text table and the clipboard outlive the fixture, so both are put back for the next
    // test.
    void TearDown() override {
        InterfaceTexts::Reset();
        setClipboard(std::nullopt);
    }

    // Text comes first because the selection refers to positions in it, and the start comes before
    // the length because setting the start drops an existing selection. A clipboard of nullopt
    // stands for an empty one.
    void prepare(const std::string& text, int selStart, int selLength, bool readOnly,
                 const std::optional<std::string>& clipboard) {
        field->SetText(text);
        field->SetSelStart(selStart);
        field->SetSelLength(selLength);
        field->SetReadOnly(readOnly);
        setClipboard(clipboard);
    }

    rt::TestDialogs dialogs;
    // Declared ahead of the fields: members are destroyed in reverse order, so the fields go
    // before the window they were built on.
    rt::Window win{300, 200, rt::Window::FrameDocument};
    EditCMenu menu;
    std::unique_ptr<allEditfield> field;
    std::unique_ptr<rt::TextField> other;
    std::optional<bool> answered;
};

// One state of the field and clipboard, with the menu rows expected for it. Positions count from
// 0, so start 1 and length 3 in "hello" selects "ell".
struct RowsCase {
    const char* name;
    const char* text;
    int selStart, selLength;
    bool readOnly;
    std::optional<std::string> clipboard;
    std::vector<std::string> rows;
};

// Cut and Delete need a selection in an editable field, Copy needs just the selection, Paste needs
// an editable field and a filled clipboard, and Select All needs text. The separator appears when
// Select All follows other rows: "hello" without a selection gives Paste, "-", Select All with "x"
// on the clipboard, but Select All alone without it.
const RowsCase kRowsCases[] = {
    {"EmptyEditableWithClipboardOffersOnlyPaste", "", 0, 0, false, "x", {"Paste"}},
    {"ReadOnlyWithSelection", "hello", 0, 2, true, "x", {"Copy", "-", "Select All"}},
    {"EmptyReadOnlyHasNoRows", "", 0, 0, true, "x", {}},
    {"TextWithoutSelectionAndEmptyClipboard", "hello", 1, 0, false, std::nullopt, {"Select All"}},
    {"TextWithoutSelectionWithClipboard", "hello", 1, 0, false, "x", {"Paste", "-", "Select All"}},
    {"EditableSelectionWithClipboard",
     "hello",
     1,
     3,
     false,
     "x",
     {"Cut", "Copy", "Paste", "Delete", "-", "Select All"}},
    {"EditableSelectionEmptyClipboard",
     "hello",
     1,
     3,
     false,
     std::nullopt,
     {"Cut", "Copy", "Delete", "-", "Select All"}},
};

TEST_F(EditMenuWindow, AContextualClickOffersTheRowsThatFitTheField) {
    for (const RowsCase& c : kRowsCases) {
        SCOPED_TRACE(c.name);
        prepare(c.text, c.selStart, c.selLength, c.readOnly, c.clipboard);
        // Clears what the previous case left, so that the checks below can be met just by this
        // click.
        menu.CMEditfield = nullptr;
        answered.reset();
        // Questions pile up over the whole loop, so each case compares against the count before
        // its own click.
        const std::size_t asked = dialogs.Questions().size();
        // An answer is queued just for the cases that open a popup; nullopt picks no row, which
        // leaves the field as prepared.
        if (!c.rows.empty())
            dialogs.AnswerPopupMenu(std::nullopt);
        clickThroughWindow(field->widget(), Qt::RightButton);
        ASSERT_TRUE(answered.has_value());
        // The press counts as handled even when the menu ends up without rows.
        EXPECT_TRUE(*answered);
        EXPECT_EQ(rowsOf(menu), c.rows);
        EXPECT_EQ(menu.CMEditfield, field.get());
        // A menu without rows has nothing to show.
        EXPECT_EQ(dialogs.Questions().size(), asked + (c.rows.empty() ? 0u : 1u));
    }
    EXPECT_TRUE(dialogs.Errors().empty());
}

// The whole text is selected and the field is editable, yet Cut and Copy are missing from the
// rows, while Delete stays because it puts nothing on the clipboard.
TEST_F(EditMenuWindow, AMaskedFieldsTextNeverReachesTheClipboard) {
    field->SetPassword(true);
    prepare("secret", 0, 6, false, "x");
    dialogs.AnswerPopupMenu(std::nullopt);
    clickThroughWindow(field->widget(), Qt::RightButton);
    EXPECT_EQ(rowsOf(menu), (std::vector<std::string>{"Paste", "Delete", "-", "Select All"}));
    // Nor through the menu's own rows, should one be asked for.
    field->SelectAll();
    // CMEditfield still points at the field from the click above, so these calls reach it without
    // going through a popup.
    menu.Action(S_Menu::Copy());
    menu.Action(S_Menu::Cut());
    EXPECT_EQ(rt::Clipboard().Text(), "x");
    EXPECT_EQ(field->Text(), "secret");
}

TEST_F(EditMenuWindow, AnOrdinaryClickLeavesTheMenuAloneAndAControlClickOpensIt) {
    prepare("hello", 0, 5, false, std::nullopt);
    // Serves as a marker: had the left click rebuilt the menu, this row would be gone.
    menu.AddRow("kept");
    clickThroughWindow(field->widget(), Qt::LeftButton);
    ASSERT_TRUE(answered.has_value());
    EXPECT_FALSE(*answered);
    EXPECT_EQ(rowsOf(menu), std::vector<std::string>{"kept"});
    EXPECT_TRUE(dialogs.Questions().empty());

    // The click moved the caret; the Control-click finds the text selected.
    prepare("hello", 0, 5, false, std::nullopt);
    // Control counts as held for as long as this object lives, here to the end of the test.
    rt::Keyboard::Hold control(rt::Keyboard::Control);
    dialogs.AnswerPopupMenu(std::nullopt);
    clickThroughWindow(field->widget(), Qt::LeftButton);
    EXPECT_TRUE(*answered);
    // The marker row has disappeared, so the menu is emptied before it is filled. Paste is absent
    // because the clipboard is empty.
    EXPECT_EQ(rowsOf(menu), (std::vector<std::string>{"Cut", "Copy", "Delete", "-", "Select All"}));
}

// Start 6 and length 5 select "world", so cutting leaves "hello " with its trailing space.
TEST_F(EditMenuWindow, TheRowPickedInThePopupActsOnTheClickedField) {
    prepare("hello world", 6, 5, false, "x");
    dialogs.AnswerPopupMenu("Cut");
    clickThroughWindow(field->widget(), Qt::RightButton);
    EXPECT_EQ(field->Text(), "hello ");
    EXPECT_EQ(rt::Clipboard().Text(), "world");
    EXPECT_TRUE(dialogs.Errors().empty());
}

TEST_F(EditMenuWindow, ATranslatedRowIsShownAndStillRecognised) {
    // The popup is answered with the text the user sees, so the picked row has to be matched
    // through the same table that labelled it.
    InterfaceTexts::SetTable("", {{"S_Menu.Copy", "コピー"}, {"S_Menu.SelAll", "すべてを選択"}});
    prepare("hello world", 0, 5, true, std::nullopt);
    dialogs.AnswerPopupMenu("コピー");
    clickThroughWindow(field->widget(), Qt::RightButton);
    EXPECT_EQ(rowsOf(menu), (std::vector<std::string>{"コピー", "-", "すべてを選択"}));
    EXPECT_EQ(rt::Clipboard().Text(), "hello");
    // The English text is no longer one of the keys' texts.
    menu.Action("Copy");
    EXPECT_EQ(rt::Clipboard().Text(), "hello");
}

// The rows carried out on "hello world" with "world" selected and "XY" on the
// clipboard.
struct ActionCase {
    const char* name;
    const char* row;
    bool readOnly;
    // From here on the values are the state expected after the action; the starting state is the
    // same for each case and comes from the test.
    const char* text;
    const char* clipboard;
    int selStart, selLength;
};

// Cut and Delete leave the caret at 6, where the removed word began, and Select All covers the 11
// characters from 0. The rows that do nothing are recognised by an unchanged selection of 6 and 5.
const ActionCase kActionCases[] = {
    {"CopyPutsTheSelectionOnTheClipboard", "Copy", false, "hello world", "world", 6, 5},
    {"CutAlsoDeletesIt", "Cut", false, "hello ", "world", 6, 0},
    {"DeleteLeavesTheClipboard", "Delete", false, "hello ", "XY", 6, 0},
    {"DeleteDoesNothingOnAReadOnlyField", "Delete", true, "hello world", "XY", 6, 5},
    {"SelectAllSelectsTheWholeText", "Select All", false, "hello world", "XY", 0, 11},
    {"RowsAreComparedWithTheirExactText", "copy", false, "hello world", "XY", 6, 5},
    {"AnotherKeyedTextDoesNothing", "Paste & URLTranslation", false, "hello world", "XY", 6, 5},
};

TEST_F(EditMenuWindow, EachRowActsOnTheFieldItWasOpenedFor) {
    for (const ActionCase& c : kActionCases) {
        SCOPED_TRACE(c.name);
        // Text, selection and clipboard are set up afresh on each pass, since the case before may
        // have changed them.
        prepare("hello world", 6, 5, c.readOnly, "XY");
        menu.CMEditfield = field.get();
        menu.Action(c.row);
        EXPECT_EQ(field->Text(), c.text);
        EXPECT_EQ(rt::Clipboard().Text(), c.clipboard);
        EXPECT_EQ(field->SelStart(), c.selStart);
        EXPECT_EQ(field->SelLength(), c.selLength);
    }
}

// The pasted text counts 4 characters once "\r\n" has become "\r", and " world" adds 6, so the
// caret lands at 10, the end of the field, and not at 4, right behind the pasted part.
TEST_F(EditMenuWindow, PasteInTheMiddlePutsTheCaretAtTheEndOfTheWholeText) {
    prepare("hello world", 0, 5, false, "日本\r\nX");
    menu.CMEditfield = field.get();
    menu.Action("Paste");
    // The other program's line break arrives as the program's own.
    EXPECT_EQ(field->Text(), "日本\rX world");
    EXPECT_EQ(field->SelStart(), 10);
    EXPECT_EQ(field->SelLength(), 0);
}

// The application's Select All item, with a window that selects "rows" of its
// own on the command, as the list windows do.
class SelectAllCommand : public EditMenuWindow {
protected:
    void SetUp() override {
        auto edit = std::make_unique<rt::MenuItem>("EditMenu", "Edit");
        edit->Append(std::make_unique<rt::MenuItem>("menu_All", "Select All", "Cmd+A"));
        bar.Append(std::move(edit));
        // Lets the bar find its targets from the front window, which the base SetUp then shows and
        // activates.
        bar.SetFrontTargetProvider(rt::FrontMenuTargets);
        EditMenuWindow::SetUp();
        // Notes the field's selection length at the moment of the call, which reveals whether the
        // field had already selected its text when the window was told.
        win.MenuHandler = [this](const std::string& name) {
            windowSaw.push_back(name + " with " + std::to_string(field->SelLength()) +
                                " selected in the field");
            return true;
        };
    }

    // Waits until Qt reports the focus, since the tests read the focus flags right afterwards.
    void focus(rt::Control& c) {
        c.SetFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == c.widget(); }));
    }

    // Sends the shortcut in the two steps Qt uses: a ShortcutOverride that starts out ignored,
    // which a widget may accept to claim the key, then the key press. Some widget must have the
    // focus, as it is the target of both.
    void pressSelectAll() {
        QWidget* target = QApplication::focusWidget();
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
        override.ignore();
        QCoreApplication::sendEvent(target, &override);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &down);
    }

    rt::MenuItem* item() { return bar.Item("menu_All"); }

    rt::MenuBar bar;
    std::vector<std::string> windowSaw;
};

TEST_F(SelectAllCommand, TheFocusFlagFollowsTheFocusAndIsSetBeforeTheWindowHears) {
    // The field has the focus once the window is shown, so it is moved away first to make the
    // later gain a real change.
    focus(*other);
    EXPECT_FALSE(field->sentaku);
    std::vector<std::string> seen;
    // The callbacks record the flag as they find it: "got, set" and "lost, unset" mean it was
    // updated before they ran.
    field->myGotFocus = [&] {
        seen.push_back(field->sentaku ? "got, set" : "got, unset");
    };
    field->myLostFocus = [&] {
        seen.push_back(field->sentaku ? "lost, set" : "lost, unset");
    };
    focus(*field);
    EXPECT_TRUE(field->sentaku);
    focus(*other);
    EXPECT_FALSE(field->sentaku);
    EXPECT_EQ(seen, (std::vector<std::string>{"got, set", "lost, unset"}));
}

TEST_F(SelectAllCommand, TheFocusAWindowGivesItsFirstFieldCountsAndSwitchingWindowsKeepsIt) {
    // The window became active with the focus in its first field.
    ASSERT_EQ(QApplication::focusWidget(), field->widget());
    EXPECT_TRUE(field->sentaku);
    int gained = 0, lost = 0;
    // Installed after the first focus has been given, so the counters see just the effect of
    // switching windows.
    field->myGotFocus = [&] {
        ++gained;
    };
    field->myLostFocus = [&] {
        ++lost;
    };
    rt::Window second(200, 80, rt::Window::FrameDocument);
    second.Show();
    second.qtWindow()->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == second.qtWindow(); }));
    win.qtWindow()->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field->widget(); }));
    EXPECT_TRUE(field->sentaku);
    EXPECT_EQ(gained, 0);
    EXPECT_EQ(lost, 0);
}

TEST_F(SelectAllCommand, TheItemIsEnabledWhileTheFocusedFieldHoldsText) {
    focus(*field);
    // The enabled state is worked out on this call, so it is repeated after the text changes.
    bar.UpdateEnabledItems();
    EXPECT_FALSE(item()->Enabled());
    bm::test::typeText("a");
    ASSERT_EQ(field->Text(), "a");
    bar.UpdateEnabledItems();
    EXPECT_TRUE(item()->Enabled());
}

TEST_F(SelectAllCommand, TheFieldSelectsItsTextAndTheCommandGoesOnToTheWindow) {
    field->SetText("hello world");
    // A caret in the middle makes sure that the 0 and 11 below come from the command.
    field->SetSelStart(3);
    focus(*field);
    pressSelectAll();
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelLength(), 11);
    EXPECT_EQ(windowSaw, std::vector<std::string>{"menu_All with 11 selected in the field"});

    // With the focus elsewhere the field's selection is not touched.
    field->SetSelStart(2);
    other->SetText("x");
    focus(*other);
    // Sends the command by name. The window hears it a second time, but the field has no focus and
    // keeps its empty selection.
    EXPECT_TRUE(bar.Dispatch("menu_All"));
    EXPECT_EQ(field->SelLength(), 0);
    EXPECT_EQ(windowSaw.size(), 2u);
}

TEST_F(SelectAllCommand, TheWindowSelectsTheListsRowsOnlyWhileTheListHasTheFocus) {
    SelListBox list(win, 20, 100, 240, 80);
    // Without multiple selection the handler below could not leave three rows selected together.
    list.SetSelectionType(rt::Listbox::SelectionMultiple);
    for (const char* row : {"a", "b", "c"})
        list.AddRow(row);
    std::vector<std::string> seen;
    list.GotFocus = [&] {
        seen.push_back(list.ForcusCheck ? "got, set" : "got, unset");
    };
    list.LostFocus = [&] {
        seen.push_back(list.ForcusCheck ? "lost, set" : "lost, unset");
    };
    // As the list windows do: the command selects the rows of a focused list.
    win.EnableMenuItems = [&] {
        if (list.ForcusCheck)
            item()->SetEnabled(true);
    };
    // Replaces the handler from SetUp, so windowSaw stays empty in this test.
    win.MenuHandler = [&](const std::string& name) {
        if (name == "menu_All" && list.ForcusCheck)
            for (int r = 0; r < list.ListCount(); ++r)
                list.SetSelected(r, true);
        return true;
    };
    field->SetText("hello");

    focus(list);
    EXPECT_TRUE(list.ForcusCheck);
    pressSelectAll();
    EXPECT_EQ(list.SelCount(), 3);
    EXPECT_EQ(field->SelLength(), 0);

    // Starts the second half with no rows selected, so a count of 0 after the key press shows that
    // the handler passed the list by.
    for (int r = 0; r < list.ListCount(); ++r)
        list.SetSelected(r, false);
    focus(*field);
    EXPECT_FALSE(list.ForcusCheck);
    pressSelectAll();
    EXPECT_EQ(field->SelLength(), 5);
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"got, set", "lost, unset"}));
}

// With no text in the focused field the item stays disabled, and the key press ends before
// MenuHandler is called.
TEST_F(SelectAllCommand, AnEmptyFocusedFieldKeepsTheShortcutFromActing) {
    focus(*field);
    pressSelectAll();
    EXPECT_TRUE(windowSaw.empty());
}

} // namespace
