// The keys and Edit menu commands a user gives a focused text field, through
// the window system on a display of its own, in the windows of the program
// under the application's menu bar: the field's text or the clipboard after
// each is what a user expects of a text field.
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/URLwindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "multi/ui/TimerWindow.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TextField.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/ShownOnDemand.h"
#include "support/ui/X11Input.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::MenuMoves;
using bm::test::ShownMenu;
using bm::test::spinUntil;

// What a row opened: the field, and the window whose menu bar the menu
// columns use (none where the field is on a sheet that holds the keyboard).
struct Opened {
    rt::TextField* field = nullptr;
    rt::Window* menuWindow = nullptr;
};

class EditKeysOnADisplay;

struct FieldCase {
    const char* name;
    Opened (*open)(EditKeysOnADisplay& t);
};

class EditKeysOnADisplay : public bm::test::X11WindowTest,
                           public ::testing::WithParamInterface<FieldCase> {
public:
    DownloadWindowM& multi() { return multi_.get(); }

protected:
    void SetUp() override {
        bm::test::X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        myglobal::g_stop = myglobal::g_webget = false;
        opened = GetParam().open(*this);
        ASSERT_NE(opened.field, nullptr);
        ASSERT_NO_FATAL_FAILURE(waitShown(*opened.field));
        ASSERT_TRUE(opened.field->Enabled() && !opened.field->ReadOnly());
        if (opened.menuWindow) {
            ASSERT_NO_FATAL_FAILURE(WaitSettled(*opened.menuWindow));
        }
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        multi_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    rt::TextField& field() const { return *opened.field; }
    static std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
    static void setClipboard(const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    }

    // Types the marker key and waits until the field shows it: every key
    // given before it has been through the program by then.
    void typeMarker(const char* keyName, char shown) {
        key(keyName);
        ASSERT_TRUE(spinUntil(
            [&] {
                const std::string t = field().Text();
                return !t.empty() && t.back() == shown;
            },
            kDisplayWaitMs))
            << "the key " << keyName << " never reached the field; it holds \"" << field().Text()
            << "\"";
    }
    // Chooses the item `name` of the Edit menu with the pointer, from the
    // menu bar of the row's window, and returns once it has run. False (and
    // a failure) when the item is greyed out; the menu is then shut by a
    // click back on the field.
    bool chooseFromEditMenu(const std::string& name) {
        QMenuBar* bar = opened.menuWindow->qtWindow()->menuBar();
        QAction* title = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QStringLiteral("編集"))
                title = a;
        if (!title) {
            ADD_FAILURE() << "no Edit menu in the window's menu bar";
            return false;
        }
        MenuMoves moves;
        moveTo(bar->mapToGlobal(bar->actionGeometry(title).center()));
        click();
        if (!spinUntil([] { return ShownMenu() && ShownMenu()->title() == QStringLiteral("編集"); },
                       kDisplayWaitMs)) {
            ADD_FAILURE() << "the Edit menu never opened";
            return false;
        }
        QMenu* menu = ShownMenu();
        QAction* row = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QString::fromStdString(name))
                row = a;
        if (!row) {
            ADD_FAILURE() << "no " << name << " in the Edit menu";
            return false;
        }
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(row).center());
        moveTo(at);
        if (!spinUntil([&] { return moves.last == at; }, kDisplayWaitMs)) {
            ADD_FAILURE() << "the menu never saw the pointer over " << name;
            return false;
        }
        const bool enabled = row->isEnabled();
        if (!enabled) {
            ADD_FAILURE() << row->text().toStdString() << " is greyed out";
            QWidget* w = field().widget();
            moveTo(w->mapToGlobal(w->rect().center()));
        }
        bool chosen = false;
        QObject::connect(row, &QAction::triggered, [&] { chosen = true; });
        click();
        EXPECT_TRUE(spinUntil([&] { return !ShownMenu() && (chosen || !enabled); }, kDisplayWaitMs))
            << (ShownMenu() ? "the menu stayed open" : "the item was never chosen");
        QObject::disconnect(row, &QAction::triggered, nullptr, nullptr);
        return enabled && chosen;
    }

    Opened opened;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    app::AppMenuBar menus;

private:
    bm::test::ShownOnDemand<DownloadWindowM> multi_;
};

const FieldCase kFields[] = {
    {"MultiURLField",
     [](EditKeysOnADisplay& t) {
         return Opened{&t.multi().EditField2(), &t.multi()};
     }},
    {"SingleURLField",
     [](EditKeysOnADisplay&) {
         DownloadWindow* w = DownloadWindow::New();
         w->Show();
         // The URL field stands under the queue list, shown by the triangle.
         w->DisclosureTriangle1().SetValue(true);
         return Opened{&w->EditField2(), w};
     }},
    {"TimerDrawerMinutes",
     [](EditKeysOnADisplay& t) {
         DownloadWindowM& w = t.multi();
         w.BevelButton8().SetValue(true);
         w.BevelButton8_Action();
         return Opened{w.p_TimerWindow ? &w.p_TimerWindow->EditField3() : nullptr, &w};
     }},
    {"PreferencesTimeOut",
     [](EditKeysOnADisplay&) {
         Kankyou& w = Kankyou::Instance();
         w.Show();
         w.TabPanel1().SetValue(1);
         return Opened{&w.Get<rt::TextField>("allEditfield5"), &w};
     }},
    {"ExtractorSearch",
     [](EditKeysOnADisplay&) {
         MainWindow& w = MainWindow::Instance();
         w.Show();
         w.PagePanel1().SetValue(1);
         w.RadioButton2().SetValue(true);
         w.RadioButton2_Action();
         return Opened{&w.EditField2(), &w};
     }},
    // The Webから抽出 sheet holds the keyboard while it is up: the field's
    // own keys were never taken from it, and no menu bar is reachable.
    {"WebImportSheetControl",
     [](EditKeysOnADisplay&) {
         MainWindow& w = MainWindow::Instance();
         w.Show();
         w.ShowWebImport();
         URLwindow* sheet = URLwindow::IfOpen();
         return Opened{sheet ? &sheet->EditField1() : nullptr, nullptr};
     }},
};

// Each column starts from a text and selection set in code, after a click
// has given the field the keyboard; the paste texts are digits, which every
// one of the fields takes.
TEST_P(EditKeysOnADisplay, CopyPasteCutSelectAllAndUndoActOnTheFocusedField) {
    {
        SCOPED_TRACE("Ctrl+V");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("");
        setClipboard("57");
        key("ctrl+v");
        ASSERT_NO_FATAL_FAILURE(typeMarker("9", '9'));
        EXPECT_EQ(field().Text(), "579");
    }
    {
        SCOPED_TRACE("Ctrl+C");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("38");
        field().SelectAll();
        setClipboard("old");
        key("ctrl+c");
        key("End");
        ASSERT_NO_FATAL_FAILURE(typeMarker("9", '9'));
        EXPECT_EQ(clipboard(), "38");
        EXPECT_EQ(field().Text(), "389");
    }
    {
        SCOPED_TRACE("Ctrl+X");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("46");
        field().SelectAll();
        setClipboard("old");
        key("ctrl+x");
        ASSERT_NO_FATAL_FAILURE(typeMarker("9", '9'));
        EXPECT_EQ(field().Text(), "9");
        EXPECT_EQ(clipboard(), "46");
    }
    {
        SCOPED_TRACE("Ctrl+A then 1");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("10");
        field().SetSelStart(2);
        key("ctrl+a");
        key("1");
        ASSERT_TRUE(spinUntil([&] { return field().Text() != "10"; }, kDisplayWaitMs))
            << "the 1 never reached the field";
        EXPECT_EQ(field().Text(), "1");
    }
    if (!opened.menuWindow)
        return;
    {
        SCOPED_TRACE("編集 > ペースト");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("");
        setClipboard("57");
        if (chooseFromEditMenu("EditPaste")) {
            EXPECT_EQ(field().Text(), "57");
        }
    }
    {
        // Undo is on once the user has typed, as Ctrl+Z is, and takes the
        // typing back.
        SCOPED_TRACE("typed, then 編集 > 取り消し");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("");
        ASSERT_NO_FATAL_FAILURE(typeMarker("9", '9'));
        if (chooseFromEditMenu("EditUndo")) {
            EXPECT_EQ(field().Text(), "");
        }
    }
    {
        SCOPED_TRACE("編集 > コピー");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        field().SetText("38");
        field().SelectAll();
        setClipboard("old");
        if (chooseFromEditMenu("EditCopy")) {
            EXPECT_EQ(clipboard(), "38");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, EditKeysOnADisplay, ::testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
