#include "common/ui/allEditfield.h"

#include "runtime/Text.h"
#include "runtime/ui/MenuBar.h"

namespace {

rt::MenuItem* menu_All() {
    rt::MenuBar* bar = rt::MenuBar::Current();
    return bar ? bar->Item("menu_All") : nullptr;
}

} // namespace

allEditfield::allEditfield(rt::Container& parent, int left, int top, int width, int height)
    : rt::TextField(parent, left, top, width, height) {
    GotFocus = [this] {
        sentaku = true;
        myGotFocus();
    };
    LostFocus = [this] {
        sentaku = false;
        myLostFocus();
    };
    EnableMenuItems = [this] {
        if (!sentaku)
            return;
        if (rt::MenuItem* item = menu_All())
            item->SetEnabled(!Text().empty());
    };
    MenuHandler = [this](const std::string& name) {
        if (rt::EqualsCI(name, "menu_All"))
            SelectAll();
        return false;
    };
}

allEditfield::~allEditfield() = default;
