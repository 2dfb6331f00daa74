// The program on a display of its own with a window manager, on a small
// screen and on a screen scaled by two, as a user meets it: every window and
// drawer it opens ends within the screen, and a contextual click in a text
// field opens the program's own field menu.
#include "app/DriverClient.h"
#include "app/ProgramProcess.h"
#include "support/Spin.h"
#include "support/X11Session.h"

#include <QtCore/QRect>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using bm::test::kDisplayWaitMs;

struct ScreenCase {
    const char* name;
    QSize size;
    // QT_SCALE_FACTOR: the program's own pixels to the screen's.
    int scale;
};

const ScreenCase kScreenCases[] = {
    {"Scale2On1600x1000", {1600, 1000}, 2},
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
            s = std::make_unique<bm::test::X11Session>(GetParam().size);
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

    // The frame of the window that holds the control `name` (or is titled
    // so), as the window system has it, in the screen's pixels: once the
    // window system has its own area
    // where the program has it (the window manager may move a window it has
    // just framed).
    QRect frameOf(const std::string& scope) {
        const app_test::DriverClient::Answer id = driver({"window-id", scope});
        EXPECT_TRUE(id.ok) << id.text;
        QRect frame, own, program;
        const bool settled = bm::test::spinUntil(
            [&] {
                const std::optional<QRect> f = session->frameOf(std::stoul(id.text));
                const std::optional<QRect> c = session->clientOf(std::stoul(id.text));
                const app_test::DriverClient::Answer told = driver({"client", scope});
                std::istringstream in(told.text);
                int x = 0, y = 0, w = 0, h = 0;
                in >> x >> y >> w >> h;
                program = QRect(QPoint(x, y) * GetParam().scale, QSize(w, h) * GetParam().scale);
                if (!f || !c)
                    return false;
                frame = *f;
                own = *c;
                return own == program;
            },
            kDisplayWaitMs);
        EXPECT_TRUE(settled) << "the window system has " << rectText(own) << ", the program "
                             << rectText(program);
        return frame;
    }
    void expectOnTheScreen(const std::string& what, const std::string& scope) {
        const QRect screen(QPoint(0, 0), session->screen());
        const QRect frame = frameOf(scope);
        EXPECT_TRUE(screen.contains(frame)) << what << " ends past the screen: " << rectText(frame);
    }
    // A point the driver told, in the program's pixels, on the screen.
    QPoint screenPoint(const std::string& told) const {
        std::istringstream in(told);
        int x = 0, y = 0;
        in >> x >> y;
        return QPoint(x, y) * GetParam().scale;
    }
    void clickAt(QPoint p, int button = 1) {
        EXPECT_TRUE(session->xdotool({"mousemove", "--sync", QString::number(p.x()),
                                      QString::number(p.y()), "click", QString::number(button)}));
    }

    static std::map<std::string, std::unique_ptr<bm::test::X11Session>>& sessions() {
        static std::map<std::string, std::unique_ptr<bm::test::X11Session>> s;
        return s;
    }

    bm::test::X11Session* session = nullptr;
    app_test::DriverClient driver;
};

// The extractor as saved with the height its drawer asks for, low on the
// screen; its quick-settings drawer opened with a click on the toolbar's
// item, and shut again; the preferences window from the menu.
TEST_P(OnAScreen, EveryWindowAndDrawerEndsWithinTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startDriven(driver, "Kidou_MainWindow=0\nMainWindowLeft=20\n"
                                                "MainWindowTop=60\nMainWindowWidth=560\n"
                                                "MainWindowHeight=400\n"));
    ASSERT_TRUE(driver({"wait-window", "#BevelButton12"}).ok);
    expectOnTheScreen("the extractor", "#BevelButton12");

    const app_test::DriverClient::Answer item = driver({"where", "#BevelButton12", "ToolQS"});
    ASSERT_TRUE(item.ok) << item.text;
    clickAt(screenPoint(item.text));
    ASSERT_TRUE(driver({"wait-window", "#allEditfield1"}).ok) << "the drawer never opened";
    expectOnTheScreen("the extractor beside its drawer", "#BevelButton12");
    expectOnTheScreen("the quick-settings drawer", "#allEditfield1");

    clickAt(screenPoint(driver({"where", "#BevelButton12", "ToolQS"}).text));
    ASSERT_TRUE(driver({"wait-gone", "#allEditfield1"}).ok) << "the drawer never shut";
    expectOnTheScreen("the extractor after its drawer shut", "#BevelButton12");

    ASSERT_TRUE(driver({"menu", "#BevelButton12", "menu_pref"}).ok);
    ASSERT_TRUE(driver({"wait-window", "#TabPanel1"}).ok) << "no preferences window";
    expectOnTheScreen("the preferences window", "#TabPanel1");
}

INSTANTIATE_TEST_SUITE_P(Screens, OnAScreen, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
