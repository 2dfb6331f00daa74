/*
 * Collects rows under a root item, shows them through the current Dialogs object and reports the
 * pick. Both Open forms go through Popup and then raise Action, while Show builds a temporary menu
 * and hands the picked item to a callback instead.
 */
#include "runtime/ui/ContextualMenu.h"

#include "runtime/ui/Dialogs.h"

namespace rt {

ContextualMenu::ContextualMenu() = default;

void ContextualMenu::DeleteAllRows() {
    // Removing from the end keeps the remaining indexes valid.
    while (root_.Count() > 0)
        root_.Remove(root_.Count() - 1);
}

MenuItem* ContextualMenu::AddRow(const std::string& text) {
    return root_.Append(std::make_unique<MenuItem>(text, text));
}

void ContextualMenu::AddSeparator() {
    root_.Append(MenuItem::Separator());
}

MenuItem* ContextualMenu::Append(std::unique_ptr<MenuItem> item) {
    return root_.Append(std::move(item));
}

MenuItem* ContextualMenu::Popup(QWidget* relativeTo, std::optional<QPoint> at) {
    // An empty menu is not shown and gives the same result as a dismissed one.
    if (root_.Count() == 0)
        return nullptr;
    return Dialogs::Current().ShowPopupMenu(root_, {relativeTo, at});
}

std::string ContextualMenu::Open() {
    MenuItem* item = Popup(nullptr, std::nullopt);
    if (!item)
        return {};
    // Copied: the Action handler may empty the menu.
    const std::string text = item->Text();
    Action(text);
    return text;
}

std::string ContextualMenu::Open(int x, int y, QWidget* relativeTo) {
    MenuItem* item = Popup(relativeTo, QPoint(x, y));
    if (!item)
        return {};
    const std::string text = item->Text();
    Action(text);
    return text;
}

bool ContextualMenu::Show(QWidget* control, int x, int y,
                          const std::function<bool(ContextualMenu&, int, int)>& construct,
                          const std::function<bool(MenuItem&)>& action) {
    ContextualMenu base;
    if (!construct || !construct(base, x, y) || base.Count() == 0)
        return false;
    // The item belongs to `base`, which is destroyed on return, so `action` must not keep a
    // reference to it.
    if (MenuItem* item = base.Popup(control, QPoint(x, y)); item && action)
        action(*item);
    // True also when the user dismissed the menu.
    return true;
}

} // namespace rt
