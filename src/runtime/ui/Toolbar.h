#pragma once
#include "runtime/ui/Control.h"
#include "runtime/ui/ToolButton.h"

#include <memory>
#include <vector>

class QToolBar;

namespace rt {

// A window toolbar: it lies in the window's toolbar area above the content
// (the window keeps its content size), so it has no layout geometry. Items
// are appended in order and owned by the toolbar; Action(name) is raised when
// an item is clicked, DropDownMenuAction(name, row text) when a row of an
// item's drop-down menu is chosen.
class Toolbar : public Control {
public:
    explicit Toolbar(rt::Window& window);

    ToolButton& Append(std::unique_ptr<ToolButton> item);
    int Count() const { return static_cast<int>(items_.size()); }
    ToolButton* Item(int i) const;
    ToolButton* FindItem(const std::string& name) const;

    Event<void(const std::string& name)> Action;
    Event<void(const std::string& name, const std::string& row)> DropDownMenuAction;

private:
    QToolBar* bar() const;
    std::vector<std::unique_ptr<ToolButton>> items_;
};

} // namespace rt
