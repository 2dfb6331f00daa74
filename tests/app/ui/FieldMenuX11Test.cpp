// A contextual click (the secondary button, through the window system) in a
// text field or text area of the program's windows opens the program's own
// field menu, the same everywhere, never the toolkit's; a row picked with the
// pointer acts on that field.
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/ui/ContextTextArea.h"
#include "common/ui/LogWindow.h"
#include "common/ui/allEditfield.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/urlEditfield_A.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/TabPanel.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/ShownOnDemand.h"
#include "support/ui/X11Input.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTextEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::InputScript;
using bm::test::kDisplayWaitMs;
using bm::test::MenuMoves;
using bm::test::RowCentre;
using bm::test::RowTexts;
using bm::test::ShownMenu;
using bm::test::spinUntil;

class FieldMenuOnADisplay;

struct MenuFieldCase {
    const char* name;
    // Opens the row's window and answers the field's control.
    rt::Control* (*open)(FieldMenuOnADisplay& t);
};

class FieldMenuOnADisplay : public bm::test::X11WindowTest,
                            public ::testing::WithParamInterface<MenuFieldCase> {
public:
    DownloadWindowM& multi() { return multi_.get(); }

protected:
    void SetUp() override {
        bm::test::X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        myglobal::g_stop = myglobal::g_webget = false;
        pref->AutoDL = 0;
        pref->MDLwindowListSave = 0;
        pref->SDLwindowListSave = 0;
        control = GetParam().open(*this);
        ASSERT_NE(control, nullptr);
        ASSERT_NO_FATAL_FAILURE(waitShown(*control));
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        forms::ui::HeaderWindow::Release();
        multi_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The field's text in Qt's own terms, and whether all of it is selected.
    void setText(const QString& text) const {
        if (auto* line = qobject_cast<QLineEdit*>(control->widget()))
            line->setText(text);
        else if (auto* area = qobject_cast<QTextEdit*>(control->widget()))
            area->setPlainText(text);
    }
    QString selected() const {
        if (auto* line = qobject_cast<QLineEdit*>(control->widget()))
            return line->selectedText();
        if (auto* area = qobject_cast<QTextEdit*>(control->widget()))
            return area->textCursor().selectedText();
        return {};
    }

    rt::Control* control = nullptr;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    app::AppMenuBar menus;

private:
    bm::test::ShownOnDemand<DownloadWindowM> multi_;
};

// A text, nothing selected, the clipboard with text: the program's menu has
// Paste, then Select All; the toolkit's would have its own rows (undo, redo,
// cut, copy, delete and the rest).
TEST_P(FieldMenuOnADisplay, AContextualClickOpensTheProgramsFieldMenu) {
    setText(QStringLiteral("abc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("57"));
    QWidget* w = control->widget();
    const QPoint at = w->mapToGlobal(w->rect().center());

    std::vector<std::string> rows;
    QPoint selectAll;
    MenuMoves moves;
    InputScript script;
    script
        .Then(
            "the menu shown", [] { return ShownMenu() != nullptr; },
            [&] {
                rows = RowTexts(*ShownMenu());
                selectAll = RowCentre(*ShownMenu(), S_Menu::SelAll());
                pointerTo(selectAll);
            })
        .Then(
            "the pointer over Select All", [&] { return moves.last == selectAll; },
            [&] { click(); });
    script.Start();
    pointerTo(at);
    click(3);
    ASSERT_TRUE(spinUntil([&] { return script.Done() && !ShownMenu(); }, kDisplayWaitMs))
        << "waiting for " << script.Waiting();
    EXPECT_EQ(rows, (std::vector<std::string>{S_Menu::Paste(), S_Menu::SelAll()}));
    EXPECT_TRUE(spinUntil([&] { return selected() == QStringLiteral("abc"); }, kDisplayWaitMs))
        << "Select All left the selection \"" << selected().toStdString() << "\"";
}

const MenuFieldCase kMenuFields[] = {
    // A field whose window wires the menu to its press.
    {"MultiURLField",
     [](FieldMenuOnADisplay& t) -> rt::Control* {
         return &t.multi().EditField2();
     }},
    {"ExtractorTextArea",
     [](FieldMenuOnADisplay&) -> rt::Control* {
         MainWindow& w = MainWindow::Instance();
         w.Show();
         w.PagePanel1().SetValue(1);
         return &w.EditField1();
     }},
    {"ItemSheetSecondTabField",
     [](FieldMenuOnADisplay& t) -> rt::Control* {
         DownloadWindowM& w = t.multi();
         w.MP_AddDownloadItem("http://h/a.zip", "", "", "");
         w.ListBox1().SetSelected(0, true);
         w.MP_SelectItemInfo();
         auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
         if (!sheet)
             return nullptr;
         sheet->TabPanel1().SetValue(1);
         return &sheet->allEditfield9();
     }},
    {"ScrapPadGeneratorField",
     [](FieldMenuOnADisplay&) -> rt::Control* {
         ScrapWindow* w = ScrapWindow::New();
         w->Show();
         w->PagePanel1().SetValue(2);
         return &w->allEditfield2();
     }},
    // A plain text area of the class library, which no window wires.
    {"HeaderEditorTextArea",
     [](FieldMenuOnADisplay&) -> rt::Control* {
         forms::ui::HeaderWindow& w = forms::ui::HeaderWindow::Instance();
         w.Show();
         return &w.EditField1();
     }},
    {"HistoryFreeTextArea",
     [](FieldMenuOnADisplay&) -> rt::Control* {
         LogWindow& w = LogWindow::Instance();
         w.Show();
         w.PagePanel1().SetValue(2);
         return &w.ContextTextArea1();
     }},
};

INSTANTIATE_TEST_SUITE_P(Fields, FieldMenuOnADisplay, ::testing::ValuesIn(kMenuFields),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
