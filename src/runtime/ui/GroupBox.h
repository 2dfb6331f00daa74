#pragma once
#include "runtime/ui/Control.h"

class QGroupBox;

namespace rt {

// A titled frame around other controls, which take the group box as their
// container (their geometry stays in window content coordinates). Hiding or
// disabling the group box hides or disables what it holds.
class GroupBox : public Control {
public:
    GroupBox(Container& parent, int left, int top, int width, int height,
             const std::string& caption = "");

    std::string Caption() const;
    void SetCaption(const std::string& caption);

private:
    QGroupBox* box() const;
};

} // namespace rt
