// The drop palettes offscreen: their geometry as a drag moves over them (the
// buttons' entry and exit come from the drag's positions), the collapse after
// the pointer has left, the long press menu, what they store when they close,
// and drops of text on each of the three buttons.
#include "intake/ui/DropWindow.h"
#include "intake/ui/DropWindow2.h"

#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "common/ui/TestInput.h"
#include "common/ui/allEditfield.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/URLwindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "single/ui/DownloadWindow.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// Sends the window system's drag events to the palette's frame at a point
// of its content area, as a drag from another program would.
class Drag {
public:
    explicit Drag(DropWindowBase& palette, const std::string& text) : palette_(palette) {
        mime_.setText(QString::fromStdString(text));
    }
    void Enter(int x, int y) { send<QDragEnterEvent>(x, y); }
    void Move(int x, int y) { send<QDragMoveEvent>(x, y); }
    // The same at a point of the screen, wherever the palette stands now.
    void EnterAtScreen(QPoint p) { sendAtScreen<QDragEnterEvent>(p); }
    void MoveAtScreen(QPoint p) { sendAtScreen<QDragMoveEvent>(p); }
    void DropAtScreen(QPoint p) {
        QDropEvent e(QPointF(palette_.qtWindow()->mapFromGlobal(p)), Qt::CopyAction, &mime_,
                     Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(palette_.qtWindow(), &e);
    }
    void Leave() {
        QDragLeaveEvent e;
        QApplication::sendEvent(palette_.qtWindow(), &e);
    }
    void Drop(int x, int y) {
        QDropEvent e(QPointF(at(x, y)), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(palette_.qtWindow(), &e);
    }

private:
    QPoint at(int x, int y) const {
        return palette_.content()->mapTo(palette_.qtWindow(), QPoint(x, y));
    }
    template <typename E> void send(int x, int y) {
        E e(at(x, y), Qt::CopyAction, &mime_, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(palette_.qtWindow(), &e);
    }
    template <typename E> void sendAtScreen(QPoint p) {
        E e(palette_.qtWindow()->mapFromGlobal(p), Qt::CopyAction, &mime_, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(palette_.qtWindow(), &e);
    }
    DropWindowBase& palette_;
    QMimeData mime_;
};

// Items queued in a single-download window: the first waits in its URL
// field, the others are rows.
int queued(DownloadWindow& w) {
    return w.ListBox1().ListCount() + (w.EditField1().Text().empty() ? 0 : 1);
}

bool showsPicture(const rt::Canvas& c, const char* name) {
    return c.Backdrop().cacheKey() == rt::ProjectPictures::Get(name).cacheKey();
}

struct FormCase {
    const char* name;
    int form;
};

class DropPaletteForm : public ::testing::TestWithParam<FormCase> {
protected:
    void SetUp() override {
        pref->DropWindowForm = GetParam().form;
        palette = GetParam().form == 0 ? static_cast<DropWindowBase*>(&DropWindow::Instance())
                                       : &DropWindow2::Instance();
        palette->Show();
    }
    void TearDown() override {
        if (!palette->IsClosed())
            palette->Close();
    }
    // The centre of button i for this form.
    QPoint centre(int i) const {
        const auto r = palette->Geometry().Button(i);
        return {r.left + 20, r.top + 20};
    }

    bm::test::ScopedPref pref;
    DropWindowBase* palette = nullptr;
};

TEST_P(DropPaletteForm, DragOverTheButtonsExpandsThenCollapses) {
    const int slot = GetParam().form == 0 ? 0 : 1;
    EXPECT_TRUE(myglobal::g_DropWindowCheck[slot]);
    EXPECT_EQ(pref->DropWindowCheck, 1);
    EXPECT_EQ(palette->Width(), 40);
    EXPECT_EQ(palette->Height(), 40);
    const int left = palette->Left(), top = palette->Top();

    Drag drag(*palette, "http://127.0.0.1/a");
    drag.Enter(10, 10);
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{true, false, false}));
    const bool vertical = GetParam().form != 0;
    EXPECT_EQ(palette->Width(), vertical ? 40 : 120);
    EXPECT_EQ(palette->Height(), vertical ? 120 : 40);
    EXPECT_TRUE(showsPicture(palette->Canvas1(0), "Drop1over.pct"));
    rt::SaveScreenshot(*palette, std::string("intake_DropWindow_") + GetParam().name);
    EXPECT_EQ(palette->Canvas1(1).Left(), centre(1).x() - 20);
    EXPECT_EQ(palette->Canvas1(1).Top(), centre(1).y() - 20);

    drag.Move(centre(1).x(), centre(1).y());
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{false, true, false}));
    EXPECT_TRUE(showsPicture(palette->Canvas1(0), "Drop1.pct"));
    EXPECT_TRUE(showsPicture(palette->Canvas1(1), "Drop2over.pct"));
    drag.Move(centre(2).x(), centre(2).y());
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{false, false, true}));
    // Passing from one button to the next never lets the palette fold.
    EXPECT_EQ(palette->Timer2().Mode(), rt::Timer::ModeOff);
    EXPECT_EQ(palette->Width(), vertical ? 40 : 120);

    drag.Leave();
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{false, false, false}));
    ASSERT_TRUE(spinUntil([&] { return palette->Width() == 40 && palette->Height() == 40; }));
    EXPECT_EQ(palette->Left(), left);
    EXPECT_EQ(palette->Top(), top);

    palette->Close();
    EXPECT_FALSE(myglobal::g_DropWindowCheck[slot]);
    EXPECT_EQ(pref->DropWindowCheck, 0);
    EXPECT_EQ(pref->DropWindowWidth, 40);
    EXPECT_EQ(pref->DropWindowHeight, 40);
}

// A palette parked against the screen's far edge (the right one for the
// horizontal form, the bottom one for the vertical) grows away from it while
// the pointer is over it: button 0 stays where it stood, so that the button
// under a drag held still stays the button the drop goes to, buttons 1 and
// 2 come onto the screen, and it folds back and is stored where the user
// put it.
TEST_P(DropPaletteForm, ParkedAtTheFarEdgeItGrowsAwayFromItAndFoldsInPlace) {
    const bool vertical = GetParam().form != 0;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = palette->qtWindow()->frameGeometry();
    const int frameRight = frame.right() + 1 - palette->Left();
    const int frameBottom = frame.bottom() + 1 - palette->Top();
    if (vertical) {
        palette->SetLeft(screen.left() + 200);
        palette->SetTop(screen.bottom() + 1 - frameBottom);
    } else {
        palette->SetLeft(screen.right() + 1 - frameRight);
        palette->SetTop(screen.top() + 150);
    }
    const int left = palette->Left(), top = palette->Top();
    ASSERT_TRUE(screen.contains(palette->qtWindow()->frameGeometry()));

    const QPoint onButton0 = palette->content()->mapToGlobal(centre(0));
    Drag drag(*palette, "http://127.0.0.1:9/a.zip");
    drag.EnterAtScreen(onButton0);
    EXPECT_EQ(palette->Width(), vertical ? 40 : 120);
    EXPECT_EQ(palette->Height(), vertical ? 120 : 40);
    EXPECT_EQ(palette->Left(), vertical ? left : left - 80);
    EXPECT_EQ(palette->Top(), vertical ? top - 80 : top);
    EXPECT_TRUE(screen.contains(palette->qtWindow()->frameGeometry()));
    for (int i = 0; i < 3; ++i) {
        const rt::Canvas& c = palette->Canvas1(i);
        EXPECT_TRUE(
            screen.contains(QRect(c.widget()->mapToGlobal(QPoint(0, 0)), c.widget()->size())))
            << "button " << i << " off the screen";
    }
    EXPECT_EQ(palette->content()->mapToGlobal(centre(0)), onButton0)
        << "button 0 moved from under the pointer";
    drag.MoveAtScreen(onButton0);
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{true, false, false}))
        << "the drag held still moved to another button";
    drag.MoveAtScreen(palette->content()->mapToGlobal(centre(2)));
    EXPECT_EQ(palette->p_EnterCheck, (std::array<bool, 3>{false, false, true}));

    drag.Leave();
    ASSERT_TRUE(spinUntil([&] { return palette->Width() == 40 && palette->Height() == 40; }));
    EXPECT_EQ(palette->Left(), left);
    EXPECT_EQ(palette->Top(), top);
    EXPECT_EQ(palette->Canvas1(0).Left(), 0);
    EXPECT_EQ(palette->Canvas1(0).Top(), 0);
    // Closed while grown, it is stored where it stands folded.
    drag.EnterAtScreen(onButton0);
    ASSERT_EQ(palette->Width() * palette->Height(), 120 * 40);
    palette->Close();
    EXPECT_EQ(pref->DropWindowLeft, left);
    EXPECT_EQ(pref->DropWindowTop, top);
}

TEST_P(DropPaletteForm, LongPressOpensTheMenuOfTheButton) {
    rt::TestDialogs dialogs;
    int forward = 0;
    DropWindowBase::Defaults().BringForward = [&] {
        ++forward;
    };
    palette->Canvas1_MouseEnter(1);
    palette->Canvas1_MouseDown(1, 5, 5);
    palette->Canvas1_MouseUp(1, 5, 5);
    EXPECT_EQ(palette->Timer1(1).Mode(), rt::Timer::ModeOff);

    dialogs.AnswerPopupMenu(std::nullopt);
    palette->Canvas1_MouseExit(1);
    palette->Canvas1_MouseEnter(2);
    palette->Canvas1_MouseDown(2, 5, 5);
    ASSERT_TRUE(spinUntil([&] { return dialogs.Questions().size() == 1; }));
    EXPECT_EQ(dialogs.Questions()[0].choices,
              (std::vector<std::string>{"抽出ウインドウ", "環境設定...", "終了"}));
    EXPECT_EQ(forward, 2);
    EXPECT_TRUE(dialogs.Errors().empty());
    DropWindowBase::Defaults().BringForward = nullptr;
}

// A contextual press opens the menu at once; the menu takes the mouse, so
// the press's release never reaches the button. Once a row is chosen the
// press is over: the long-press timer must not open the menu a second time.
// The same holds for the menu that a long press opened.
TEST_P(DropPaletteForm, TheMenuOpensOncePerPress) {
    rt::TestDialogs dialogs;
    palette->Canvas1_MouseEnter(2);
    dialogs.AnswerPopupMenu("抽出ウインドウ");
    {
        rt::Keyboard::Hold control(rt::Keyboard::Control);
        palette->Canvas1_MouseDown(2, 5, 5);
    }
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    ASSERT_NE(MainWindow::IfOpen(), nullptr) << "the chosen row was carried out";
    EXPECT_EQ(palette->Timer1(2).Mode(), rt::Timer::ModeOff);
    palette->Timer1_Action(2); // as if the timer fired anyway
    EXPECT_EQ(dialogs.Questions().size(), 1u) << "the menu did not open again";

    // A long press: the timer opens the menu, whose closing ends the press.
    dialogs.AnswerPopupMenu(std::nullopt);
    palette->Canvas1_MouseDown(2, 5, 5);
    palette->Timer1_Action(2);
    ASSERT_EQ(dialogs.Questions().size(), 2u);
    palette->Timer1_Action(2);
    EXPECT_EQ(dialogs.Questions().size(), 2u);
    EXPECT_FALSE(palette->p_MouseDownCheck[2]);
    EXPECT_TRUE(dialogs.Errors().empty());
    MainWindow::IfOpen()->Close();
}

// The window system reports a press's leave of its button only at the
// release: a press dragged off the button before the long-press time opens
// nothing when the timer fires; one that stays on the button opens the menu.
TEST_P(DropPaletteForm, APressDraggedOffItsButtonOpensNoMenu) {
    static const struct {
        const char* name;
        QPoint to; // where the held press goes, in button 0's coordinates
        bool menu;
    } cases[] = {
        {"OffAbove", {20, -10}, false},
        {"OffLeft", {-5, 20}, false},
        {"OntoTheNextButton", {-1, -1}, false}, // the centre of button 1
        {"WithinTheButton", {35, 5}, true},
    };
    const auto forward = DropWindowBase::Defaults().BringForward;
    DropWindowBase::Defaults().BringForward = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Button 0 lies at the origin of the palette's content.
        const QPoint to = c.to == QPoint(-1, -1) ? centre(1) : c.to;
        rt::TestDialogs dialogs;
        dialogs.AnswerPopupMenu(std::nullopt);
        QWidget* button = palette->Canvas1(0).widget();
        bm::test::mouseThroughWindow(button, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
        ASSERT_TRUE(palette->p_MouseDownCheck[0]);
        bm::test::mouseThroughWindow(button, QEvent::MouseMove, to, Qt::LeftButton);
        EXPECT_EQ(palette->p_MouseDownCheck[0], c.menu);
        EXPECT_EQ(palette->Timer1(0).Mode() == rt::Timer::ModeSingle, c.menu);
        palette->Timer1_Action(0); // as if the long-press time had come
        EXPECT_EQ(dialogs.Questions().size(), c.menu ? 1u : 0u);
        bm::test::mouseThroughWindow(button, QEvent::MouseButtonRelease, to, Qt::NoButton);
        EXPECT_FALSE(palette->p_MouseDownCheck[0]);
    }
    DropWindowBase::Defaults().BringForward = forward;
}

INSTANTIATE_TEST_SUITE_P(Forms, DropPaletteForm,
                         ::testing::Values(FormCase{"Horizontal", 0}, FormCase{"Vertical", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------- drops

class DropPaletteDrops : public ::testing::Test {
protected:
    void SetUp() override {
        palette = &DropWindow::Instance();
        palette->Show();
        DropWindowBase::Defaults().ShowWebImport = [this](const std::string& url) {
            webImport.push_back(url);
        };
    }
    void TearDown() override {
        DropWindowBase::Defaults().ShowWebImport = nullptr;
        spinUntil([] { return !myglobal::g_stop; });
        for (rt::Window* w : opened)
            if (!w->IsClosed())
                w->Close();
        if (MainWindow* m = MainWindow::IfOpen())
            m->Close();
        palette->Close();
        spinUntil([] { return !myglobal::g_ActiveDWindowS && !myglobal::g_ActiveDWindowM; }, 2000);
    }

    bm::test::ScopedPref pref;
    DropWindow* palette = nullptr;
    std::vector<std::string> webImport;
    std::vector<rt::Window*> opened;
};

TEST_F(DropPaletteDrops, TextOnButton0GoesToASingleDownloadWindowOncePerVisit) {
    ASSERT_EQ(myglobal::g_ActiveDWindowS, nullptr);
    Drag drag(*palette, "http://127.0.0.1:9/a.zip\nhttp://127.0.0.1:9/b.zip");
    drag.Enter(10, 10);
    drag.Drop(10, 10);
    DownloadWindow* w = myglobal::g_ActiveDWindowS;
    ASSERT_NE(w, nullptr);
    opened.push_back(w);
    EXPECT_EQ(queued(*w), 2);
    // Dropped again with the pointer still there: ignored.
    drag.Drop(10, 10);
    EXPECT_EQ(queued(*w), 2);
    // Off the button and back: taken, by the active window.
    drag.Leave();
    drag.Enter(10, 10);
    drag.Drop(10, 10);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, w);
    EXPECT_EQ(queued(*w), 4);
}

TEST_F(DropPaletteDrops, ItemsOnButton1GoToOneNewMultiDownloadWindow) {
    pref->DropNewOpenWindow = 1;
    Drag drag(*palette, "");
    drag.Enter(10, 10);
    drag.Move(60, 20);
    rt::DragItem item;
    item.AddText("http://127.0.0.1:9/1.zip");
    item.AddFile(rt::FolderItem("/tmp"));
    item.AddText("http://127.0.0.1:9/2.zip");
    item.AddURL("http://127.0.0.1:9/3.zip");
    palette->Event_DropObject(item, 0);
    DownloadWindowM* w = myglobal::g_ActiveDWindowM;
    ASSERT_NE(w, nullptr);
    opened.push_back(w);
    ASSERT_EQ(w->ListBox1().ListCount(), 3);
    EXPECT_EQ(w->ListBox1().Cell(2, 0).find("3.zip") != std::string::npos, true);
}

// A URL list file dropped on the single or the multi-download button is
// read by the window it goes to, as a file dropped on that window is.
TEST_F(DropPaletteDrops, AURLFileOnButton0Or1IsQueuedByItsWindow) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("urls.txt").toStdString();
    std::ofstream(path, std::ios::binary) << "http://127.0.0.1:9/1.zip\nhttp://127.0.0.1:9/2.zip\n";
    pref->DropNewOpenWindow = 1;
    for (const int button : {0, 1}) {
        SCOPED_TRACE("button " + std::to_string(button));
        Drag drag(*palette, "");
        drag.Enter(10, 10);
        drag.Move(20 + 40 * button, 20);
        ASSERT_EQ(palette->p_EnterCheck[static_cast<std::size_t>(button)], true);
        rt::DragItem item;
        item.AddFile(rt::FolderItem(path));
        palette->Event_DropObject(item, 0);
        drag.Leave();
        if (button == 0) {
            DownloadWindow* w = myglobal::g_ActiveDWindowS;
            ASSERT_NE(w, nullptr);
            opened.push_back(w);
            EXPECT_EQ(queued(*w), 2);
        } else {
            DownloadWindowM* w = myglobal::g_ActiveDWindowM;
            ASSERT_NE(w, nullptr);
            opened.push_back(w);
            EXPECT_EQ(w->ListBox1().ListCount(), 2);
        }
    }
}

TEST_F(DropPaletteDrops, OneLineOnButton2GoesToTheWebImportDialog) {
    Drag drag(*palette, " http://127.0.0.1:9/page.html ");
    drag.Enter(10, 10);
    drag.Move(100, 20);
    drag.Drop(100, 20);
    EXPECT_EQ(webImport, std::vector<std::string>{" http://127.0.0.1:9/page.html "});
    ASSERT_NE(MainWindow::IfOpen(), nullptr);
    EXPECT_TRUE(MainWindow::IfOpen()->Visible());
}

TEST_F(DropPaletteDrops, TheWebImportDialogShowsTheDroppedLineAsItCame) {
    // The program's own hook, not the recording one.
    const auto recording = DropWindowBase::Defaults().ShowWebImport;
    DropWindowBase::Defaults().ShowWebImport = DropWindowBase::OpenWebImport;
    Drag drag(*palette, " http://127.0.0.1:9/page.html ");
    drag.Enter(10, 10);
    drag.Move(100, 20);
    drag.Drop(100, 20);
    URLwindow* dialog = URLwindow::IfOpen();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(dialog->AttachedTo(), nullptr);
    EXPECT_EQ(dialog->EditField1().Text(), " http://127.0.0.1:9/page.html ");
    dialog->Close();
    DropWindowBase::Defaults().ShowWebImport = recording;
}

TEST_F(DropPaletteDrops, LinesOnButton2GoToTheExtractor) {
    Drag drag(*palette, "http://127.0.0.1:9/a.html\nhttp://127.0.0.1:9/b.html");
    drag.Enter(10, 10);
    drag.Move(100, 20);
    drag.Drop(100, 20);
    EXPECT_TRUE(webImport.empty());
    MainWindow* m = MainWindow::IfOpen();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !myglobal::g_stop; }));
    EXPECT_EQ(m->ListBox1().ListCount(), 2);
}

TEST_F(DropPaletteDrops, DropWithNoButtonMarkedDoesNothingAndLatches) {
    rt::DragItem item;
    item.AddText("http://127.0.0.1:9/a.zip");
    palette->Event_DropObject(item, 0);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, nullptr);
    EXPECT_TRUE(palette->p_DropCheck);
}

} // namespace
