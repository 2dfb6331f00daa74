// The drop palette on a display with a window manager, under the window
// system's own pointer: its real menu, which takes the pointer while it is
// open, and its place against the screen's edges with the manager's frame.
#include "intake/ui/DropWindow.h"
#include "intake/ui/DropWindow2.h"

#include "base/myglobal.h"
#include "multi/ui/DownloadWindowM.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/X11Input.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using bm::test::InputScript;
using bm::test::kDisplayWaitMs;
using bm::test::MenuMoves;
using bm::test::ShownMenu;
using bm::test::spinUntil;

class DropPaletteX11 : public bm::test::X11WindowTest {
protected:
    void SetUp() override {
        bm::test::X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        // The pointer away from where the palette opens, lest it expand.
        pointerTo(QPoint(5, 5));
        forward_ = DropWindowBase::Defaults().BringForward;
        DropWindowBase::Defaults().BringForward = nullptr;
        pref->DropWindowForm = Form();
        palette = Form() == 0 ? static_cast<DropWindowBase*>(&DropWindow::Instance())
                              : &DropWindow2::Instance();
        palette->Show();
        // The rows chosen; quitting is recorded, not done.
        palette->ContextualMenu1().Action = [this](const std::string& item) {
            chosen.push_back(item);
            if (item != "終了")
                palette->ContextualMenu1_Action(item);
        };
        ASSERT_TRUE(spinUntil([&] { return Framed(*palette); }, kDisplayWaitMs));
    }
    void TearDown() override {
        if (!palette)
            return;
        DropWindowBase::Defaults().BringForward = forward_;
        if (DownloadWindowM* w = myglobal::g_ActiveDWindowM)
            w->Close();
        if (!palette->IsClosed())
            palette->Close();
        spinUntil([] { return !myglobal::g_ActiveDWindowM; }, 2000);
    }

    virtual int Form() const { return 0; }
    // Whether the palette's content stands at `at` for the window system and
    // for the window itself.
    bool standsAt(QPoint at) const {
        return palette->Left() == at.x() && palette->Top() == at.y() &&
               palette->content()->mapToGlobal(QPoint(0, 0)) == at &&
               contentOnScreen(*palette).value_or(QRect()).topLeft() == at;
    }
    // The centre of button i on the screen, where the palette stands now.
    QPoint onButton(int i) const {
        const rt::Canvas& c = palette->Canvas1(i);
        return c.widget()->mapToGlobal(QPoint(c.Width() / 2, c.Height() / 2));
    }
    bool expanded() const { return palette->Width() == 120 || palette->Height() == 120; }

    bm::test::ScopedPref pref;
    DropWindowBase* palette = nullptr;
    std::vector<std::string> chosen;
    MenuMoves moves;

private:
    std::function<void()> forward_;
};

// Holding the multi-download button opens its menu, which takes the pointer
// as it opens; its 新規ウインドウ still opens a multi-download window.
TEST_F(DropPaletteX11, ALongPressMenuActsForTheButtonItOpenedOn) {
    palette->SetLeft(300);
    palette->SetTop(300);
    ASSERT_EQ(myglobal::g_ActiveDWindowM, nullptr);
    std::vector<std::string> rows;
    InputScript script;
    script
        .Then(
            "the palette in its place",
            [&] {
                return standsAt({300, 300});
            },
            [&] { pointerTo(onButton(0)); })
        .Then(
            "the palette expanded", [&] { return expanded(); }, [&] { pointerTo(onButton(1)); })
        .Then(
            "the pointer over button 1", [&] { return palette->p_EnterCheck[1]; }, [&] { press(); })
        .Then(
            "the menu shown", [&] { return ShownMenu() != nullptr; },
            [&] {
                rows = bm::test::RowTexts(*ShownMenu());
                release();
                pointerTo(bm::test::RowCentre(*ShownMenu(), "新規ウインドウ"));
            })
        .Then(
            "the pointer over the row",
            [&] {
                return ShownMenu() &&
                       moves.last == bm::test::RowCentre(*ShownMenu(), "新規ウインドウ");
            },
            [&] { click(); });
    script.Start();
    ASSERT_TRUE(spinUntil([&] { return script.Done() && !ShownMenu(); }, kDisplayWaitMs))
        << "waiting for " << script.Waiting();
    EXPECT_EQ(rows, (std::vector<std::string>{"新規ウインドウ", "環境設定...", "終了"}));
    EXPECT_EQ(chosen, std::vector<std::string>{"新規ウインドウ"});
    ASSERT_TRUE(spinUntil([] { return myglobal::g_ActiveDWindowM != nullptr; }, kDisplayWaitMs))
        << "no multi-download window opened";
    EXPECT_TRUE(myglobal::g_ActiveDWindowM->Visible());
}

// After a contextual click on the extractor's button, its menu dismissed by
// a click elsewhere (the pointer left the button while the menu had it), a
// long press on the single-download button opens that button's menu, and
// its release chooses nothing: in the middle of the screen, and at the
// bottom edge, where the menu opens upwards over the pointer.
struct PlaceCase {
    const char* name;
    bool atTheBottomEdge;
};

class DropPaletteX11Places : public DropPaletteX11,
                             public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DropPaletteX11Places, ALongPressAfterAContextualClickOpensItsOwnMenu) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = palette->qtWindow()->frameGeometry();
    const QPoint parked(300, GetParam().atTheBottomEdge
                                 ? screen.bottom() + 1 - (frame.bottom() + 1 - palette->Top())
                                 : 300);
    palette->SetLeft(parked.x());
    palette->SetTop(parked.y());
    const QPoint elsewhere(700, 100);
    std::vector<std::string> rows;
    std::array<bool, 3> marked{};
    bool openAfterTheRelease = false;
    InputScript script;
    script
        .Then(
            "the palette in its place", [&] { return standsAt(parked); },
            [&] { pointerTo(onButton(0)); })
        .Then(
            "the palette expanded", [&] { return expanded(); }, [&] { pointerTo(onButton(2)); })
        .Then(
            "the pointer over button 2", [&] { return palette->p_EnterCheck[2]; },
            [&] { click(3); })
        .Then(
            "the contextual menu shown", [&] { return ShownMenu() != nullptr; },
            [&] {
                pointerTo(elsewhere);
                click();
            })
        .Then(
            "the contextual menu gone", [&] { return ShownMenu() == nullptr; },
            [&] { pointerTo(onButton(0)); })
        .Then(
            "the pointer over button 0", [&] { return palette->p_EnterCheck[0]; },
            [&] {
                marked = palette->p_EnterCheck;
                press();
            })
        .Then(
            "the long press's menu shown", [&] { return ShownMenu() != nullptr; },
            [&] {
                rows = bm::test::RowTexts(*ShownMenu());
                release();
                pointerTo(onButton(0) + QPoint(1, 0));
            })
        .Then(
            "the release taken",
            [&] { return !ShownMenu() || moves.last == onButton(0) + QPoint(1, 0); },
            [&] {
                openAfterTheRelease = ShownMenu() != nullptr;
                if (ShownMenu())
                    key("Escape");
            });
    script.Start();
    ASSERT_TRUE(spinUntil([&] { return script.Done() && !ShownMenu(); }, kDisplayWaitMs))
        << "waiting for " << script.Waiting();
    EXPECT_EQ(marked, (std::array<bool, 3>{true, false, false}))
        << "the buttons under the pointer, as the palette has them";
    EXPECT_EQ(rows, (std::vector<std::string>{"新規ウインドウ", "環境設定...", "終了"}));
    EXPECT_TRUE(openAfterTheRelease);
    EXPECT_TRUE(chosen.empty()) << chosen.front();
}

INSTANTIATE_TEST_SUITE_P(Places, DropPaletteX11Places,
                         ::testing::Values(PlaceCase{"MidScreen", false},
                                           PlaceCase{"AtTheBottomEdge", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A palette parked flush against the screen's far edge (the right one for
// the horizontal form, the bottom one for the vertical), the window
// manager's frame and all: under the pointer it expands away from the edge,
// button 0 staying under the pointer, and buttons 1 and 2 can be reached.
struct EdgeCase {
    const char* name;
    int form;
};

class DropPaletteX11AtTheEdge : public DropPaletteX11,
                                public ::testing::WithParamInterface<EdgeCase> {
protected:
    int Form() const override { return GetParam().form; }
};

TEST_P(DropPaletteX11AtTheEdge, ItsButtonsCanBeReached) {
    const bool vertical = GetParam().form != 0;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = palette->qtWindow()->frameGeometry();
    const QPoint parked =
        vertical ? QPoint(300, screen.bottom() + 1 - (frame.bottom() + 1 - palette->Top()))
                 : QPoint(screen.right() + 1 - (frame.right() + 1 - palette->Left()), 300);
    palette->SetLeft(parked.x());
    palette->SetTop(parked.y());
    ASSERT_TRUE(spinUntil([&] { return standsAt(parked); }, kDisplayWaitMs));
    ASSERT_TRUE(screen.contains(*frameOnScreen(*palette)));
    const QPoint button0 = onButton(0);
    pointerTo(button0);
    ASSERT_TRUE(spinUntil(
        [&] {
            return expanded() &&
                   standsAt(vertical ? parked - QPoint(0, 80) : parked - QPoint(80, 0));
        },
        kDisplayWaitMs))
        << "the palette stands at " << palette->Left() << "," << palette->Top();
    // The buttons are aimed at where the X server shows the palette: wait
    // until it shows it where the palette says it stands.
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*palette));
    EXPECT_TRUE(screen.contains(*frameOnScreen(*palette)));
    EXPECT_EQ(onButton(0), button0) << "button 0 moved from under the pointer";
    EXPECT_TRUE(spinUntil(
        [&] {
            return palette->p_EnterCheck == std::array<bool, 3>{true, false, false};
        },
        kDisplayWaitMs))
        << "the pointer over button 0 is not marked over it";
    for (int i : {1, 2}) {
        SCOPED_TRACE("button " + std::to_string(i));
        ASSERT_TRUE(screen.contains(onButton(i)));
        pointerTo(onButton(i));
        std::array<bool, 3> over{};
        over[static_cast<std::size_t>(i)] = true;
        EXPECT_TRUE(spinUntil([&] { return palette->p_EnterCheck == over; }, kDisplayWaitMs));
    }
    pointerTo({500, 100});
    ASSERT_TRUE(spinUntil([&] { return !expanded() && standsAt(parked); }, kDisplayWaitMs))
        << "the palette folded at " << palette->Left() << "," << palette->Top();
}

INSTANTIATE_TEST_SUITE_P(Forms, DropPaletteX11AtTheEdge,
                         ::testing::Values(EdgeCase{"HorizontalAtTheRightEdge", 0},
                                           EdgeCase{"VerticalAtTheBottomEdge", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
