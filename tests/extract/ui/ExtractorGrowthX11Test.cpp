// The URL extractor on a display with a window manager, parked near the
// screen's bottom: what grows out of it stays on the screen, frame and all.
#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "extract/ui/QuickWindow.h"
#include "extract/ui/URLwindow.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/StaticText.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/ui/X11Input.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string text(const std::optional<QRect>& r) {
    return r ? std::to_string(r->x()) + "," + std::to_string(r->y()) + " " +
                   std::to_string(r->width()) + "x" + std::to_string(r->height())
             : "not on the screen";
}

class ExtractorNearTheBottom : public bm::test::X11WindowTest {
protected:
    void SetUp() override {
        bm::test::X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        myglobal::g_stop = myglobal::g_webget = false;
        // Opened at a place and size of its own, 400 high as the user left
        // it; placed near the bottom once its frame is known.
        pref->MainWindowLeft = 100;
        pref->MainWindowTop = 100;
        pref->MainWindowWidth = 540;
        pref->MainWindowHeight = 400;
        w = &MainWindow::Instance();
        w->Show();
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
        const int frameBelow =
            w->qtWindow()->frameGeometry().bottom() - (w->Top() + w->Height() - 1);
        // Its frame 10 pixels above the screen's bottom edge.
        w->SetTop(screen.bottom() - 10 - frameBelow - w->Height() + 1);
        ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    }
    void TearDown() override {
        while (rt::WindowCount() > 0)
            rt::WindowAt(0)->Close();
        bm::test::spinUntil([] { return false; }, 30);
    }
    // Whether the control's face lies wholly on the screen.
    bool onTheScreen(const rt::Control& c) const {
        const QRect r(c.widget()->mapToGlobal(QPoint(0, 0)), c.widget()->size());
        return c.widget()->isVisible() && screen.contains(r);
    }

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    bm::test::ScopedPref pref;
    MainWindow* w = nullptr;
};

// The quick settings drawer makes the extractor 450 high: it moves up as far
// as it must, and once the drawer is shut its bottom row is still in sight.
TEST_F(ExtractorNearTheBottom, TheQuickSettingsDrawerKeepsItOnTheScreen) {
    w->BevelButton12_Action();
    ASSERT_NE(w->p_QuickWindow, nullptr);
    EXPECT_EQ(w->Height(), 450);
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    const std::optional<QRect> frame = frameOnScreen(*w);
    EXPECT_TRUE(frame && screen.contains(*frame)) << text(frame);
    EXPECT_EQ(frame.value_or(QRect()).bottom(), screen.bottom()) << text(frame);
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w->p_QuickWindow));
    const std::optional<QRect> drawer = frameOnScreen(*w->p_QuickWindow);
    EXPECT_TRUE(drawer && screen.contains(*drawer)) << text(drawer);

    w->BevelButton12_Action();
    ASSERT_EQ(w->p_QuickWindow, nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    EXPECT_TRUE(onTheScreen(w->StaticText2())) << "項目数";
    EXPECT_TRUE(onTheScreen(w->BevelButton1())) << "リスト";
    EXPECT_TRUE(onTheScreen(w->BevelButton2())) << "編集";
}

// The Webから抽出 sheet over the extractor, expanded by its triangle, moves
// up as far as it must to stay on the screen.
TEST_F(ExtractorNearTheBottom, TheExpandedWebImportSheetStaysOnTheScreen) {
    w->ShowWebImport();
    URLwindow* sheet = URLwindow::IfOpen();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*sheet));
    sheet->DisclosureTriangle1().SetValue(true);
    EXPECT_EQ(sheet->Height(), 500);
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*sheet));
    const std::optional<QRect> frame = frameOnScreen(*sheet);
    EXPECT_TRUE(frame && screen.contains(*frame)) << text(frame);
    EXPECT_EQ(frame.value_or(QRect()).bottom(), screen.bottom()) << text(frame);
    sheet->Close();
}

} // namespace
