/*
 * Exercises a menu model shared by several windows: it builds Qt menu bars from its items, runs an
 * enabling pass before a shortcut or an opening menu, and sends a command along a chain of targets
 * until one handles it. The targets write to one shared log, so tests can compare the exact order
 * of calls. The front of the chain depends on the keyboard focus, so a test must wait for the
 * focus to arrive before it presses a key or dispatches. The last tests focus a line edit, whose
 * own state decides the editing items and which acts on their commands ahead of the window.
 */
#include "runtime/ui/MenuBar.h"
#include "support/Spin.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <set>

namespace {

using bm::test::spinUntil;

// A target that records what reaches it in a log shared by the whole chain,
// enables the items it is told to and handles the commands it is told to.
struct Target : rt::MenuTarget {
    Target(std::string who, rt::MenuBar& bar, std::vector<std::string>& log)
        : who(std::move(who)), bar(bar), log(log) {}
    // Disabling comes second, so a name in both sets ends up disabled. Each name must exist in the
    // bar, because Item gives nullptr for an unknown one and the result is used unchecked.
    void EnableMenuItems() override {
        log.push_back(who + " enables");
        for (const auto& name : enables)
            bar.Item(name)->SetEnabled(true);
        for (const auto& name : disables)
            bar.Item(name)->SetEnabled(false);
    }
    // The command is logged before the answer is given, so a target that refuses still leaves a
    // trace of having been asked.
    bool HandleMenu(const std::string& name) override {
        log.push_back(who + " " + name);
        return handles.count(name) > 0;
    }
    std::string who;
    rt::MenuBar& bar;
    std::vector<std::string>& log;
    std::set<std::string> enables, disables, handles;
};

// A control that takes the keyboard but edits no text (a list, a button):
// the keys that reach it are noted.
class KeyCatcher : public QWidget {
public:
    explicit KeyCatcher(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Two records are kept because a combination such as Ctrl+V can arrive with no text: it shows
    // in keys but leaves typed unchanged.
    std::string typed;
    std::vector<QKeyCombination> keys;

protected:
    // The base class is not called, so the event stays accepted and does not travel on to the
    // parent widget.
    void keyPressEvent(QKeyEvent* e) override {
        typed += e->text().toStdString();
        keys.push_back(e->keyCombination());
    }
};

// The application's File and Edit menus, a document window with two
// controls that take the keyboard, a text field, and the chain [focused
// control, window] that the window layer installs.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto file = std::make_unique<rt::MenuItem>("FileMenu", "ファイル");
        file->Append(
            std::make_unique<rt::MenuItem>("menu_URLListExport", "URLリスト書き出し...", "Cmd+S"));
        auto crc =
            std::make_unique<rt::MenuItem>("menu_CRCListRead", "CRC/MD5リスト読込み", "Cmd+G");
        // The flag is set through the local pointer before ownership moves into the menu. It lets
        // the item come up enabled without a target naming it; the other items stay disabled until
        // a target enables them.
        crc->SetAutoEnable(true);
        file->Append(std::move(crc));
        file->Append(rt::MenuItem::Separator());
        file->Append(std::make_unique<rt::MenuItem>("FileQuit", "終了", "Cmd+Q"));
        bar.Append(std::move(file));
        auto edit = std::make_unique<rt::MenuItem>("EditMenu", "編集");
        edit->Append(std::make_unique<rt::MenuItem>("EditCopy", "コピー", "Cmd+C"));
        edit->Append(std::make_unique<rt::MenuItem>("EditPaste", "ペースト", "Cmd+V"));
        edit->Append(std::make_unique<rt::MenuItem>("menu_All", "全てを選択", "Cmd+A"));
        edit->Append(std::make_unique<rt::MenuItem>("menu_urlcopy", "URLをコピー", "Cmd+Shift+C"));
        bar.Append(std::move(edit));

        window.setMenuBar(bar.CreateQMenuBar(&window));
        auto* central = new QWidget(&window);
        auto* layout = new QVBoxLayout(central);
        field = new KeyCatcher(central);
        other = new KeyCatcher(central);
        text = new QLineEdit(central);
        layout->addWidget(field);
        layout->addWidget(other);
        layout->addWidget(text);
        window.setCentralWidget(central);

        bar.SetApplicationTarget(&app);
        // The provider looks at the focus each time it is called, so a change of focus alters the
        // chain with no further setup. With the line edit focused the chain holds the window
        // alone. The application's target is not part of it: the bar asks that one last by itself.
        bar.SetFrontTargetProvider([this] {
            std::vector<rt::MenuTarget*> chain;
            QWidget* focus = QApplication::focusWidget();
            if (focus == field)
                chain.push_back(&fieldTarget);
            else if (focus == other)
                chain.push_back(&otherTarget);
            chain.push_back(&windowTarget);
            return chain;
        });

        window.show();
        window.activateWindow();
        // Activation and focus arrive through the event loop. Without both waits a test could
        // start with no focus widget, and the field's target would be absent from the chain.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &window; }));
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }));
    }

    // What the window system does with a key: ask the focus widget whether it
    // overrides shortcuts, then deliver the press.
    void press(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier,
               const QString& text = {}) {
        // The focus widget is read once, so all three events go to the same widget even if the
        // command moves the focus. The default Control modifier matches the "Cmd" in the items'
        // shortcuts.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent override(QEvent::ShortcutOverride, key, mods, text);
        // Qt events start out accepted; clearing the flag first means that an accepted override is
        // the receiver's own answer.
        override.ignore();
        QCoreApplication::sendEvent(focus, &override);
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(focus, &up);
    }

    // The Edit menu's other two text commands, which have no key.
    void addCutAndClear() {
        bar.Item("EditMenu")->Append(std::make_unique<rt::MenuItem>("EditCut", "カット"));
        bar.Item("EditMenu")->Append(std::make_unique<rt::MenuItem>("EditClear", "消去"));
    }

    // Menu titles carry no shortcut, so the whole text is compared here.
    QMenu* menuOf(QMenuBar* menuBar, const QString& title) {
        for (QAction* a : menuBar->actions())
            if (a->text() == title)
                return a->menu();
        return nullptr;
    }

    // An item's action text goes on with a tab and its shortcut, as in "コピー\tCtrl+C", so only the
    // start is compared. "URLをコピー" is not mistaken for "コピー", since it merely ends that way.
    QAction* actionOf(QMenu* menu, const QString& textStart) {
        for (QAction* a : menu->actions())
            if (a->text().startsWith(textStart))
                return a;
        return nullptr;
    }

    // Declaration order matters: the targets keep references to bar and log, so those two are
    // built first and destroyed after them. The window is declared later still and therefore goes
    // away while the model behind its menus exists.
    rt::MenuBar bar;
    std::vector<std::string> log;
    Target fieldTarget{"field", bar, log};
    Target otherTarget{"other", bar, log};
    Target windowTarget{"window", bar, log};
    Target app{"app", bar, log};
    QMainWindow window;
    KeyCatcher* field = nullptr;
    KeyCatcher* other = nullptr;
    QLineEdit* text = nullptr;
};

TEST_F(MenuTest, AShortcutRunsTheEnablingPassAlongTheChainBeforeItsCommand) {
    // Copy starts disabled, so the command can run only if the field's enabling takes effect
    // within the same key press. The window is missing from the command's part of the log because
    // the field handles it first.
    fieldTarget.enables = {"EditCopy"};
    fieldTarget.handles = {"EditCopy"};
    press(Qt::Key_C);
    EXPECT_EQ(log, (std::vector<std::string>{"field enables", "window enables", "app enables",
                                             "field EditCopy"}));
}

TEST_F(MenuTest, ADisabledItemsShortcutGoesOnToTheFocusedControl) {
    const QKeyCombination ctrlV(Qt::ControlModifier, Qt::Key_V);
    // The window would handle Paste, but no target enables it. The pass still runs and is logged,
    // then the command is dropped and the press is delivered to the control.
    windowTarget.handles = {"EditPaste"};
    press(Qt::Key_V);
    EXPECT_EQ(log, (std::vector<std::string>{"field enables", "window enables", "app enables"}));
    EXPECT_FALSE(bar.Item("EditPaste")->Enabled());
    EXPECT_EQ(field->keys, std::vector<QKeyCombination>{ctrlV});

    // Enabled by the window, the same key reaches the chain and is taken.
    log.clear();
    windowTarget.enables = {"EditPaste"};
    press(Qt::Key_V);
    EXPECT_EQ(log.back(), "window EditPaste");
    // The count stays at 1, from the first press: the second one became a command and did not
    // reach the control as well.
    EXPECT_EQ(field->keys.size(), 1u);
}

TEST_F(MenuTest, KeysReachTheirOwnItemsAndOtherKeysReachTheField) {
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;       // what the key types
        const char* dispatched; // nullptr: the key is not the model's
        const char* fieldText;  // what the field holds afterwards
    };
    static const Row rows[] = {
        {"Cmd+C", Qt::Key_C, Qt::ControlModifier, "", "EditCopy", ""},
        {"Cmd+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "", "menu_urlcopy", ""},
        {"Cmd+S", Qt::Key_S, Qt::ControlModifier, "", "menu_URLListExport", ""},
        {"plain C", Qt::Key_C, Qt::NoModifier, "c", nullptr, "c"},
        {"Shift+C", Qt::Key_C, Qt::ShiftModifier, "C", nullptr, "C"},
    };
    // All three items are enabled for every row, so a mix-up between Cmd+C and Cmd+Shift+C would
    // show as the wrong command in the log instead of passing unnoticed.
    windowTarget.enables = {"EditCopy", "menu_urlcopy", "menu_URLListExport"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        field->typed.clear();
        // Only the expected command is handled in each row, and none for plain typing, so nothing
        // carries over from the row before.
        windowTarget.handles = {};
        if (row.dispatched)
            windowTarget.handles = {row.dispatched};
        press(row.key, row.mods, QString::fromUtf8(row.text));
        if (row.dispatched) {
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), std::string("window ") + row.dispatched);
        } else {
            // An empty log shows that a key belonging to no item does not even start an enabling
            // pass.
            EXPECT_TRUE(log.empty());
        }
        EXPECT_EQ(field->typed, row.fieldText);
    }
}

TEST_F(MenuTest, TheFirstTargetThatHandlesACommandEndsItsTrip) {
    struct Row {
        const char* name;
        bool field, window, app;
        std::vector<std::string> reached;
        bool handled;
    };
    // The expected list names every target that was asked, including those that refused: if only
    // the application handles Copy, the field and the window come before it. With nobody handling
    // it the list is the same, and only the false result tells the two apart.
    const Row rows[] = {
        {"focused control before window", true, true, true, {"field EditCopy"}, true},
        {"window when the control passes",
         false,
         true,
         true,
         {"field EditCopy", "window EditCopy"},
         true},
        {"application last",
         false,
         false,
         true,
         {"field EditCopy", "window EditCopy", "app EditCopy"},
         true},
        {"nobody",
         false,
         false,
         false,
         {"field EditCopy", "window EditCopy", "app EditCopy"},
         false},
    };
    QMenu* edit = menuOf(window.menuBar(), QStringLiteral("編集"));
    ASSERT_NE(edit, nullptr);
    QAction* copy = actionOf(edit, QStringLiteral("コピー"));
    ASSERT_NE(copy, nullptr);
    auto copyIf = [](bool on) {
        return on ? std::set<std::string>{"EditCopy"} : std::set<std::string>{};
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fieldTarget.handles = copyIf(row.field);
        windowTarget.handles = copyIf(row.window);
        app.handles = copyIf(row.app);
        log.clear();
        EXPECT_EQ(bar.Dispatch("EditCopy"), row.handled);
        // No "enables" lines are expected here: dispatching a command does not run the enabling
        // pass, which belongs to shortcuts and opening menus.
        EXPECT_EQ(log, row.reached);
        // Chosen from the window's menu, the command takes the same way.
        log.clear();
        copy->trigger();
        EXPECT_EQ(log, row.reached);
    }
}

TEST_F(MenuTest, TheFocusedControlIsTheFrontOfTheChain) {
    // Both controls are set up alike, so the focus alone decides which one acts.
    fieldTarget.handles = {"menu_All"};
    otherTarget.handles = {"menu_All"};
    fieldTarget.enables = {"menu_All"};
    otherTarget.enables = {"menu_All"};
    other->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == other; }));
    press(Qt::Key_A);
    EXPECT_EQ(log.back(), "other menu_All");
    // The control that lost the focus must be left out of the enabling pass too, not merely come
    // later in the chain.
    EXPECT_EQ(std::count(log.begin(), log.end(), "field enables"), 0);
}

TEST_F(MenuTest, EnablingRunsBeforeAMenuOpens) {
    QMenu* edit = menuOf(window.menuBar(), QStringLiteral("編集"));
    QMenu* file = menuOf(window.menuBar(), QStringLiteral("ファイル"));
    ASSERT_TRUE(edit && file);
    fieldTarget.enables = {"EditCopy"};
    windowTarget.enables = {"menu_All"};
    // popup() returns at once, unlike exec(), so the state of the open menu can be checked on the
    // next lines.
    edit->popup(QPoint(0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"field enables", "window enables", "app enables"}));
    EXPECT_TRUE(actionOf(edit, QStringLiteral("コピー"))->isEnabled());
    EXPECT_TRUE(actionOf(edit, QStringLiteral("全てを選択"))->isEnabled());
    EXPECT_FALSE(actionOf(edit, QStringLiteral("ペースト"))->isEnabled());
    edit->hide();

    // An auto-enabled item comes up enabled unless the application, which
    // runs last, disables it; the window cannot keep a disabled item it
    // enabled last time.
    log.clear();
    windowTarget.enables = {};
    file->popup(QPoint(0, 0));
    EXPECT_TRUE(actionOf(file, QStringLiteral("CRC/MD5"))->isEnabled());
    // Quit has no auto-enable and no target names it, so it stays off while its neighbour in the
    // same menu comes up enabled.
    EXPECT_FALSE(actionOf(file, QStringLiteral("終了"))->isEnabled());
    file->hide();
    app.disables = {"menu_CRCListRead"};
    file->popup(QPoint(0, 0));
    EXPECT_FALSE(actionOf(file, QStringLiteral("CRC/MD5"))->isEnabled());
    file->hide();
    // Select-all was enabled when this menu first opened. It is off now because every pass starts
    // afresh and the window no longer names it.
    edit->popup(QPoint(0, 0));
    EXPECT_FALSE(actionOf(edit, QStringLiteral("全てを選択"))->isEnabled());
    edit->hide();
}

TEST_F(MenuTest, ChangesToTheModelShowInEveryWindowsMenuBar) {
    QMainWindow second;
    // The second bar is built before the model changes, so the checks below show that existing
    // menus are updated, not just that new ones are built correctly.
    second.setMenuBar(bar.CreateQMenuBar(&second));
    QMenuBar* bars[] = {window.menuBar(), second.menuBar()};

    ASSERT_EQ(bar.Item("menu_all"), bar.Item("menu_All")) << "names ignore ASCII case";
    EXPECT_EQ(bar.Item("menu_Nothing"), nullptr);
    // Qt reads a single "&" in a menu text as a mnemonic mark, so the action has to carry "&&" for
    // the user to see one.
    bar.Item("EditCopy")->SetText("Copy & Keep");
    bar.Item("EditMenu")->SetText("Edit");
    bar.Item("menu_All")->SetChecked(true);
    bar.Item("EditPaste")->SetShortcut("Cmd+Shift+V");
    // Inserting at 0 moves the rest down by one, which is why the checked select-all item is
    // looked for at index 3 below.
    bar.Item("EditMenu")->Insert(0, std::make_unique<rt::MenuItem>("EditUndo", "Undo", "Cmd+Z"));
    // Of the four entries in the File menu, the export item, the list item and the separator
    // remain, so the separator is now last.
    bar.Item("FileMenu")->Remove(bar.Item("FileQuit"));
    for (QMenuBar* b : bars) {
        QMenu* edit = menuOf(b, QStringLiteral("Edit"));
        ASSERT_NE(edit, nullptr);
        QStringList texts;
        for (QAction* a : edit->actions())
            texts << a->text();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Undo\tCtrl+Z"),
                                      QStringLiteral("Copy && Keep\tCtrl+C"),
                                      QStringLiteral("ペースト\tCtrl+Shift+V"),
                                      QStringLiteral("全てを選択\tCtrl+A"),
                                      QStringLiteral("URLをコピー\tCtrl+Shift+C")}));
        EXPECT_TRUE(edit->actions()[3]->isChecked());
        QMenu* file = menuOf(b, QStringLiteral("ファイル"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->actions().size(), 3);
        EXPECT_TRUE(file->actions()[2]->isSeparator());
    }
    // The moved shortcut follows the item.
    windowTarget.enables = {"EditPaste", "EditUndo"};
    // Undo was added after both menu bars were built, and Paste had its key changed; both must be
    // enabled and handled by the window for their new keys to be seen arriving.
    windowTarget.handles = {"EditPaste", "EditUndo"};
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(log.back(), "window EditPaste");
    press(Qt::Key_Z);
    EXPECT_EQ(log.back(), "window EditUndo");
}

TEST_F(MenuTest, AnItemCanGrowASubmenuAndBeRemovedByItsOwnCommand) {
    auto* all = bar.Item("menu_All");
    // The item is already a plain entry in a built menu. Given a child, its action must gain a
    // submenu in place.
    all->Append(std::make_unique<rt::MenuItem>("SelectRows", "行"));
    QMenu* edit = menuOf(window.menuBar(), QStringLiteral("編集"));
    QAction* allAction = actionOf(edit, QStringLiteral("全てを選択"));
    ASSERT_NE(allAction, nullptr);
    ASSERT_NE(allAction->menu(), nullptr);
    EXPECT_TRUE(allAction->menu()->actions()[0]->text().startsWith(QStringLiteral("行")));

    // The handler takes its own item out of the model while the item's action
    // is still being triggered.
    bool removed = false;
    // This target overrides only the command handler, so it leaves enabling to the base class. It
    // refuses every name but the one it removes.
    struct Remover : rt::MenuTarget {
        rt::MenuBar* bar;
        bool* removed;
        bool HandleMenu(const std::string& name) override {
            if (name != "EditCopy")
                return false;
            // The result of Remove lives until the handler returns, which is still inside the
            // action's trigger() call. The caller must therefore not rely on the item after the
            // handler has run.
            auto item = bar->Item("EditMenu")->Remove(bar->Item("EditCopy"));
            *removed = item != nullptr;
            return true;
        }
    } remover;
    remover.bar = &bar;
    remover.removed = &removed;
    bar.SetApplicationTarget(&remover);
    // The field and window targets handle nothing in this test, so the command travels down the
    // chain to the remover, which stands in the application's place.
    actionOf(edit, QStringLiteral("コピー"))->trigger();
    EXPECT_TRUE(removed);
    EXPECT_EQ(actionOf(edit, QStringLiteral("コピー")), nullptr);
    // Posted events get a chance to run, so that any late effect of the removal would appear
    // before the model is asked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.Item("EditCopy"), nullptr);
}

// While a text field has the focus, its state alone enables the Edit menu's
// cut, copy, paste, clear and select-all, whatever the window enables.
TEST_F(MenuTest, AFocusedTextFieldsStateEnablesItsEditItems) {
    struct Row {
        const char* name;
        const char* text;
        bool selected, readOnly, masked;
        const char* clipboard;
        std::set<std::string> on;
    };
    // Cut and clear need a selection in an editable field, copy needs a selection that is not
    // masked, and paste needs an editable field and clipboard text. Masked text may be cleared but
    // neither cut nor copied. Select-all needs only some text and stays on when everything is
    // already selected.
    const Row rows[] = {
        {"empty, clipboard text", "", false, false, false, "x", {"EditPaste"}},
        {"empty, clipboard empty", "", false, false, false, "", {}},
        {"text, nothing selected", "abc", false, false, false, "", {"menu_All"}},
        {"text selected",
         "abc",
         true,
         false,
         false,
         "x",
         {"EditCut", "EditCopy", "EditPaste", "EditClear", "menu_All"}},
        {"read-only, text selected", "abc", true, true, false, "x", {"EditCopy", "menu_All"}},
        {"masked, text selected",
         "abc",
         true,
         false,
         true,
         "x",
         {"EditPaste", "EditClear", "menu_All"}},
    };
    addCutAndClear();
    const char* const items[] = {"EditCut", "EditCopy", "EditPaste", "EditClear", "menu_All"};
    // The window enables all five, so any item found off was switched off by the field's state and
    // not for want of a target.
    windowTarget.enables = {std::begin(items), std::end(items)};
    text->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == text; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Read-only and echo mode persist on the widget, so they are set in every row, also to
        // their normal values.
        text->setReadOnly(row.readOnly);
        text->setEchoMode(row.masked ? QLineEdit::Password : QLineEdit::Normal);
        // setText drops any selection, so selectAll has to come after it.
        text->setText(QString::fromUtf8(row.text));
        if (row.selected)
            text->selectAll();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(row.clipboard));
        // The pass is run directly, with no menu opened and no key pressed; the items' own flags
        // are then read from the model.
        bar.UpdateEnabledItems();
        std::set<std::string> on;
        for (const char* name : items)
            if (bar.Item(name)->Enabled())
                on.insert(name);
        EXPECT_EQ(on, row.on);
    }
}

// Undo follows the focused field's own history, as its Ctrl+Z does: on once
// the user has typed there, off where nothing is left to take back or the
// field is read-only, whatever the window enables; chosen, it takes the
// typing back in the field, and the window never sees it.
TEST_F(MenuTest, UndoFollowsTheFocusedFieldsOwnHistory) {
    // The item has no shortcut, so the test reaches it by name through Dispatch.
    bar.Item("EditMenu")->Insert(0, std::make_unique<rt::MenuItem>("EditUndo", "取り消し"));
    windowTarget.enables = {"EditUndo"};
    windowTarget.handles = {"EditUndo"};
    text->setFocus();
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == text; }));
    struct Row {
        const char* name;
        const char* typed;
        bool readOnly;
        bool on;
    };
    const Row rows[] = {
        {"text set in code, nothing typed", "", false, false},
        {"typed", "x", false, true},
        {"typed, then made read-only", "x", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The field must be editable before the typing starts, since an earlier row may have left
        // it read-only. The row's own setting is applied only afterwards, so that the last row has
        // a history and still expects Undo to be off.
        text->setReadOnly(false);
        // setText also clears the line edit's undo history, so each row begins with nothing to
        // take back.
        text->setText(QStringLiteral("ab"));
        // The line edit inserts the event's text, not its key code. One "x" turns "ab" into "abx",
        // and an empty string sends no press at all.
        for (const char* c = row.typed; *c; ++c)
            press(Qt::Key_X, Qt::NoModifier, QString(QChar::fromLatin1(*c)));
        text->setReadOnly(row.readOnly);
        bar.UpdateEnabledItems();
        EXPECT_EQ(bar.Item("EditUndo")->Enabled(), row.on);
        if (!row.on)
            continue;
        // The enabling pass has just written its own lines; cleared, the log can show that no
        // target was asked about Undo although the window would handle it.
        log.clear();
        EXPECT_TRUE(bar.Dispatch("EditUndo"));
        EXPECT_EQ(text->text(), QStringLiteral("ab"));
        EXPECT_EQ(log, std::vector<std::string>{});
        // One undo uses up the whole history, so a fresh pass must switch the item off again.
        bar.UpdateEnabledItems();
        EXPECT_FALSE(bar.Item("EditUndo")->Enabled()) << "nothing left to take back";
    }
}

// The field acts on the commands before the window's handlers see them (its
// select-all the window sees too); with a control that edits no text in
// front, the window has them.
TEST_F(MenuTest, AFocusedTextFieldActsOnTheEditCommandsBeforeTheWindow) {
    struct Row {
        const char* command;
        const char* clipboardBefore;
        const char* textAfter;
        const char* clipboardAfter;
    };
    // Each field starts as "abc". Cut and clear both empty it, and the clipboard tells them apart:
    // cut leaves "abc" there, clear leaves "old". Paste replaces the selection, giving "new" and
    // not "abcnew".
    const Row rows[] = {
        {"EditCut", "old", "", "abc"},      {"EditCopy", "old", "abc", "abc"},
        {"EditPaste", "new", "new", "new"}, {"EditClear", "old", "", "old"},
        {"menu_All", "old", "abc", "old"},
    };
    addCutAndClear();
    // The window is ready to handle all five, so a command that slipped past the field would
    // appear in the log.
    windowTarget.handles = {"EditCut", "EditCopy", "EditPaste", "EditClear", "menu_All"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // The previous row ended with the focus on the plain control, so it is brought back each
        // time.
        text->setFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == text; }));
        text->setText(QStringLiteral("abc"));
        text->selectAll();
        // Select-all starts with nothing selected; otherwise the check of the selected text would
        // pass even if the command did nothing.
        if (std::string(row.command) == "menu_All")
            text->deselect();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(row.clipboardBefore));
        log.clear();
        // The result is true even for the four commands that reach no target: the field's own
        // action counts as handling.
        EXPECT_TRUE(bar.Dispatch(row.command));
        // Select-all goes on to the window, which selects rows of its list
        // only while the list has the focus.
        const bool passesOn = std::string(row.command) == "menu_All";
        EXPECT_EQ(log, passesOn ? std::vector<std::string>{"window menu_All"}
                                : std::vector<std::string>{});
        EXPECT_EQ(text->text().toStdString(), row.textAfter);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), row.clipboardAfter);
        if (passesOn) {
            EXPECT_EQ(text->selectedText(), QStringLiteral("abc"));
        }

        // With the plain control in front, the same command goes through the targets: the
        // control's target is asked first and refuses, then the window takes it.
        field->setFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field; }));
        log.clear();
        EXPECT_TRUE(bar.Dispatch(row.command));
        EXPECT_EQ(log, (std::vector<std::string>{std::string("field ") + row.command,
                                                 std::string("window ") + row.command}));
    }
}

} // namespace
