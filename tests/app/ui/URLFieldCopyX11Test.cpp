// A URL with a password in it ("http://bob:hunter2@host/...") is shown
// masked in the URL fields of the item sheet, of the single-download
// window's current item and of its URL check; what a user copies or cuts
// from them, with the keys or the field's menu, through the window system on
// a display of its own, is the URL as it was typed; so is what another
// program pastes from the primary selection once the user selected it.
#include "app/IsolatedHome.h"
#include "app/ui/AppMenuBar.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "common/URLPassword.h"
#include "common/ui/URLField.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "single/ui/DownloadWindow.h"
#include "single/ui/InfoWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/CloseWindows.h"
#include "support/ui/ShownOnDemand.h"
#include "support/ui/X11Input.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace url_field_copy_test {

using bm::test::InputScript;
using bm::test::kDisplayWaitMs;
using bm::test::MenuMoves;
using bm::test::ShownMenu;
using bm::test::spinUntil;

const std::string kTyped = "http://bob:hunter2@127.0.0.1/dir/file.bin";
// "http://bob:" is 11 characters; the mask follows.
constexpr int kMaskStart = 11;
const int kMaskLength = static_cast<int>(URLPassword::kMask.size());

// What a row opened: the URL field, whether the user may edit it, and how
// the window puts the URL into it again.
struct Opened {
    URLField* field = nullptr;
    bool editable = false;
    std::function<void()> putURL;
};

class URLFieldCopy;

struct FieldCase {
    const char* name;
    Opened (*open)(URLFieldCopy& t);
};

class URLFieldCopy : public bm::test::X11WindowTest,
                     public ::testing::WithParamInterface<FieldCase> {
public:
    DownloadWindowM& multi() { return multi_.get(); }

protected:
    void SetUp() override {
        bm::test::X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        InterfaceTexts::SetTable("", {});
        myglobal::g_stop = myglobal::g_webget = false;
        opened = GetParam().open(*this);
        ASSERT_NE(opened.field, nullptr);
        ASSERT_NO_FATAL_FAILURE(waitShown(*opened.field));
    }
    void TearDown() override {
        bm::test::CloseEveryWindow();
        multi_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        InterfaceTexts::Reset();
    }

    URLField& field() const { return *opened.field; }
    static std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

    // The URL put in by the window, the characters [start, start + length)
    // selected, and the clipboard holding something else.
    void select(int start, int length) {
        opened.putURL();
        ASSERT_EQ(field().Text(),
                  "http://bob:" + std::string(URLPassword::kMask) + "@127.0.0.1/dir/file.bin");
        field().SetSelStart(start);
        field().SetSelLength(length);
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    }
    void selectAll() { select(0, static_cast<int>(field().Text().size())); }
    // Waits until the clipboard holds something new and returns it.
    std::string copied() {
        spinUntil([] { return clipboard() != "old"; }, kDisplayWaitMs);
        return clipboard();
    }
    // Chooses `row` of the field's own menu, opened by a contextual click.
    void chooseFromFieldMenu(const std::string& row) {
        QWidget* w = field().widget();
        MenuMoves moves;
        QPoint at;
        InputScript script;
        script
            .Then(
                "the pointer on the field", [] { return true; },
                [&] {
                    moveTo(w->mapToGlobal(w->rect().center()));
                    click(3);
                })
            .Then(
                "the menu shown", [] { return ShownMenu() != nullptr; },
                [&] {
                    at = bm::test::RowCentre(*ShownMenu(), row);
                    moveTo(at);
                })
            .Then(
                "the pointer over the row", [&] { return ShownMenu() && moves.last == at; },
                [&] { click(); });
        script.Start();
        ASSERT_TRUE(spinUntil([&] { return script.Done() && !ShownMenu(); }, kDisplayWaitMs))
            << "waiting for " << script.Waiting();
    }

    // Button 1 pressed at the left end of the field, the pointer moved to
    // its right end and released there.
    void drag() {
        QWidget* w = field().widget();
        const int y = w->height() / 2;
        moveTo(w->mapToGlobal(QPoint(2, y)));
        press();
        pointerTo(w->mapToGlobal(QPoint(w->width() / 2, y)));
        pointerTo(w->mapToGlobal(QPoint(w->width() - 2, y)));
        release();
    }

    Opened opened;
    app_test::IsolatedHome home;
    bm::test::ScopedPref pref;
    app::AppMenuBar menus;

private:
    bm::test::ShownOnDemand<DownloadWindowM> multi_;
};

const FieldCase kFields[] = {
    // A sheet holds the keyboard: its field's own keys copy.
    {"ItemSheet",
     [](URLFieldCopy& t) {
         DownloadWindowM& w = t.multi();
         w.MP_AddDownloadItem(kTyped, "", "", "");
         w.ListBox1().SetSelected(0, true);
         w.MP_SelectItemInfo();
         auto* sheet = dynamic_cast<MItemInfoWindow*>(w.p_ItemInfoWindow.get());
         if (!sheet)
             return Opened{};
         return Opened{&sheet->EditField1(), true, [sheet] {
                           sheet->ShowURL(kTyped);
                       }};
     }},
    // The window's menu bar takes the keys: its Edit commands copy.
    {"SingleWindowCurrentItem",
     [](URLFieldCopy&) {
         DownloadWindow* w = DownloadWindow::New();
         w->Show();
         w->MP_ReadDownloadList(kTyped, "", false);
         // Put back from the item, as the window does after a cut.
         return Opened{&w->EditField1(), true, [w] {
                           w->EditField1().SetURL(w->p_ListInfo->Value(w->p_StageIndex + "#0"));
                       }};
     }},
    {"URLCheck",
     [](URLFieldCopy&) {
         DownloadWindow* w = DownloadWindow::New();
         w->Show();
         w->MP_Info(kTyped, 200, "1 KB", "file.bin", "HTTP/1.1 200 OK");
         InfoWindow* info = w->p_InfoWindow();
         if (!info)
             return Opened{};
         return Opened{&info->EditField1(), false, [info] {
                           info->ShowURL(kTyped);
                       }};
     }},
};

// A copy of a selection that holds the whole mask gives the password in its
// place; a copy of part of the mask gives the stars shown.
TEST_P(URLFieldCopy, ACopyOrCutGivesTheURLAsTyped) {
    {
        SCOPED_TRACE("Ctrl+C of the whole URL");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        ASSERT_NO_FATAL_FAILURE(selectAll());
        key("ctrl+c");
        EXPECT_EQ(copied(), kTyped);
    }
    {
        SCOPED_TRACE("Ctrl+C from the user name to the host");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        ASSERT_NO_FATAL_FAILURE(select(7, 4 + kMaskLength + 1));
        key("ctrl+c");
        EXPECT_EQ(copied(), "bob:hunter2@");
    }
    {
        SCOPED_TRACE("Ctrl+C of part of the mask");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        ASSERT_NO_FATAL_FAILURE(select(kMaskStart + 1, 3));
        key("ctrl+c");
        EXPECT_EQ(copied(), "***");
    }
    {
        SCOPED_TRACE("the field's menu, コピー");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        ASSERT_NO_FATAL_FAILURE(selectAll());
        ASSERT_NO_FATAL_FAILURE(chooseFromFieldMenu(S_Menu::Copy()));
        EXPECT_EQ(copied(), kTyped);
    }
    if (!opened.editable)
        return;
    {
        SCOPED_TRACE("Ctrl+X of the whole URL");
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        ASSERT_NO_FATAL_FAILURE(selectAll());
        key("ctrl+x");
        EXPECT_EQ(copied(), kTyped);
        EXPECT_EQ(field().Text(), "");
    }
}

// A selection made with the mouse or the shift keys goes to the window
// system's primary selection, which a middle click pastes elsewhere: it holds
// what a copy of that selection gives, not the stars shown.
struct Selecting {
    const char* name;
    enum How { Drag, DoubleClick, ShiftEnd, ShiftRight } how;
    // Where the insertion point stands before the keys, and how many
    // characters shift+Right takes.
    int from;
    int count;
    std::string primary;
};

TEST_P(URLFieldCopy, ASelectionGivesThePrimarySelectionWhatACopyGives) {
    static const Selecting kSelections[] = {
        {"a drag over the whole URL", Selecting::Drag, 0, 0, kTyped},
        // A word of the shown text: the mask with the marks around it.
        {"a double click on the mask", Selecting::DoubleClick, 0, 0, ":hunter2@"},
        {"shift+End from the start", Selecting::ShiftEnd, 0, 0, kTyped},
        {"shift+Right from the user name to the host", Selecting::ShiftRight, 7,
         4 + kMaskLength + 1, "bob:hunter2@"},
        {"shift+Right over part of the mask", Selecting::ShiftRight, kMaskStart + 1, 3, "***"},
    };
    for (const Selecting& row : kSelections) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(focusByClick(field()));
        opened.putURL();
        QGuiApplication::clipboard()->setText(QStringLiteral("old"), QClipboard::Selection);
        ASSERT_EQ(primarySelection(), "old");
        switch (row.how) {
        case Selecting::Drag:
            drag();
            break;
        case Selecting::DoubleClick: {
            QWidget* w = field().widget();
            const QString shown = QString::fromStdString(field().Text());
            const int x =
                w->contentsRect().left() + 2 +
                w->fontMetrics().horizontalAdvance(shown.left(kMaskStart + kMaskLength / 2));
            // Both clicks in one go, well within any double-click time. A
            // display server held up between the two (a loaded machine)
            // stamps them as two single clicks, which select nothing: the
            // pair is made again until one selects.
            spinUntil(
                [&] {
                    moveTo(w->mapToGlobal(QPoint(x, w->height() / 2)));
                    EXPECT_TRUE(x11().xdotool({"click", "--repeat", "2", "--delay", "0", "1"}));
                    return spinUntil([&] { return primarySelection() != "old"; }, 2000);
                },
                kDisplayWaitMs);
            break;
        }
        case Selecting::ShiftEnd:
            field().SetSelStart(row.from);
            key("shift+End");
            break;
        case Selecting::ShiftRight:
            field().SetSelStart(row.from);
            for (int i = 0; i < row.count; ++i)
                key("shift+Right");
            break;
        }
        std::optional<std::string> primary;
        spinUntil(
            [&] {
                primary = primarySelection();
                return primary != "old";
            },
            kDisplayWaitMs);
        EXPECT_EQ(primary, row.primary);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, URLFieldCopy, ::testing::ValuesIn(kFields),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace url_field_copy_test
