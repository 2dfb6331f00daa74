// The real pop-up menu on a display with a window manager, driven by the
// window system's own pointer: what the offscreen platform and the tests'
// scripted dialogs cannot show.
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"
#include "support/ui/X11Input.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using bm::test::InputScript;
using bm::test::MenuMoves;
using bm::test::ShownMenu;
using bm::test::spinUntil;

struct HeldPressCase {
    const char* name;
    // The menu opens from the press's own handler (a contextual click), or
    // a moment later while the press is still held (a long press).
    bool fromThePress;
};

class PopupMenuUnderAHeldPress : public bm::test::X11WindowTest,
                                 public ::testing::WithParamInterface<HeldPressCase> {};

// A menu opened while a press is held, with a row under the pointer (as at
// the screen's bottom edge, where the menu opens upwards over the pointer):
// the release of that press picks nothing, and the menu stays for a click.
TEST_P(PopupMenuUnderAHeldPress, ItsReleasePicksNoRow) {
    rt::Window w(240, 160);
    w.SetLeft(200);
    w.SetTop(200);
    w.Show();
    rt::ContextualMenu menu;
    for (const char* row : {"一", "二", "三"})
        menu.AddRow(row);
    const QPoint pointer(120, 80);
    std::optional<std::string> picked;
    auto open = [&] {
        // Its first row under the pointer.
        picked = menu.Open(pointer.x() - 20, pointer.y() - 10, w.content());
    };
    w.MouseDown = [&](int, int) {
        if (GetParam().fromThePress)
            open();
        else
            QTimer::singleShot(50, open);
        return true;
    };

    MenuMoves moves;
    const QPoint onWindow = w.content()->mapToGlobal(pointer);
    const QPoint nudged = onWindow + QPoint(1, 0);
    bool openAfterTheRelease = false;
    InputScript script;
    script.Then(
        "the window shown", [&] { return w.qtWindow()->windowHandle()->isExposed(); },
        [&] {
            pointerTo(onWindow);
            press();
        });
    // A hand holding a press does not stay still: the pointer jitters over
    // the row before the release, a pixel at a time, each move seen by the
    // menu before the next (the window system would merge moves queued
    // together into one).
    std::optional<QPoint> jitteredTo;
    for (int i = 1; i <= 10; ++i) {
        const QPoint to = onWindow + QPoint(i % 2, i % 3);
        script.Then(
            "the menu shown, and the pointer's last move seen",
            [&] { return ShownMenu() && (!jitteredTo || moves.last == jitteredTo); },
            [&, to] {
                jitteredTo = to;
                pointerTo(to);
            });
    }
    script
        .Then(
            "the jitter seen", [&] { return moves.last == jitteredTo; },
            [&] {
                release();
                // A move after the release: once the menu has seen it, it
                // has had the release too.
                pointerTo(nudged);
            })
        .Then(
            "the release taken", [&] { return !ShownMenu() || moves.last == nudged; },
            [&] {
                openAfterTheRelease = ShownMenu() != nullptr;
                if (QMenu* shown = ShownMenu()) {
                    pointerTo(bm::test::RowCentre(*shown, "二"));
                    click();
                }
            });
    script.Start();
    ASSERT_TRUE(spinUntil([&] { return script.Done() && picked; }, bm::test::kDisplayWaitMs))
        << "waiting for " << script.Waiting();
    EXPECT_TRUE(openAfterTheRelease) << "the press's release picked " << *picked;
    EXPECT_EQ(*picked, "二");
}

INSTANTIATE_TEST_SUITE_P(Ways, PopupMenuUnderAHeldPress,
                         ::testing::Values(HeldPressCase{"OpenedFromThePress", true},
                                           HeldPressCase{"OpenedWhileThePressIsHeld", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
