#pragma once

class QWidget;

namespace rt {

class Window;

// What a control is placed in: a window, a page of a PagePanel or TabPanel, a
// GroupBox or another control. Geometry stays in window content coordinates
// whatever the container; the container only decides the Qt parent widget,
// which clips, hides and disables the control with itself.
class Container {
public:
    virtual ~Container() = default;
    virtual Window* containerWindow() const = 0;
    virtual QWidget* containerWidget() const = 0;
};

} // namespace rt
