// The drop palette of the program itself on a display with a window manager,
// under the window system's pointer: its real menu, opened by a long press.
#include "app/ProgramOnDisplay.h"
#include "support/ChildProcesses.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

class DropPaletteOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    // Starts the program with the horizontal palette alone, its content at
    // `place`, and returns the palette's window.
    unsigned long startWithThePaletteAt(QPoint place) {
        writeSettings(home.root + "/downloads",
                      "Kidou_MainWindow=1\nkidou_DropWindow=1\nDropWindowForm=0\n"
                      "DropWindowLeft=" +
                          std::to_string(place.x()) +
                          "\nDropWindowTop=" + std::to_string(place.y()) +
                          "\nDropWindowWidth=40\nDropWindowHeight=40\n"
                          "SDLwindowListSave=0\nMDLwindowListSave=0\n");
        startFirst();
        const std::optional<unsigned long> palette = windowSized({40, 40});
        EXPECT_TRUE(palette) << "no palette on the screen";
        return palette.value_or(0);
    }
    // The centre of button i of the palette as it stands (horizontal form).
    QPoint onButton(unsigned long palette, int i) const {
        return client(palette).topLeft() + QPoint(20 + 40 * i, 20);
    }
    // Brings the pointer onto button i through button 0, which expands the
    // palette.
    void pointerOnto(unsigned long palette, int i) {
        pointerTo(onButton(palette, 0));
        ASSERT_TRUE(
            spinUntil([&] { return client(palette).width() == 120; }, bm::test::kDisplayWaitMs))
            << "the palette did not expand";
        pointerTo(onButton(palette, i));
    }
    // Holds the button under the pointer until its menu opens, lets go, and
    // clicks the menu's first row: a window titled as `title` (a pattern)
    // then opens.
    void longPressThenFirstRow(const char* title, const char* what) {
        const std::vector<unsigned long> before = windows();
        xdo({"mousedown", "1"});
        const std::optional<unsigned long> menu = newWindow(before);
        ASSERT_TRUE(menu) << "no menu opened";
        xdo({"mouseup", "1"});
        pointerTo(client(*menu).topLeft() + QPoint(30, 12));
        xdo({"click", "1"});
        EXPECT_TRUE(spinUntil([&] { return !windows(title).empty(); }, bm::test::kDisplayWaitMs))
            << "no " << what << " opened";
    }
};

// Holding the multi-download button opens its menu; its release picks
// nothing, and 新規ウインドウ, clicked, opens a multi-download window.
TEST_F(DropPaletteOnDisplay, ALongPressOnTheMultiButtonOpensANewMultiWindow) {
    const unsigned long palette = startWithThePaletteAt({300, 300});
    ASSERT_NE(palette, 0u);
    ASSERT_NO_FATAL_FAILURE(pointerOnto(palette, 1));
    // 新規ウインドウ is the menu's first row.
    longPressThenFirstRow("^RevevUzovavuduz$", "multi-download window");
}

// At the screen's bottom edge the menu of a long press opens upwards, its
// last row, 終了, over the pointer: the release of the press, after the hand
// has moved a little as it held, leaves the program running.
TEST_F(DropPaletteOnDisplay, ALongPressAtTheBottomEdgeNeverQuits) {
    const unsigned long palette = startWithThePaletteAt({300, x11().screen().height() - 40});
    ASSERT_NE(palette, 0u);
    // First a contextual click on the extractor's button, its menu left by a
    // click elsewhere.
    ASSERT_NO_FATAL_FAILURE(pointerOnto(palette, 2));
    std::vector<unsigned long> before = windows();
    xdo({"click", "3"});
    std::optional<unsigned long> menu = newWindow(before);
    ASSERT_TRUE(menu) << "no contextual menu opened";
    pointerTo({700, 100});
    xdo({"click", "1"});
    ASSERT_TRUE(
        spinUntil([&] { return windows().size() == before.size(); }, bm::test::kDisplayWaitMs));

    const QPoint held = onButton(palette, 0);
    pointerTo(held);
    before = windows();
    xdo({"mousedown", "1"});
    menu = newWindow(before);
    ASSERT_TRUE(menu) << "no menu opened by the long press";
    for (int i = 1; i <= 10; ++i)
        pointerTo(held + QPoint(i % 2, -1 - i % 3));
    xdo({"mouseup", "1"});
    xdo({"key", "Escape"});
    // The program still answers: the palette folds once the pointer leaves.
    pointerTo({700, 100});
    EXPECT_TRUE(spinUntil([&] { return client(palette).width() == 40; }, bm::test::kDisplayWaitMs))
        << "the palette is gone";
    EXPECT_TRUE(bm::test::ProcessRuns(static_cast<int>(pid()))) << "the program quit";
}

// Parked flush against the screen's right edge, the palette expands to the
// left, button 0 staying under the pointer: the extractor's button, now at
// the left end, is reached, and its menu's 抽出ウインドウ opens the extractor.
TEST_F(DropPaletteOnDisplay, ParkedAtTheRightEdgeItsExtractorButtonIsReached) {
    const unsigned long palette = startWithThePaletteAt({x11().screen().width() - 41, 300});
    ASSERT_NE(palette, 0u);
    // The window is on the screen before the window manager's frame is
    // known around it and the palette is placed again with it: waited for.
    const auto right = [&] { return x11().frameOf(palette).value_or(QRect()).right(); };
    ASSERT_TRUE(spinUntil([&] { return right() == x11().screen().width() - 1; },
                          bm::test::kDisplayWaitMs))
        << "not parked flush against the edge: its frame ends at " << right();
    const QRect folded = client(palette);
    const QPoint button0 = folded.topLeft() + QPoint(20, 20);
    pointerTo(button0);
    ASSERT_TRUE(spinUntil([&] { return client(palette) == folded.adjusted(-80, 0, 0, 0); },
                          bm::test::kDisplayWaitMs))
        << "the palette did not expand to the left";
    pointerTo(button0 - QPoint(80, 0));
    // 抽出ウインドウ is the menu's first row.
    longPressThenFirstRow("^URL Extractor$", "extractor");
}

} // namespace
