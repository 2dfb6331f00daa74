// The drawers of the program's windows on a display with a window manager,
// 1024 x 768 as a small laptop's: a drawer opened by its button, as the user
// opens it, stands beside its window, never over it, wherever the screen is
// wide enough for both.
#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/QuickWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "multi/ui/TimerWindow.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/Toolbar.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/X11Input.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::spinUntil;

std::string text(const std::optional<QRect>& r) {
    return r ? std::to_string(r->x()) + "," + std::to_string(r->y()) + " " +
                   std::to_string(r->width()) + "x" + std::to_string(r->height())
             : "not on the screen";
}

// A window of the program with a drawer: how it opens, the button the user
// clicks for the drawer and the drawer that button opens.
struct DrawerWindow {
    const char* name;
    std::function<rt::Window*(bm::test::ScopedPref&)> open;
    std::function<QWidget*(rt::Window&)> button;
    std::function<rt::Window*(rt::Window&)> drawer;
};

// Both windows 700 wide: with the frame and a drawer of 220 or 240 beside it,
// less than the screen's 1024.
constexpr int kWidth = 700;

const DrawerWindow kWindows[] = {
    {"MultiDownloadTimerDrawer",
     [](bm::test::ScopedPref& pref) -> rt::Window* {
         pref->DownloadWindowMWidth = kWidth;
         // It releases itself as it closes.
         auto* w = new DownloadWindowM();
         w->OwnSelf();
         w->EnsureOpen();
         w->SetWidth(kWidth);
         w->Show();
         return w;
     },
     [](rt::Window& w) { return static_cast<DownloadWindowM&>(w).BevelButton8().widget(); },
     [](rt::Window& w) -> rt::Window* {
         return static_cast<DownloadWindowM&>(w).p_TimerWindow.get();
     }},
    {"ExtractorQuickSettingsDrawer",
     [](bm::test::ScopedPref& pref) -> rt::Window* {
         myglobal::g_stop = myglobal::g_webget = false;
         pref->MainWindowLeft = 100;
         pref->MainWindowTop = 100;
         pref->MainWindowWidth = kWidth;
         pref->MainWindowHeight = 450;
         MainWindow* w = &MainWindow::Instance();
         w->Show();
         return w;
     },
     // Its toolbar's item: the button of the same command lies out of sight.
     [](rt::Window& w) -> QWidget* {
         const rt::ToolButton* item = static_cast<MainWindow&>(w).Toolbar21().FindItem("ToolQS");
         return item ? item->qtButton() : nullptr;
     },
     [](rt::Window& w) -> rt::Window* {
         return static_cast<MainWindow&>(w).p_QuickWindow;
     }},
};

struct PlaceCase {
    const char* name;
    // Where the window's frame stands across the screen: its left edge as a
    // share of the room the screen leaves beside it (0 flush left, 1 flush
    // right).
    double across;
    // Whether the drawer fits on one side or the other with the window where
    // it stands: then the window stays put.
    bool roomBeside;
};

const PlaceCase kPlaces[] = {
    // Room on neither side; the screen holds both once the window moves.
    {"InTheMiddle", 0.5, false},
    {"FlushLeft", 0.0, true},
    {"FlushRight", 1.0, true},
};

class DrawerOnASmallScreen : public bm::test::X11WindowTest,
                             public ::testing::WithParamInterface<DrawerWindow> {
protected:
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        spinUntil([] { return false; }, 30);
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
};

TEST_P(DrawerOnASmallScreen, OpensBesideItsWindowNotOverIt) {
    ASSERT_EQ(x11().screen(), QSize(1024, 768));
    for (const PlaceCase& place : kPlaces) {
        SCOPED_TRACE(place.name);
        bm::test::ScopedPref pref;
        rt::Window* w = GetParam().open(pref);
        ASSERT_NE(w, nullptr);
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const QRect frame = w->qtWindow()->frameGeometry();
        const int borderLeft = w->Left() - frame.left();
        const int room = screen.width() - frame.width();
        w->SetLeft(screen.left() + static_cast<int>(room * place.across) + borderLeft);
        w->SetTop(screen.top() + 60 + (w->Top() - frame.top()));
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const std::optional<QRect> before = frameOnScreen(*w);
        ASSERT_TRUE(before);

        // The user clicks the drawer's button.
        QWidget* button = GetParam().button(*w);
        ASSERT_TRUE(button && button->isVisible());
        ASSERT_TRUE(clickOn(button)) << "the drawer's button never had the click";
        ASSERT_TRUE(spinUntil([&] { return GetParam().drawer(*w); }, kDisplayWaitMs))
            << "the click on the drawer's button opened no drawer";
        rt::Window& drawer = *GetParam().drawer(*w);
        ASSERT_NO_FATAL_FAILURE(WaitSettled(drawer));
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));

        const std::optional<QRect> own = frameOnScreen(*w);
        const std::optional<QRect> beside = frameOnScreen(drawer);
        ASSERT_TRUE(own && beside);
        EXPECT_FALSE(own->intersects(*beside))
            << "the drawer " << text(beside) << " over its window " << text(own);
        EXPECT_TRUE(screen.contains(*own)) << text(own);
        EXPECT_TRUE(screen.contains(*beside)) << text(beside);
        // Against the window's edge, along its side.
        EXPECT_TRUE(beside->left() == own->right() + 1 || beside->right() + 1 == own->left())
            << "the drawer " << text(beside) << ", its window " << text(own);
        if (place.roomBeside)
            EXPECT_EQ(text(own), text(before)) << "the window moved, with room beside it";
        else
            EXPECT_EQ(own->top(), before->top()) << text(own) << " from " << text(before);
        w->Close();
        spinUntil([] { return false; }, 30);
    }
}

void PrintTo(const DrawerWindow& w, std::ostream* os) {
    *os << w.name;
}

INSTANTIATE_TEST_SUITE_P(Windows, DrawerOnASmallScreen, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
