// Every window and page of the program, opened as a new user opens them,
// on a display of its own and worked with real keys: the Tab key goes from
// stop to stop only over what the window shows at its opening size, and
// each stop shows that it has the focus. Under a dark desktop palette
// (Fusion, as with QT_STYLE_OVERRIDE=Fusion and a dark GTK theme) every
// list row and every button caption reads: a contrast of at least 4.5 to 1,
// measured on the pixels the real widgets draw.

#include "app/App.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/StartupWindow.h"
#include "base/myglobal.h"
#include "common/ui/LogWindow.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/URLwindow.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/DropWindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TabPanel.h"
#include "single/ui/DownloadWindow.h"
#include "support/Spin.h"
#include "support/ui/FirstRunApp.h"
#include "support/ui/LayoutCheck.h"
#include "support/ui/X11Input.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::spinUntil;

// Counts the Tab keys the program has taken whole (their release seen).
class TabsTaken : public QObject {
public:
    TabsTaken() { qApp->installEventFilter(this); }
    ~TabsTaken() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && o->isWidgetType() &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
            static_cast<QWidget*>(o) == QApplication::focusWidget())
            ++count;
        return false;
    }
};

class ProgramWindows;

// A window in one of its states, as a user opens it.
struct WindowCase {
    std::string name;
    std::function<rt::Window*(ProgramWindows& t)> open;
};

// The application with its real windows, on a first run in a home of its
// own, shown on the display.
class ProgramWindows : public bm::test::FirstRunApp<bm::test::X11WindowTest> {
protected:
    void SetUp() override {
        FirstRunApp::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The first run's About window goes, so that it cannot take the
        // keyboard from the window a row opens as the window manager maps it.
        if (factory.About())
            factory.About()->Hide();
    }

    // The window shown where it says it stands, and holding the keyboard.
    void activate(rt::Window& w) {
        ASSERT_NO_FATAL_FAILURE(WaitSettled(w));
        ASSERT_TRUE(spinUntil(
            [&] {
                if (!w.qtWindow()->isActiveWindow())
                    w.qtWindow()->activateWindow();
                return w.qtWindow()->isActiveWindow();
            },
            kDisplayWaitMs))
            << "the window never became the active one";
    }

    // One Tab key through the window system, taken whole by the program:
    // its release reached the focus widget, so the focus has moved on by
    // then. Nothing once taken; else where the keyboard was.
    std::optional<std::string> tab() {
        const int before = taken.count;
        key("Tab");
        if (spinUntil([&] { return taken.count > before; }, kDisplayWaitMs))
            return std::nullopt;
        QWidget* active = QApplication::activeWindow();
        return active ? "the keyboard was with \"" + active->windowTitle().toStdString() + "\""
                      : std::string("no window of the program had the keyboard");
    }

    TabsTaken taken;
};

// --- the windows --------------------------------------------------------------

const char* const kLinks[] = {
    "http://example.com/gallery/0001.jpg",    "http://example.com/gallery/0002.jpg",
    "http://example.com/files/archive.zip",   "https://example.org/docs/manual.pdf",
    "http://example.com/gallery/0003.jpg",    "http://example.net/music/track01.mp3",
    "http://example.net/music/track02.mp3",   "http://example.com/gallery/0004.jpg",
    "https://example.org/docs/appendix.pdf",  "http://example.com/files/setup.exe",
    "http://example.com/gallery/0005.jpg",    "http://example.net/video/clip.mp4",
    "http://example.com/gallery/0006.jpg",    "https://example.org/docs/errata.txt",
    "http://example.com/files/source.tar.gz", "http://example.com/gallery/0007.jpg",
    "http://example.net/music/track03.mp3",   "http://example.com/gallery/0008.jpg",
    "https://example.org/docs/changes.html",  "http://example.com/files/patch.diff",
};

MainWindow* extractorWithLinks(ProgramWindows& t) {
    t.factory.ExtractorWindow()->Show();
    MainWindow* w = MainWindow::IfOpen();
    if (w && w->ListBox1().ListCount() == 0)
        for (const char* link : kLinks)
            w->ListBox1().AddRow(link);
    return w;
}

DownloadWindowM* multiWithItems(ProgramWindows& t) {
    auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
    if (!w)
        return nullptr;
    w->Show();
    for (int i = 0; i < 5; ++i)
        w->MP_AddDownloadItem(kLinks[i], "", "", "");
    return w;
}

Kankyou* preferencesAt(ProgramWindows& t, int page) {
    t.app->HandleMenu("menu_pref");
    Kankyou* w = Kankyou::Existing();
    if (w)
        w->Get<rt::TabPanel>("TabPanel1").SetValue(page);
    return w;
}

std::vector<WindowCase> everyWindow() {
    std::vector<WindowCase> cases = {
        {"ExtractorListPage",
         [](ProgramWindows& t) -> rt::Window* {
             return extractorWithLinks(t);
         }},
        {"ExtractorTextPage",
         [](ProgramWindows& t) -> rt::Window* {
             MainWindow* w = extractorWithLinks(t);
             bm::test::ClickButton(*w, "BevelButton2");
             return w;
         }},
        {"MultiListPage",
         [](ProgramWindows& t) -> rt::Window* {
             return multiWithItems(t);
         }},
        {"MultiProgressPage",
         [](ProgramWindows& t) -> rt::Window* {
             DownloadWindowM* w = multiWithItems(t);
             bm::test::ClickButton(*w, "BevelButton2");
             return w;
         }},
        {"MultiSettingsPage",
         [](ProgramWindows& t) -> rt::Window* {
             DownloadWindowM* w = multiWithItems(t);
             bm::test::ClickButton(*w, "BevelButton5");
             return w;
         }},
        {"SingleDownloadWindow",
         [](ProgramWindows& t) -> rt::Window* {
             auto* w = dynamic_cast<DownloadWindow*>(t.factory.NewSingleDownloadWindow());
             w->Show();
             // The first URL becomes the current item, the others its list,
             // unfolded.
             for (int i = 0; i < 5; ++i)
                 w->MP_AddDownloadItem(kLinks[i], "", "", "");
             w->DisclosureTriangle1().SetValue(true);
             return w;
         }},
        {"ScrapPadListPage",
         [](ProgramWindows& t) -> rt::Window* {
             auto* w = dynamic_cast<ScrapWindow*>(t.factory.NewScrapWindow());
             w->Show();
             w->MP_KirikaeURLlist();
             w->MP_ReadDownloadList("http://example.com/images/0001.jpg\r"
                                    "http://example.com/images/0002.jpg\r"
                                    "ftp://files.example.net/a.zip");
             return w;
         }},
        {"ScrapPadEditorPage",
         [](ProgramWindows& t) -> rt::Window* {
             auto* w = dynamic_cast<ScrapWindow*>(t.factory.NewScrapWindow());
             w->Show();
             w->MP_KirikaeEditor();
             return w;
         }},
        {"ScrapPadGeneratorPage",
         [](ProgramWindows& t) -> rt::Window* {
             auto* w = dynamic_cast<ScrapWindow*>(t.factory.NewScrapWindow());
             w->Show();
             w->MP_KirikaeGenerator();
             return w;
         }},
        {"WebImportDialog",
         [](ProgramWindows& t) -> rt::Window* {
             t.app->HandleMenu("menu_webtorikomi");
             return URLwindow::IfOpen();
         }},
        {"HeaderEditor",
         [](ProgramWindows& t) -> rt::Window* {
             preferencesAt(t, 0)->Get<rt::PushButton>("PushButton11").Push();
             return forms::ui::HeaderWindow::Existing();
         }},
        {"HistoryWindow",
         [](ProgramWindows& t) -> rt::Window* {
             t.app->HandleMenu("menu_logwindow");
             LogWindow* w = LogWindow::Current();
             if (w) {
                 w->MP_LogList("OK", kLinks[0], "0001.jpg", "10:00:00", "120 KB");
                 w->MP_LogList("OK", kLinks[1], "0002.jpg", "10:00:02", "98 KB");
                 w->MP_LogList("Error 保存キャンセル", kLinks[2], "archive.zip", "10:00:05", "");
                 w->MP_LogList("OK", kLinks[3], "manual.pdf", "10:00:09", "2,048 KB");
             }
             return w;
         }},
        {"DropPalette",
         [](ProgramWindows& t) -> rt::Window* {
             t.app->HandleMenu("menu_DropWindow");
             return DropWindow::IfOpen();
         }},
        {"ChatLinkWindow",
         [](ProgramWindows& t) -> rt::Window* {
             app::ChatLinkWindowPort* chat = t.factory.ChatLinkWindow();
             auto* w = dynamic_cast<rt::Window*>(chat);
             w->Show();
             // The link stands (with the test's own peer) before the keys
             // come: nothing it hears later can open a message over them.
             EXPECT_TRUE(spinUntil([&] { return chat->Connectioncheck(); }, kDisplayWaitMs))
                 << "the chat link never stood";
             return w;
         }},
        {"AboutWindow",
         [](ProgramWindows& t) -> rt::Window* {
             rt::Window* w = t.factory.About();
             if (w)
                 w->Show();
             return w;
         }},
    };
    for (int tab = 0; tab < 3; ++tab)
        cases.push_back(
            {"ItemSheetTab" + std::to_string(tab + 1), [tab](ProgramWindows& t) -> rt::Window* {
                 DownloadWindowM* w = multiWithItems(t);
                 w->ListBox1().SetSelected(0, true);
                 w->MP_SelectItemInfo();
                 auto* sheet = dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
                 if (sheet)
                     sheet->TabPanel1().SetValue(tab);
                 return sheet;
             }});
    for (int page = 0; page < 10; ++page)
        cases.push_back({"PreferencesPage" + std::to_string(page + 1),
                         [page](ProgramWindows& t) -> rt::Window* {
                             return preferencesAt(t, page);
                         }});
    return cases;
}

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class TabThroughEveryWindow : public ProgramWindows,
                              public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TabThroughEveryWindow, StopsOnlyOnWhatTheWindowShowsAndShowsEachStop) {
    rt::Window* w = GetParam().open(*this);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return w->Visible(); })) << "never shown";
    ASSERT_NO_FATAL_FAILURE(activate(*w));
    std::vector<std::string> stops;
    const std::vector<std::string> problems = bm::test::TabStopProblems(
        *w, [this] { return tab(); }, &stops);
    EXPECT_TRUE(problems.empty()) << GetParam().name << " at " << w->Width() << "x" << w->Height()
                                  << bm::test::ProblemLines(problems)
                                  << "\nstops:" << bm::test::ProblemLines(stops);
    // Bevel buttons are the pointer's and the menus', never a Tab stop.
    for (const std::string& stop : stops)
        EXPECT_NE(stop.rfind("BevelButton", 0), 0u) << GetParam().name << ": " << stop;
}

INSTANTIATE_TEST_SUITE_P(Windows, TabThroughEveryWindow, ::testing::ValuesIn(everyWindow()),
                         [](const auto& info) { return info.param.name; });

// --- under a dark palette ---------------------------------------------------

struct DarkPalette {
    const char* name;
    // Whether the palette gives its own alternate base for striped lists;
    // a palette made from a few colours leaves Qt's light one.
    bool alternateBase;
};

const DarkPalette kDarkPalettes[] = {
    {"AdwaitaDark", true},
    {"DarkWithoutAlternateBase", false},
};

QPalette dark(const DarkPalette& p) {
    QPalette palette = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    const QColor window(0x35, 0x35, 0x35), base(0x2d, 0x2d, 0x2d), text(0xee, 0xee, 0xec);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x90));
    if (p.alternateBase)
        palette.setColor(QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
    return palette;
}

void PrintTo(const DarkPalette& p, std::ostream* os) {
    *os << p.name;
}

// The windows with lists, their rows as a user has them.
std::vector<WindowCase> windowsWithLists() {
    std::vector<WindowCase> cases;
    for (const WindowCase& c : everyWindow())
        for (const char* name :
             {"ExtractorListPage", "MultiListPage", "MultiProgressPage", "SingleDownloadWindow",
              "ScrapPadListPage", "HistoryWindow", "ItemSheetTab1", "ItemSheetTab3"})
            if (c.name == name)
                cases.push_back(c);
    return cases;
}

class UnderADarkPalette
    : public ProgramWindows,
      public ::testing::WithParamInterface<std::tuple<WindowCase, DarkPalette>> {
protected:
    void SetUp() override {
        saved = QApplication::palette();
        QApplication::setPalette(dark(std::get<1>(GetParam())));
        ProgramWindows::SetUp();
    }
    void TearDown() override {
        ProgramWindows::TearDown();
        QApplication::setPalette(saved);
    }
    QPalette saved;
};

TEST_P(UnderADarkPalette, EveryListRowAndButtonCaptionReads) {
    ASSERT_EQ(QApplication::style()->name().toLower().toStdString(), "fusion");
    rt::Window* w = std::get<0>(GetParam()).open(*this);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(spinUntil([&] { return w->Visible(); })) << "never shown";
    ASSERT_NO_FATAL_FAILURE(WaitSettled(*w));
    int checked = 0;
    const std::vector<std::string> problems = bm::test::ContrastProblems(*w, &checked);
    EXPECT_GT(checked, 1) << "nothing measured";
    EXPECT_TRUE(problems.empty()) << std::get<0>(GetParam()).name << ", " << checked
                                  << " measured:" << bm::test::ProblemLines(problems);
}

INSTANTIATE_TEST_SUITE_P(Windows, UnderADarkPalette,
                         ::testing::Combine(::testing::ValuesIn(windowsWithLists()),
                                            ::testing::ValuesIn(kDarkPalettes)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
