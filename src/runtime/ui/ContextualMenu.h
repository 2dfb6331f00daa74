#pragma once
#include "runtime/Event.h"
#include "runtime/ui/MenuItem.h"

#include <QtCore/QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace rt {

// The class library's ContextualMenu: rows (and, through Append, items with
// submenus) shown as a pop-up menu. Open shows it modally and, when the user
// picks a row, raises Action with the row's text before returning.
//
// The menu is shown through Dialogs::Current(), so a test picks a row with
// TestDialogs::AnswerPopupMenu and never waits on a real pop-up.
//
// Controls with the ConstructContextualMenu / ContextualMenuAction pair build
// on Show: their construct event fills the menu it is handed (the class
// library's `base`), their action event receives the item picked.
class ContextualMenu {
public:
    ContextualMenu();
    ContextualMenu(const ContextualMenu&) = delete;
    ContextualMenu& operator=(const ContextualMenu&) = delete;

    void DeleteAllRows();
    // A row named and captioned `text`; "-" is a separator, as in AddSeparator.
    MenuItem* AddRow(const std::string& text);
    void AddSeparator();
    MenuItem* Append(std::unique_ptr<MenuItem> item);
    int Count() const { return root_.Count(); }
    MenuItem* Row(int index) const { return root_.Child(index); }
    // The menu's items as a MenuItem (the class library's `base`).
    MenuItem& Base() { return root_; }

    // Shows the menu at the mouse pointer; returns the text of the row picked,
    // "" when the menu was dismissed.
    std::string Open();
    // Shows it at (x, y) in `relativeTo`'s coordinates (the control's or the
    // window's content), or on the screen when `relativeTo` is null.
    std::string Open(int x, int y, QWidget* relativeTo = nullptr);
    // Shows it and returns the item picked (nullptr when dismissed) without
    // raising Action.
    MenuItem* Popup(QWidget* relativeTo, std::optional<QPoint> at);

    Event<void(const std::string& itemText)> Action;

    // The pair of events of a control: `construct(base, x, y)` fills a fresh
    // menu and returns true to have it shown at (x, y) in `control`'s
    // coordinates; the item picked goes to `action`. Returns true when the
    // menu was shown (a menu left empty is not).
    static bool Show(QWidget* control, int x, int y,
                     const std::function<bool(ContextualMenu& base, int x, int y)>& construct,
                     const std::function<bool(MenuItem& item)>& action);

private:
    MenuItem root_;
};

} // namespace rt
