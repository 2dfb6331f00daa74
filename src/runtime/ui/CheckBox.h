#pragma once
#include "runtime/ui/Control.h"

class QCheckBox;

namespace rt {

// A check box. Action is raised whenever Value changes: by a click, and by
// SetValue inside the setting call (once); setting the value it already has
// raises nothing.
class CheckBox : public Control {
public:
    CheckBox(Container& parent, int left, int top, int width, int height,
             const std::string& caption = "");

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Value() const;
    void SetValue(bool value);

    Event<void()> Action;

private:
    QCheckBox* box() const;
};

} // namespace rt
