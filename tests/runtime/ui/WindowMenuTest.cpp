/*
 * Sends key strokes and direct dispatches through a menu bar wired to real windows and checks who
 * receives each command. The bar asks FrontMenuTargets for its chain, such as the focused control
 * and then the document window, and turns to the application last. The enable handlers run before
 * a shortcut is matched, so the key of an item nobody enables goes on to the focused control.
 * Handlers write to one shared log, whose order shows the path a command took. The fixture has to
 * show, activate and focus its window before any key is sent.
 */
#include "runtime/ui/Listbox.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using bm::test::spinUntil;

// Claims every command that reaches it, so a command the windows decline ends here. It enables no
// item itself.
struct AppTarget : rt::MenuTarget {
    void EnableMenuItems() override { log.push_back("app enables"); }
    bool HandleMenu(const std::string& name) override {
        log.push_back("app " + name);
        return true;
    }
    // Borrowed, so the log must outlive this target.
    std::vector<std::string>& log;
    explicit AppTarget(std::vector<std::string>& l) : log(l) {}
};

// Real program windows wired to the menu model as the application wires them:
// document windows show the bar, the chain is [focused control, front document
// window], the application comes last.
class WindowMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto edit = std::make_unique<rt::MenuItem>("EditMenu", "編集");
        edit->Append(std::make_unique<rt::MenuItem>("EditCopy", "コピー", "Cmd+C"));
        edit->Append(std::make_unique<rt::MenuItem>("EditPaste", "ペースト", "Cmd+V"));
        bar.Append(std::move(edit));
        bar.SetApplicationTarget(&app);
        bar.SetFrontTargetProvider(rt::FrontMenuTargets);

        // A control that edits no text: the commands it leaves go on along the
        // chain (a focused text field takes its own edit commands).
        field = std::make_unique<rt::Listbox>(doc, 10, 10, 200, 100);
        // Enables EditCopy alone. EditPaste stays off, which the test of the disabled shortcut
        // relies on.
        doc.EnableMenuItems = [&] {
            log.push_back("window enables");
            bar.Item("EditCopy")->SetEnabled(true);
        };
        doc.MenuHandler = [&](const std::string& name) {
            log.push_back("window " + name);
            // False for anything but EditCopy passes the command on to the next target.
            return name == "EditCopy";
        };
        doc.Show();
        doc.qtWindow()->activateWindow();
        // Activation comes through the event loop, and a widget becomes the application's focus
        // widget only in the active window. The two are therefore awaited in turn; without them
        // press would find no widget to send to.
        ASSERT_TRUE(spinUntil([&] { return QApplication::activeWindow() == doc.qtWindow(); }));
        field->SetFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == field->widget(); }));
    }

    // Plays a stroke in the order Qt delivers one: ShortcutOverride, where the key can be claimed,
    // then press and release. sendEvent works within the call, so the log is complete when this
    // returns. The Ctrl modifier matches the items' Cmd shortcuts.
    void press(int key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent override(QEvent::ShortcutOverride, key, Qt::ControlModifier);
        // A new event counts as accepted; clearing that first lets an accept mean that somebody
        // claimed the key.
        override.ignore();
        QCoreApplication::sendEvent(focus, &override);
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(focus, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(focus, &up);
    }

    // Comes before app, which holds a reference to it, and before doc, whose handlers write to it:
    // members are built in this order and destroyed in reverse.
    std::vector<std::string> log;
    rt::MenuBar bar;
    AppTarget app{log};
    rt::Window doc{400, 200, rt::Window::FrameDocument};
    // As the last member it is destroyed before doc, the window it lies in.
    std::unique_ptr<rt::Listbox> field;
};

TEST_F(WindowMenuTest, DocumentWindowsShowTheMenuBarAndPalettesDoNot) {
    ASSERT_NE(doc.qtWindow()->menuWidget(), nullptr);
    auto* shown = qobject_cast<QMenuBar*>(doc.qtWindow()->menuWidget());
    ASSERT_NE(shown, nullptr);
    // Only the top level counts here: one Edit menu, with copy and paste inside it.
    ASSERT_EQ(shown->actions().size(), 1);
    EXPECT_EQ(shown->actions()[0]->text().toStdString(), "編集");
    rt::Window palette(100, 100, rt::Window::FrameFloating);
    palette.Show();
    EXPECT_EQ(palette.qtWindow()->menuWidget(), nullptr);
    // The content keeps its size below the bar.
    EXPECT_EQ(doc.content()->height(), 200);
}

TEST_F(WindowMenuTest, TheFrontWindowTakesTheCommandBeforeTheApplication) {
    press(Qt::Key_C);
    // The window answers true for EditCopy, so no "app EditCopy" follows.
    const std::vector<std::string> expected = {"window enables", "app enables", "window EditCopy"};
    EXPECT_EQ(log, expected);
}

TEST_F(WindowMenuTest, ADisabledItemsShortcutGoesOnToTheFocusedControl) {
    // Nobody enables EditPaste: its key reaches no handler, but the control.
    std::vector<std::string> keys;
    field->KeyDown = [&](const std::string& key) {
        keys.push_back(key);
        return true;
    };
    press(Qt::Key_V);
    const std::vector<std::string> expected = {"window enables", "app enables"};
    EXPECT_EQ(log, expected);
    // The control is given the plain letter, without the modifier.
    EXPECT_EQ(keys, std::vector<std::string>{"v"});
}

// A list copies only through its window's Edit menu: with the copy off, its
// key reaches the list, which puts nothing of its own on the clipboard.
TEST_F(WindowMenuTest, AListsCopyKeyWithTheCommandOffCopiesNothing) {
    // Replaces the fixture's handler, so nothing turns EditCopy on.
    doc.EnableMenuItems = [&] {
        log.push_back("window enables");
    };
    field->AddRow("http://127.0.0.1/a.zip");
    field->SetListIndex(0);
    // A known text on the clipboard makes any copy by the list visible as a change.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    press(Qt::Key_C);
    EXPECT_EQ(log, (std::vector<std::string>{"window enables", "app enables"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("old"));
}

TEST_F(WindowMenuTest, APaletteInFrontLeavesCommandsToTheDocumentWindowBehindIt) {
    rt::Window palette(100, 100, rt::Window::FrameFloating);
    // Would take any command offered to it, so a palette wrongly in the chain would show at the
    // end of the log.
    palette.MenuHandler = [&](const std::string& name) {
        log.push_back("palette " + name);
        return true;
    };
    palette.Show();
    // The palette does stand first in the window order; the chain has to pass over it all the
    // same.
    ASSERT_EQ(rt::WindowAt(0), &palette);
    auto chain = rt::FrontMenuTargets();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], field.get());
    EXPECT_EQ(chain[1], &doc);
    EXPECT_TRUE(bar.Dispatch("EditCopy"));
    EXPECT_EQ(log.back(), "window EditCopy");
}

// Which window the menu commands go to (MenuWindow) and which one Close
// Window closes (FrontWindow), whatever the window order a floating palette
// and a click left: the window clicked behind an open palette stands first,
// a palette opened over it first.
TEST_F(WindowMenuTest, CommandsGoToTheWindowTheUserWorksInAndNeverToAPalette) {
    // Serves as an index into the array of windows in the loop below, so both must keep the same
    // order: None picks the null entry, Doc entry 1, Dialog entry 4.
    enum Which { None, Doc, Palette, Other, Dialog };
    struct Windows {
        rt::Window palette{100, 100, rt::Window::FrameGlobalFloating};
        rt::Window other{300, 200, rt::Window::FrameTextured};
        rt::Window dialog{200, 100, rt::Window::FrameModelessDialog};
    };
    // Delivers just the activation event that a click on the window would bring.
    const auto click = [](rt::Window& w) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(w.qtWindow(), &activate);
    };
    const struct {
        const char* name;
        std::function<void(rt::Window& doc, Windows& ws)> arrange;
        Which menu;
        Which front;
    } rows[] = {
        {"a palette opened over the window", [](rt::Window&, Windows& ws) { ws.palette.Show(); },
         Doc, Doc},
        {"the window clicked after a palette opened",
         [&](rt::Window& doc, Windows& ws) {
             ws.palette.Show();
             click(doc);
         },
         Doc, Doc},
        {"another window clicked behind an open palette",
         [&](rt::Window&, Windows& ws) {
             ws.palette.Show();
             ws.other.Show();
             ws.palette.Show();
             click(ws.other);
         },
         Other, Other},
        {"a dialog in front takes Close Window but no command",
         [](rt::Window&, Windows& ws) { ws.dialog.Show(); }, Doc, Dialog},
        {"the palette alone",
         [](rt::Window& doc, Windows& ws) {
             ws.palette.Show();
             doc.Hide();
         },
         None, Palette},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The palette-alone row hides doc, so each round shows it again and builds its other
        // windows afresh; those are destroyed when the round ends.
        doc.Show();
        Windows ws;
        row.arrange(doc, ws);
        rt::Window* const which[] = {nullptr, &doc, &ws.palette, &ws.other, &ws.dialog};
        EXPECT_EQ(rt::MenuWindow(), which[row.menu]);
        EXPECT_EQ(rt::FrontWindow(), which[row.front]);
        // The chain ends with the window that takes the commands and is empty where there is none,
        // as with the palette alone.
        const auto chain = rt::FrontMenuTargets();
        EXPECT_EQ(chain.empty() ? nullptr : chain.back(),
                  static_cast<rt::MenuTarget*>(which[row.menu]));
    }
    doc.Show();
}

TEST_F(WindowMenuTest, ASheetTakesCommandsBeforeItsWindowAndLeavesTheRestToIt) {
    rt::Window sheet(200, 100, rt::Window::FrameSheet);
    sheet.MenuHandler = [&](const std::string& name) {
        log.push_back("sheet " + name);
        return name == "EditCopy";
    };
    sheet.ShowWithin(doc);
    auto chain = rt::FrontMenuTargets();
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain.back(), &doc);
    EXPECT_NE(std::find(chain.begin(), chain.end(), &sheet), chain.end());
    EXPECT_TRUE(bar.Dispatch("EditCopy"));
    EXPECT_EQ(log.back(), "sheet EditCopy");
    // The sheet and the window both decline EditPaste, so the application comes after them; the
    // log is searched because the window's entry need not be the last.
    bar.Dispatch("EditPaste");
    EXPECT_NE(std::find(log.begin(), log.end(), "window EditPaste"), log.end());
    sheet.Close();
    chain = rt::FrontMenuTargets();
    EXPECT_EQ(chain.back(), &doc);
    // A closed sheet must leave the chain, or commands would still be offered to it.
    EXPECT_EQ(std::find(chain.begin(), chain.end(), &sheet), chain.end());
}

} // namespace
