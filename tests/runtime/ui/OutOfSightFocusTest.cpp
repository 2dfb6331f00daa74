// A control with nothing of it on screen takes no keyboard focus, whatever
// window it lies in, and takes it again once a resize or a move brings it
// into sight: the Tab key never stops where the user cannot see.
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Whether the Tab key can stop at the control: its widget or one inside it
// (a tab panel's tab bar) takes the focus from it.
bool tabStop(const rt::Control& c) {
    QWidget* w = c.widget();
    if (w->focusPolicy() & Qt::TabFocus)
        return true;
    for (QWidget* inner : w->findChildren<QWidget*>())
        if (rt::Control::ForWidget(inner) == &c && (inner->focusPolicy() & Qt::TabFocus))
            return true;
    return false;
}

// A window of 300 x 200 with a button in sight at its top, and what a row
// lays out.
struct Scene {
    rt::Window window{300, 200};
    rt::PushButton inSight{window, 10, 10, 80, 20, "見える"};
    std::vector<std::unique_ptr<rt::Control>> made;
    rt::Control* watched = nullptr;

    template <typename C, typename... Args> C& add(Args&&... args) {
        auto c = std::make_unique<C>(std::forward<Args>(args)...);
        C& ref = *c;
        made.push_back(std::move(c));
        return ref;
    }
};

struct SightCase {
    const char* name;
    // Lays out the watched control (scene.watched) in the scene.
    std::function<void(Scene&)> layOut;
    // Whether it is a Tab stop as laid out, and after `then`.
    bool stopAtFirst;
    std::function<void(Scene&)> then;
    bool stopAfter;
};

const SightCase kSight[] = {
    {"BelowTheBottomEdge",
     [](Scene& s) { s.watched = &s.add<rt::PushButton>(s.window, 10, 260, 80, 20, "下"); }, false,
     nullptr, false},
    {"PastTheRightEdge",
     [](Scene& s) { s.watched = &s.add<rt::CheckBox>(s.window, 320, 10, 80, 20, "右"); }, false,
     nullptr, false},
    {"PartlyInSight",
     [](Scene& s) { s.watched = &s.add<rt::PushButton>(s.window, 250, 190, 80, 20, "端"); }, true,
     nullptr, true},
    {"InAGroupBelowTheEdge",
     [](Scene& s) {
         auto& group = s.add<rt::GroupBox>(s.window, 6, 220, 200, 60, "グループ");
         s.watched = &s.add<rt::CheckBox>(group, 15, 240, 150, 20, "隠れた箱");
     },
     false, nullptr, false},
    {"InsideTheWindowButPastItsPage",
     [](Scene& s) {
         auto& panel = s.add<rt::PagePanel>(s.window, 0, 40, 300, 80, 2);
         s.watched = &s.add<rt::CheckBox>(panel.Page(0), 10, 150, 150, 20, "ページの外");
     },
     false, nullptr, false},
    {"ATabPanelsTabsBelowTheEdge",
     [](Scene& s) {
         s.watched =
             &s.add<rt::TabPanel>(s.window, 0, 240, 300, 100, std::vector<std::string>{"一", "二"});
     },
     false, nullptr, false},
    {"TheWindowGrownToShowIt",
     [](Scene& s) { s.watched = &s.add<rt::PushButton>(s.window, 10, 260, 80, 20, "下"); }, false,
     [](Scene& s) { s.window.SetHeight(300); }, true},
    {"TheWindowShrunkToHideIt",
     [](Scene& s) { s.watched = &s.add<rt::PushButton>(s.window, 10, 150, 80, 20, "下"); }, true,
     [](Scene& s) { s.window.SetHeight(120); }, false},
    {"MovedIntoSightInCode",
     [](Scene& s) { s.watched = &s.add<rt::PushButton>(s.window, 10, 260, 80, 20, "下"); }, false,
     [](Scene& s) { s.watched->SetTop(100); }, true},
    {"ItsGroupMovedIntoSight",
     [](Scene& s) {
         auto& group = s.add<rt::GroupBox>(s.window, 6, 220, 200, 60, "グループ");
         s.watched = &s.add<rt::CheckBox>(group, 15, 240, 150, 20, "隠れた箱");
     },
     false, [](Scene& s) { s.made.front()->SetTop(100); }, true},
    {"ItsPageGrownToShowIt",
     [](Scene& s) {
         auto& panel = s.add<rt::PagePanel>(s.window, 0, 40, 300, 80, 2);
         s.watched = &s.add<rt::CheckBox>(panel.Page(1), 10, 150, 150, 20, "ページの外");
         panel.SetValue(1);
         s.window.Show();
     },
     false, [](Scene& s) { s.made.front()->SetHeight(160); }, true},
    {"ItsWindowShownAfterGrowing",
     [](Scene& s) {
         auto& panel = s.add<rt::PagePanel>(s.window, 0, 40, 300, 80, 1);
         panel.SetLocks(true, true, true, true);
         s.watched = &s.add<rt::CheckBox>(panel.Page(0), 10, 150, 150, 20, "ページの外");
     },
     false,
     [](Scene& s) {
         // The page follows its panel only when the window is shown.
         s.window.SetHeight(300);
         s.window.Show();
     },
     true},
    {"OneThatTakesNoFocusStaysSo",
     [](Scene& s) {
         s.watched = &s.add<rt::PushButton>(s.window, 10, 260, 80, 20, "下");
         s.watched->SetAcceptFocus(false);
     },
     false, [](Scene& s) { s.window.SetHeight(300); }, false},
};

void PrintTo(const SightCase& c, std::ostream* os) {
    *os << c.name;
}

class OutOfSight : public ::testing::TestWithParam<SightCase> {};

TEST_P(OutOfSight, TakesNoFocusUntilItComesIntoSight) {
    const SightCase& c = GetParam();
    Scene scene;
    c.layOut(scene);
    ASSERT_NE(scene.watched, nullptr);
    EXPECT_TRUE(tabStop(scene.inSight)) << "a control in sight is a Tab stop";
    EXPECT_EQ(tabStop(*scene.watched), c.stopAtFirst) << "as laid out";
    if (!c.then)
        return;
    c.then(scene);
    EXPECT_EQ(tabStop(*scene.watched), c.stopAfter) << "afterwards";
    EXPECT_TRUE(tabStop(scene.inSight));
}

INSTANTIATE_TEST_SUITE_P(Rows, OutOfSight, ::testing::ValuesIn(kSight),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
