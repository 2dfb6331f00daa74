// The program on a display of its own with a window manager, on a small
// screen and on a screen scaled by two, as a user meets it: every window and
// drawer it opens ends within the screen, and a contextual click in a text
// field opens the program's own field menu.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "support/Spin.h"
#include "support/X11Session.h"

#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using bm::test::kDisplayWaitMs;

struct ScreenCase {
    const char* name;
    QSize size;
    // QT_SCALE_FACTOR: the program's own pixels to the screen's.
    int scale;
    // The screen's resolution, at which the window manager draws its title
    // bars (Xvfb's own where 0).
    int dpi = 0;
};

const ScreenCase kScreenCases[] = {
    {"Scale2On1600x1000", {1600, 1000}, 2},
    {"Scale2At192DpiOn1600x1000", {1600, 1000}, 2, 192},
    {"Scale1On1024x768", {1024, 768}, 1},
};

std::string rectText(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

class OnAScreen : public app_test::ProgramProcessTest,
                  public ::testing::WithParamInterface<ScreenCase> {
protected:
    static void TearDownTestSuite() { sessions().clear(); }
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::unique_ptr<bm::test::X11Session>& s = sessions()[GetParam().name];
        if (!s)
            s = std::make_unique<bm::test::X11Session>(GetParam().size, GetParam().dpi);
        if (!s->ok())
            GTEST_SKIP() << "no display of its own: " << s->error();
        session = s.get();
        display = session;
        qputenv("QT_SCALE_FACTOR", QByteArray::number(GetParam().scale));
    }
    void TearDown() override {
        ProgramProcessTest::TearDown();
        qunsetenv("QT_SCALE_FACTOR");
    }

    // The frame of the window that holds the control `scope` names (or is
    // titled so), as the window system has it, in the screen's pixels: waited
    // for until the window system has it whole on the screen, for the window
    // manager may map a window where it stood before placing it where the
    // program asked; the last frame it had otherwise.
    void expectOnTheScreen(const std::string& what, const std::string& scope) {
        const app_test::DriverClient::Answer id = driver({"window-id", scope});
        ASSERT_TRUE(id.ok) << id.text;
        const QRect screen(QPoint(0, 0), session->screen());
        QRect frame;
        bm::test::spinUntil(
            [&] {
                frame = session->frameOf(std::stoul(id.text)).value_or(QRect());
                return screen.contains(frame);
            },
            kDisplayWaitMs);
        EXPECT_TRUE(screen.contains(frame)) << what << " ends past the screen: " << rectText(frame);
    }
    // A point the driver told, in the program's pixels, on the screen.
    QPoint screenPoint(const std::string& told) const {
        std::istringstream in(told);
        int x = 0, y = 0;
        in >> x >> y;
        return QPoint(x, y) * GetParam().scale;
    }
    // The pointer moved to `p`, unless it stands there already: a move that
    // moves nothing is never seen done.
    void movePointer(QPoint p) {
        if (pointer != p)
            EXPECT_TRUE(session->xdotool(
                {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())}));
        pointer = p;
    }
    // The window the window system has under the pointer, among those on the
    // root (the window manager's frames), 0 for none.
    unsigned long windowUnderPointer() const {
        const std::string shell =
            session->xdotool({"getmouselocation", "--shell"}).value_or(std::string());
        const std::size_t at = shell.find("WINDOW=");
        return at == std::string::npos ? 0 : std::stoul(shell.substr(at + 7));
    }
    // The window on the root that holds `window`: its frame, where the window
    // manager framed it; 0 when the window system does not know it.
    unsigned long onTheRoot(unsigned long window) const {
        const QRegularExpression root("Root window id: (0x[0-9a-f]+)");
        const QRegularExpression parent("Parent window id: (0x[0-9a-f]+)");
        for (int depth = 0; window != 0 && depth < 8; ++depth) {
            QProcess p;
            p.setProcessEnvironment(session->environment(QProcessEnvironment::systemEnvironment()));
            p.start("xwininfo", {"-children", "-id", QString::number(window)});
            if (!p.waitForFinished(30000) || p.exitCode() != 0)
                return 0;
            const QString info = QString::fromLocal8Bit(p.readAllStandardOutput());
            const unsigned long up = parent.match(info).captured(1).toULong(nullptr, 16);
            if (up == root.match(info).captured(1).toULong(nullptr, 16))
                return window;
            window = up;
        }
        return 0;
    }
    // A button clicked at `p` when the window system has the window `scope`
    // names under the pointer there; else no click, and false. A click that
    // missed would land on whatever stands there, and the window manager
    // raises the window clicked: one that overlaps the target would then
    // cover it for every later try. The program may also tell where a
    // control is before it has heard where the window manager placed its
    // window.
    bool clickOn(const std::string& scope, QPoint p, int button = 1) {
        const app_test::DriverClient::Answer id = driver({"window-id", scope});
        if (!id.ok)
            return false;
        movePointer(p);
        if (windowUnderPointer() != onTheRoot(std::stoul(id.text)))
            return false;
        EXPECT_TRUE(session->xdotool({"click", QString::number(button)}));
        return true;
    }

    // Clicks the extractor's quick-settings item until the drawer holding
    // `drawerControl` is shown ("1") or gone ("0"). The window manager may
    // still move the window it has just framed: the click is made again where
    // the item is now, once the extractor is under the pointer there.
    bool clickToolbarItemUntil(const std::string& drawerControl, const std::string& shown) {
        const auto reached = [&] {
            return driver({"window-id", drawerControl}).ok == (shown == "1");
        };
        return bm::test::spinUntil(
            [&] {
                const app_test::DriverClient::Answer item =
                    driver({"where", "#BevelButton12", "ToolQS"});
                if (!item.ok)
                    return false;
                return clickOn("#BevelButton12", screenPoint(item.text)) &&
                       bm::test::spinUntil(reached, 5000);
            },
            kDisplayWaitMs);
    }

    static std::map<std::string, std::unique_ptr<bm::test::X11Session>>& sessions() {
        static std::map<std::string, std::unique_ptr<bm::test::X11Session>> s;
        return s;
    }

    bm::test::X11Session* session = nullptr;
    app_test::DriverClient driver;
    std::optional<QPoint> pointer;
};

// The extractor as saved, a little under the height its drawer asks for;
// its quick-settings drawer opened with a click on the toolbar's item, and
// shut again; then the program's other windows.
TEST_P(OnAScreen, EveryWindowAndDrawerEndsWithinTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_MainWindow=0\nMainWindowLeft=20\n"
                                                "MainWindowTop=60\nMainWindowWidth=560\n"
                                                "MainWindowHeight=400\n"));
    ASSERT_TRUE(driver({"wait-window", "#BevelButton12"}).ok);
    expectOnTheScreen("the extractor", "#BevelButton12");

    ASSERT_TRUE(clickToolbarItemUntil("#allEditfield1", "1")) << "the drawer never opened";
    expectOnTheScreen("the extractor beside its drawer", "#BevelButton12");
    expectOnTheScreen("the quick-settings drawer", "#allEditfield1");

    ASSERT_TRUE(clickToolbarItemUntil("#allEditfield1", "0")) << "the drawer never shut";
    expectOnTheScreen("the extractor after its drawer shut", "#BevelButton12");

    // The other windows as the user opens them: from the menu, or by a URL
    // handed to the program.
    struct Opening {
        const char* name;
        const char* menuItem;
        const char* secondStart;
        const char* scope;
    };
    const Opening openings[] = {
        {"the preferences window", "menu_pref", nullptr, "#TabPanel1"},
        {"the scrap pad", "menu_Scrap", nullptr, "ScrapWindow"},
        {"the history window", "menu_logwindow", nullptr, "#ContextTextArea1"},
        {"the multi-download window", nullptr, "--uamw", "RevevUzovavuduz"},
        {"the single-download window", nullptr, "--uasw", "Downloader"},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        if (o.menuItem) {
            ASSERT_TRUE(driver({"menu", "#BevelButton12", o.menuItem}).ok);
        } else {
            EXPECT_EQ(run({o.secondStart, "http://127.0.0.1:9/file.bin"}).exitCode, 0);
        }
        ASSERT_TRUE(driver({"wait-window", o.scope}).ok) << "never shown";
        expectOnTheScreen(o.name, o.scope);
    }
}

// The history window's free text area, clicked and typed into as the user
// does: the Edit menu's undo is on and takes the typing back, then off; a
// contextual click there opens the program's field menu (Paste and Select
// All for a text with nothing selected), not the toolkit's seven rows.
TEST_P(OnAScreen, TheFieldMenuAndUndoActOnTheFieldClicked) {
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_MainWindow=0\n"));
    ASSERT_TRUE(driver({"wait-window", "#BevelButton12"}).ok);
    ASSERT_TRUE(driver({"menu", "#BevelButton12", "menu_logwindow"}).ok);
    const std::string log = "#ContextTextArea1";
    ASSERT_TRUE(driver({"wait-window", log}).ok) << "no history window";
    ASSERT_TRUE(driver({"tab", log, "PagePanel1", "2"}).ok);
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            return driver({"shown", log, "ContextTextArea1"}).text == "1";
        },
        kDisplayWaitMs));

    // The window manager may still move the window it has just framed, and
    // the extractor overlaps it on the scaled screen: the click is made where
    // the area is now, once the history window is the one under the pointer
    // there, until the area has the keys.
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            return clickOn(log, screenPoint(driver({"where", log, "ContextTextArea1"}).text)) &&
                   bm::test::spinUntil(
                       [&] {
                           return driver({"focused", log, "ContextTextArea1"}).text == "1";
                       },
                       2000);
        },
        kDisplayWaitMs))
        << "the area never had the keyboard; under the pointer: " << windowUnderPointer()
        << ", the history window's frame: "
        << onTheRoot(std::stoul(driver({"window-id", log}).text));
    EXPECT_EQ(driver({"menu-enabled", log, "EditUndo"}).text, "0") << "nothing typed yet";
    ASSERT_TRUE(session->xdotool({"type", "ab"}));
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            return driver({"text", log, "ContextTextArea1"}).text == "ab";
        },
        kDisplayWaitMs))
        << "the typing never reached the area";
    EXPECT_EQ(driver({"menu-enabled", log, "EditUndo"}).text, "1");
    ASSERT_TRUE(driver({"menu", log, "EditUndo"}).ok);
    EXPECT_EQ(driver({"text", log, "ContextTextArea1"}).text, "");
    EXPECT_EQ(driver({"menu-enabled", log, "EditUndo"}).text, "0") << "nothing left to take back";

    ASSERT_TRUE(session->xdotool({"type", "abc"}));
    ASSERT_TRUE(bm::test::spinUntil(
        [&] {
            return driver({"text", log, "ContextTextArea1"}).text == "abc";
        },
        kDisplayWaitMs));
    ASSERT_TRUE(driver({"clipboard", "57"}).ok);
    ASSERT_TRUE(clickOn(log, screenPoint(driver({"where", log, "ContextTextArea1"}).text), 3));
    const app_test::DriverClient::Answer rows = driver({"popup-rows"});
    ASSERT_TRUE(rows.ok) << rows.text;
    EXPECT_EQ(std::count(rows.text.begin(), rows.text.end(), '|'), 1) << rows.text;
    EXPECT_EQ(rows.text.find('\t'), std::string::npos) << "the toolkit's rows: " << rows.text;
    ASSERT_TRUE(session->xdotool({"key", "Escape"}));
    EXPECT_TRUE(driver({"popup-gone"}).ok);
}

INSTANTIATE_TEST_SUITE_P(Screens, OnAScreen, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
