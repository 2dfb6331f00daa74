#pragma once
#include "runtime/ui/Control.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

#include <vector>

class QMenu;
class QToolButton;

namespace rt {

// A bevel button: a caption and/or an icon, optionally a toggle, optionally
// with a menu.
//
// ButtonType 0 is a plain button, 1 toggles Value on each click, 2 sticks
// down on the first click. Action is raised by a click (after Value has
// toggled); Value set in code raises nothing.
//
// HasMenu 1 opens the menu rows on a click; HasMenu 2 opens them from an
// arrow beside the button, whose body then clicks as usual. Choosing a row
// sets MenuValue to its index and raises Action; closing the menu without a
// choice leaves MenuValue -1 and raises nothing. A row "-" is a separator
// (it keeps its row index).
class BevelButton : public Control {
public:
    enum { TypeButton = 0, TypeToggles = 1, TypeSticky = 2 };
    enum { MenuNone = 0, MenuOnClick = 1, MenuOnArrow = 2 };

    BevelButton(Container& parent, int left, int top, int width, int height,
                const std::string& caption = "");

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    // A captioned button's picture: its face, drawn behind the caption and
    // stretched across the button with its edges kept, so the picture never
    // takes room from the caption. A null face gives the style's own look.
    QPixmap Backdrop() const { return backdrop_; }
    void SetBackdrop(const QPixmap& face);
    int ButtonType() const { return type_; }
    void SetButtonType(int type);
    bool Value() const;
    void SetValue(bool down);

    int HasMenu() const { return hasMenu_; }
    void SetHasMenu(int kind);
    void AddRow(const std::string& text);
    void AddSeparator();
    void DeleteAllRows();
    int RowCount() const { return static_cast<int>(rows_.size()); }
    std::string Row(int row) const;
    int MenuValue() const { return menuValue_; }

    Event<void()> Action;

private:
    QToolButton* button() const;
    void applyLook();
    void applyMenu();
    QMenu* menu_ = nullptr;
    std::vector<std::string> rows_;
    QIcon icon_;
    QPixmap backdrop_;
    int type_ = TypeButton;
    int hasMenu_ = MenuNone;
    int menuValue_ = -1;
};

} // namespace rt
