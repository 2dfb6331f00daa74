/*
 * Builds controls from constant tables through rt::BuildControls and compares what was made with
 * the rows. A row can name as its parent the control of an earlier row, or a page of a panel as P
 * and a number counted from one. Hooks supply a default font, may choose the class of a control
 * and are told of each finished one. The controls come back as owned pointers in table order, and
 * the helpers look them up by name and index and test their nesting through the Qt widgets.
 */
#include "runtime/ui/ControlTable.h"

#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Window.h"

#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using K = rt::ControlKind;
using enum rt::ControlFlag;
// Naming any lock replaces the default of left and top, so a row with this mask is not locked to
// the top.
constexpr unsigned LR = rt::LockToLeft | rt::LockToRight;

// Adds no behaviour; a distinct type lets dynamic_cast prove that the object came from the make
// hook.
class LoudField : public rt::TextField {
public:
    using rt::TextField::TextField;
};

// An index of -1 means a control outside any array; the two "Slot" rows share a name and need 0 or
// 1. The vector keeps ownership, and the result is null when nothing matches.
rt::Control* find(std::vector<std::unique_ptr<rt::Control>>& made, const std::string& name,
                  int index = -1) {
    for (auto& c : made)
        if (c->Name() == name && c->Index() == index)
            return c.get();
    return nullptr;
}

// Climbs the whole chain of parent widgets, so a control in a group on a page counts as inside
// both. The climb starts at the parent, so a control is never inside itself.
bool inside(const rt::Control& c, const rt::Control& holder) {
    for (const QWidget* p = c.widget()->parentWidget(); p; p = p->parentWidget())
        if (p == holder.widget())
            return true;
    return false;
}

// A small window's table: a page panel, a group box on its second page, and
// controls in each, with the table's default font and one of their own.
// clang-format off
const rt::ControlRow kRows[] = {
    {"Pages", K::Panel, "", 0, 0, 300, 200, nullptr, 0, nullptr, 0, 2},
    {"Box", K::Group, "P2", 10, 10, 200, 100, "箱"},
    {"Tick", K::Check, "Box", 20, 30, 100, 20, "印", On | Disabled, "System", 12},
    {"Name", K::Edit, "Box", 20, 60, 100, 22, "abc", Password | AlignRight},
    {"Rows", K::List, "", 10, 10, 200, 100, "URL\tINDEX", MultiSelect | DragRows, nullptr, 0, 2, "ヘルプ", LR, -1, 0},
    {"Menu", K::Popup, "", 10, 150, 100, 20, "一\n二\n三", Hidden, nullptr, 0, 0, nullptr, rt::LocksUnset, -1, -1, nullptr, nullptr, 2},
    {"Slot", K::Label, "", 10, 180, 100, 20, "0", AlignRight, nullptr, 0, 0, nullptr, rt::LocksUnset, 0},
    {"Slot", K::Label, "", 120, 180, 100, 20, "1", Multiline, nullptr, 0, 0, nullptr, rt::LocksUnset, 1},
    {"Face", K::Bevel, "", 230, 180, 60, 20, "", Toggle | Menu | On},
};
// clang-format on

TEST(ControlTable, EachRowIsMadeInItsPlaceNamedAndDressed) {
    rt::Window w(400, 300);
    rt::ControlTableHooks hooks;
    hooks.font = "Osaka";
    hooks.size = 10;
    std::vector<std::string> finished;
    hooks.make = [](const rt::ControlRow& r,
                    rt::Container& parent) -> std::unique_ptr<rt::Control> {
        // Returning null leaves the row to the builder, which then makes its usual class for the
        // kind.
        if (r.kind != K::Edit)
            return nullptr;
        return std::make_unique<LoudField>(parent, r.left, r.top, r.width, r.height);
    };
    hooks.finish = [&](std::size_t i, const rt::ControlRow& r, rt::Control& c) {
        // Compares addresses: the hook must be given the table's own row, not a copy, along with
        // its position.
        EXPECT_EQ(&r, &kRows[i]);
        finished.push_back(c.Name());
    };
    auto made = rt::BuildControls(w, kRows, hooks);
    ASSERT_EQ(made.size(), std::size(kRows));
    EXPECT_EQ(finished.size(), std::size(kRows));
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->Name(), kRows[i].name) << "in the table's order";

    auto& pages = static_cast<rt::PagePanel&>(*find(made, "Pages"));
    EXPECT_EQ(pages.PanelCount(), 2);
    rt::Control& box = *find(made, "Box");
    EXPECT_TRUE(dynamic_cast<rt::GroupBox*>(&box));
    EXPECT_TRUE(inside(box, pages));
    pages.SetValue(0);
    // isVisibleTo tells whether the widget would show if the content did, so the window need not
    // be opened.
    EXPECT_FALSE(box.widget()->isVisibleTo(w.content())) << "on the second page";

    auto& tick = static_cast<rt::CheckBox&>(*find(made, "Tick"));
    EXPECT_TRUE(inside(tick, box));
    EXPECT_TRUE(tick.Value());
    EXPECT_FALSE(tick.Enabled());
    EXPECT_EQ(tick.TextFont(), "System");
    // This row names its own font and size; "Name" below leaves them null and 0 and gets the
    // hooks' Osaka 10.
    EXPECT_EQ(tick.TextSize(), 12);
    EXPECT_EQ(tick.Left(), 20);
    EXPECT_EQ(tick.Top(), 30) << "window coordinates, also inside a group";

    auto* name = dynamic_cast<LoudField*>(find(made, "Name"));
    ASSERT_NE(name, nullptr) << "the hook's class";
    EXPECT_EQ(name->Text(), "abc");
    EXPECT_TRUE(name->Password());
    EXPECT_EQ(name->Alignment(), 3);
    EXPECT_EQ(name->TextFont(), "Osaka");
    EXPECT_EQ(name->TextSize(), 10);

    auto& rows = static_cast<rt::Listbox&>(*find(made, "Rows"));
    EXPECT_EQ(rows.ColumnCount(), 2);
    EXPECT_TRUE(rows.HasHeading());
    // The row's one text holds both headings, separated by a tab, and column numbers start at 0.
    EXPECT_EQ(rows.Heading(1), "INDEX");
    EXPECT_EQ(rows.SelectionType(), rt::Listbox::SelectionMultiple);
    EXPECT_TRUE(rows.LockLeft() && rows.LockRight());
    EXPECT_FALSE(rows.LockTop());
    EXPECT_EQ(rows.HelpTag(), "ヘルプ");
    EXPECT_TRUE(inside(rows, pages)) << "page 0 named by number";

    auto& menu = static_cast<rt::PopupMenu&>(*find(made, "Menu"));
    EXPECT_EQ(menu.ListCount(), 3);
    // The text splits at line breaks into three rows, and the table row's last number chooses the
    // third.
    EXPECT_EQ(menu.ListIndex(), 2);
    EXPECT_FALSE(menu.widget()->isVisibleTo(w.content()));
    EXPECT_TRUE(menu.LockLeft() && menu.LockTop()) << "no locks named: the default";

    EXPECT_EQ(static_cast<rt::StaticText&>(*find(made, "Slot", 0)).TextAlign(), 3);
    EXPECT_TRUE(static_cast<rt::StaticText&>(*find(made, "Slot", 1)).Multiline());

    auto& face = static_cast<rt::BevelButton&>(*find(made, "Face"));
    EXPECT_EQ(face.ButtonType(), rt::BevelButton::TypeToggles);
    EXPECT_EQ(face.HasMenu(), rt::BevelButton::MenuOnClick);
    EXPECT_TRUE(face.Value());
}

TEST(ControlTable, TabPagesAreNamedFromOne) {
    rt::Window w(400, 300);
    const rt::ControlRow rows[] = {
        {"Tabs", K::Tab, "", 0, 0, 300, 200, "一\n二\n三"},
        {"Third", K::Push, "P3", 10, 40, 80, 20, "押す", DefaultButton},
    };
    auto made = rt::BuildControls(w, rows);
    auto& tabs = static_cast<rt::TabPanel&>(*made[0]);
    EXPECT_EQ(tabs.PanelCount(), 3);
    // Pages are counted from one in the table but from zero here: P3 is value 2, so value 1 must
    // still hide the button.
    tabs.SetValue(1);
    EXPECT_FALSE(made[1]->widget()->isVisibleTo(w.content()));
    tabs.SetValue(2);
    EXPECT_TRUE(made[1]->widget()->isVisibleTo(w.content()));
    EXPECT_EQ(made[1]->TextFont(), "System") << "no default font: the runtime's";
}

TEST(ControlTable, ARowBeforeItsParentIsAFaultOfTheTable) {
    rt::Window w(400, 300);
    const rt::ControlRow rows[] = {
        {"Early", K::Label, "Later", 10, 10, 80, 20, "x"},
        {"Later", K::Group, "", 0, 0, 200, 100, "box"},
    };
    // "Later" does exist in the table, but parents are looked up among the rows already built, so
    // the order alone is the fault.
    EXPECT_THROW(rt::BuildControls(w, rows), std::logic_error);
}

} // namespace
