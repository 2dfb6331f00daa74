// Every window and page of the program, opened as a new user opens them, on
// a display of its own with a window manager, checked for what a person sees
// there: the window whole on the screen, frame and all, and every control of
// its layout inside it (none cut by the window's edge, none pushed out of
// it), every caption whole. ctest runs this file in Japanese on three
// screens: 1024 x 768 at Xvfb's own resolution and scale 1, and at 192 dpi
// scaled by two (QT_SCALE_FACTOR=2) on 1600 x 1000 and on 1024 x 768, where
// the window manager draws its title bars at twice the height too.

#include "app/App.h"
#include "app/ui/AppWindowFactory.h"
#include "app/ui/StartupWindow.h"
#include "base/myglobal.h"
#include "common/ui/LogWindow.h"
#include "extract/ui/MainWindow.h"
#include "extract/ui/QuickWindow.h"
#include "extract/ui/URLwindow.h"
#include "forms/ui/FormWindow.h"
#include "forms/ui/HeaderWindow.h"
#include "intake/ui/DropWindow.h"
#include "intake/ui/ScrapWindow.h"
#include "items/ui/MItemInfoWindow.h"
#include "multi/ui/DownloadWindowM.h"
#include "multi/ui/TimerWindow.h"
#include "prefs/ui/Kankyou.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TabPanel.h"
#include "scripts/ui/ScriptWindow.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"
#include "support/Spin.h"
#include "support/X11Session.h"
#include "support/ui/FirstRunApp.h"
#include "support/ui/LayoutCheck.h"
#include "support/ui/X11Input.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMainWindow>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using bm::test::kDisplayWaitMs;
using bm::test::LayoutRules;
using bm::test::spinUntil;

std::string denseRect(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
           std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

// The screen this entry runs on, for the failure messages.
std::string screenText() {
    const bm::test::X11Session* s = bm::test::X11Session::Current();
    std::string t =
        s ? std::to_string(s->screen().width()) + "x" + std::to_string(s->screen().height())
          : std::string("?");
    if (const QByteArray dpi = qgetenv("BM_X11_DPI"); !dpi.isEmpty())
        t += " at " + dpi.toStdString() + " dpi";
    if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty())
        t += ", scale " + scale.toStdString();
    return t;
}

rt::Window* openWindowOf(const std::function<bool(rt::Window*)>& kind) {
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (rt::Window* w = rt::WindowAt(i); w && !w->IsClosed() && kind(w))
            return w;
    return nullptr;
}

class DenseScreen;

// A window as the user opens it, with the states it is checked in (its
// pages and tabs), and what its layout places past its edges on purpose.
struct DenseScreenCase {
    const char* name;
    void (*run)(DenseScreen& t);
};

// The application with its real windows, on a first run in a home of its
// own, on the display this entry has.
class DenseScreen : public bm::test::FirstRunApp<bm::test::X11WindowTest>,
                    public ::testing::WithParamInterface<DenseScreenCase> {
public:
    using States = std::vector<std::pair<std::string, std::function<void()>>>;

    // The window's frame as the window system has it, in the screen's
    // pixels, once it is whole on the screen and Qt has heard where it is:
    // the window manager frames and places a window after it is mapped, and
    // the window is placed and sized again once its frame is known. The
    // last frame it had otherwise.
    static QRect framed(rt::Window& w) {
        const bm::test::X11Session& x11 = *bm::test::X11Session::Current();
        const QRect screen(QPoint(0, 0), x11.screen());
        QRect frame;
        spinUntil(
            [&] {
                if (!w.Visible())
                    return false;
                const unsigned long id = w.qtWindow()->winId();
                frame = x11.frameOf(id).value_or(QRect());
                const QRect client = x11.clientOf(id).value_or(QRect());
                const qreal scale = w.qtWindow()->windowHandle()->devicePixelRatio();
                const QPoint told = w.qtWindow()->geometry().topLeft() * scale;
                return screen.contains(frame) && (told - client.topLeft()).manhattanLength() <= 2;
            },
            kDisplayWaitMs);
        return frame;
    }

    // Checks a window in each of its states: whole on the screen, and every
    // control of its layout inside it.
    void check(rt::Window& w, const std::string& name, const LayoutRules& rules = {},
               const States& states = {}) {
        ASSERT_TRUE(spinUntil([&] { return w.Visible(); })) << name;
        const QRect screen(QPoint(0, 0), bm::test::X11Session::Current()->screen());
        const QRect frame = framed(w);
        EXPECT_TRUE(screen.contains(frame)) << name << " on " << screenText() << ": its frame "
                                            << denseRect(frame) << " ends past the screen";
        auto report = [&](const std::string& state) {
            QCoreApplication::sendPostedEvents();
            const std::vector<std::string> problems = bm::test::LayoutProblems(w, rules);
            if (!problems.empty())
                ADD_FAILURE() << state << " on " << screenText() << ", content " << w.Width() << "x"
                              << w.Height() << ":" << bm::test::ProblemLines(problems);
            rt::SaveScreenshot(w, "dense_" + state);
        };
        if (states.empty())
            report(name);
        for (const auto& [state, enter] : states) {
            enter();
            report(name + "_" + state);
        }
    }
};

// The multi window's rule under its top bar is wider than the window at
// any size.
const LayoutRules kMultiRules{{}, {"Separator5"}};

const DenseScreenCase kDenseWindows[] = {
    {"Extractor",
     [](DenseScreen& t) {
         t.factory.ExtractorWindow()->Show();
         MainWindow* w = MainWindow::IfOpen();
         ASSERT_NE(w, nullptr);
         t.check(*w, "extractor", {},
                 {{"list",
                   [w] {
                       bm::test::ClickButton(*w, "BevelButton1");
                   }},
                  {"text", [w] {
                       bm::test::ClickButton(*w, "BevelButton2");
                   }}});
     }},
    {"ExtractorQuickSettingsDrawer",
     [](DenseScreen& t) {
         t.factory.ExtractorWindow()->Show();
         MainWindow* w = MainWindow::IfOpen();
         ASSERT_NE(w, nullptr);
         DenseScreen::framed(*w);
         bm::test::ClickButton(*w, "BevelButton12");
         QuickWindow* q = w->p_QuickWindow;
         ASSERT_NE(q, nullptr);
         t.check(*q, "quick_drawer", {},
                 {{"tab1",
                   [q] {
                       q->TabPanel1().SetValue(0);
                   }},
                  {"tab2",
                   [q] {
                       q->TabPanel1().SetValue(1);
                   }},
                  {"tab3", [q] {
                       q->TabPanel1().SetValue(2);
                   }}});
         t.check(*w, "extractor_beside_its_drawer");
     }},
    {"MultiDownloadWindowPages",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         t.check(*w, "multi", kMultiRules,
                 {{"list",
                   [w] {
                       bm::test::ClickButton(*w, "BevelButton1");
                   }},
                  {"progress",
                   [w] {
                       bm::test::ClickButton(*w, "BevelButton2");
                   }},
                  {"settings", [w] {
                       bm::test::ClickButton(*w, "BevelButton5");
                   }}});
     }},
    {"MultiDownloadTimerDrawer",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         DenseScreen::framed(*w);
         bm::test::ClickButton(*w, "BevelButton8");
         rt::Window* drawer =
             openWindowOf([](rt::Window* x) { return dynamic_cast<TimerWindow*>(x) != nullptr; });
         ASSERT_NE(drawer, nullptr);
         t.check(*drawer, "multi_timer");
         t.check(*w, "multi_beside_its_timer", kMultiRules);
     }},
    {"ItemSettingsSheet",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         DenseScreen::framed(*w);
         w->MP_AddDownloadItem("http://example.com/files/archive.zip", "", "", "");
         w->ListBox1().SetSelected(0, true);
         w->MP_SelectItemInfo();
         auto* sheet = dynamic_cast<MItemInfoWindow*>(w->p_ItemInfoWindow.get());
         ASSERT_NE(sheet, nullptr);
         t.check(*sheet, "item_sheet", {},
                 {{"tab1",
                   [sheet] {
                       sheet->TabPanel1().SetValue(0);
                   }},
                  {"tab2",
                   [sheet] {
                       sheet->TabPanel1().SetValue(1);
                   }},
                  {"tab3", [sheet] {
                       sheet->TabPanel1().SetValue(2);
                   }}});
     }},
    {"SingleDownloadWindow",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<DownloadWindow*>(t.factory.NewSingleDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         t.check(*w, "single", {},
                 {{"closed",
                   [] {
                   }},
                  {"list", [w] {
                       w->DisclosureTriangle1().SetValue(!w->DisclosureTriangle1().Value());
                   }}});
     }},
    {"ScrapPadPages",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<ScrapWindow*>(t.factory.NewScrapWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         const LayoutRules rules{
             {{"BevelButton1", "BevelButton2"}, {"BevelButton2", "BevelButton4"}}, {}};
         t.check(*w, "scrap", rules,
                 {{"list",
                   [w] {
                       w->MP_KirikaeURLlist();
                   }},
                  {"editor",
                   [w] {
                       w->MP_KirikaeEditor();
                   }},
                  {"generator", [w] {
                       w->MP_KirikaeGenerator();
                   }}});
     }},
    {"WebImportDialog",
     [](DenseScreen& t) {
         t.app->HandleMenu("menu_webtorikomi");
         URLwindow* w = URLwindow::IfOpen();
         ASSERT_NE(w, nullptr);
         t.check(*w, "web_import", {},
                 {{"closed",
                   [w] {
                       w->DisclosureTriangle1().SetValue(false);
                   }},
                  {"options", [w] {
                       w->DisclosureTriangle1().SetValue(true);
                   }}});
     }},
    {"PreferencesWindowTabs",
     [](DenseScreen& t) {
         t.app->HandleMenu("menu_pref");
         Kankyou* w = Kankyou::Existing();
         ASSERT_NE(w, nullptr);
         auto& tabs = w->Get<rt::TabPanel>("TabPanel1");
         DenseScreen::States states;
         for (int i = 0; i < tabs.PanelCount(); ++i)
             states.push_back({"tab" + std::to_string(i + 1), [&tabs, i] {
                                   tabs.SetValue(i);
                               }});
         // Two check boxes lie below the window, never seen.
         t.check(*w, "preferences", {{}, {"CheckBox20", "CheckBox31"}}, states);
     }},
    {"HeaderEditor",
     [](DenseScreen& t) {
         t.app->HandleMenu("menu_pref");
         ASSERT_NE(Kankyou::Existing(), nullptr);
         Kankyou::Existing()->Get<rt::PushButton>("PushButton11").Push();
         ASSERT_NE(forms::ui::HeaderWindow::Existing(), nullptr);
         t.check(*forms::ui::HeaderWindow::Existing(), "header_editor");
     }},
    {"ScriptWindow",
     [](DenseScreen& t) {
         const std::string scripts = t.home.root + "/Script";
         ASSERT_TRUE(QDir().mkpath(QString::fromStdString(scripts + "/URLTranslation")));
         QFile script(QString::fromStdString(scripts + "/URLTranslation/pictures.usc"));
         ASSERT_TRUE(script.open(QIODevice::WriteOnly));
         // A script declaring an option of every kind, so that the window
         // builds its whole option panel.
         script.write("'pictures;画像の取得;v1\n"
                      "'画像ページのURLを画像のURLに変換します\n"
                      "'//'S0:0,4:60,20:サイズ;P0:64,2:120,20:小,中,大::画像の大きさ;"
                      "C0:0,30:220,20:ファイル名を保つ;C1:0,52:220,20:,サムネイルを飛ばす;"
                      "T0:64,78:150,22:images::フォルダ名;\n"
                      "var x = 1;\n");
         script.close();
         auto& services = ScriptWindow::Defaults();
         const auto folder = services.ScriptFolder;
         services.ScriptFolder = [scripts] {
             return rt::FolderItem(scripts);
         };
         myglobal::Pref->URLTranslation = 1;
         auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         DenseScreen::framed(*w);
         w->DisclosureTriangle1().SetValue(!w->DisclosureTriangle1().Value());
         auto* s = dynamic_cast<ScriptWindow*>(w->p_ScriptWindow.get());
         services.ScriptFolder = folder;
         ASSERT_NE(s, nullptr);
         ASSERT_EQ(s->ListBox1().ListCount(), 1);
         t.check(*s, "script_window", {},
                 {{"empty",
                   [] {
                   }},
                  {"options", [s] {
                       s->ListBox1().CellClick(0, 0, 5, 5);
                   }}});
     }},
    {"FormSender",
     [](DenseScreen& t) {
         auto* w = dynamic_cast<DownloadWindowM*>(t.factory.NewMultiDownloadWindow());
         ASSERT_NE(w, nullptr);
         w->Show();
         DenseScreen::framed(*w);
         w->MP_OpenFormWindow("http://example.com/login.html",
                              "<form action=\"/login\" method=\"post\">"
                              "<input type=\"text\" name=\"user\" value=\"名前\">"
                              "<input type=\"password\" name=\"pass\">"
                              "<input type=\"submit\" name=\"go\" value=\"ログイン\"></form>");
         rt::Window* form = openWindowOf(
             [](rt::Window* x) { return dynamic_cast<forms::ui::FormWindow*>(x) != nullptr; });
         ASSERT_NE(form, nullptr);
         t.check(*form, "form_sender");
     }},
    {"StartupChoice",
     [](DenseScreen& t) {
         app::StartupWindow startup;
         startup.Show();
         t.check(startup, "startup");
     }},
    {"ChatLinkWindow",
     [](DenseScreen& t) {
         auto* chat = dynamic_cast<rt::Window*>(t.factory.ChatLinkWindow());
         ASSERT_NE(chat, nullptr);
         chat->Show();
         t.check(*chat, "chat_link");
     }},
    {"AboutWindow",
     [](DenseScreen& t) {
         ASSERT_NE(t.factory.About(), nullptr);
         t.check(*t.factory.About(), "about");
     }},
    {"DropPalette",
     [](DenseScreen& t) {
         t.app->HandleMenu("menu_DropWindow");
         ASSERT_NE(DropWindow::IfOpen(), nullptr);
         t.check(*DropWindow::IfOpen(), "drop_palette");
     }},
    {"HistoryWindow",
     [](DenseScreen& t) {
         t.app->HandleMenu("menu_logwindow");
         ASSERT_NE(LogWindow::Current(), nullptr);
         // The tabs and the list reach past the window's edges, so that
         // their own borders do not show.
         t.check(*LogWindow::Current(), "history", {{}, {"PagePanel1", "Listbox1"}});
     }},
};

TEST_P(DenseScreen, EveryControlIsInsideItsWindowOnTheScreen) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Windows, DenseScreen, ::testing::ValuesIn(kDenseWindows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
