#pragma once
#include "runtime/ui/Control.h"

class QAbstractButton;

namespace rt {

// A disclosure triangle: Value true is open (pointing down). A click toggles
// it; Action is raised whenever Value changes, by a click and by SetValue
// inside the call (once), as the class library did. Facing 0 points right
// when closed, 1 left.
class DisclosureTriangle : public Control {
public:
    DisclosureTriangle(Container& parent, int left, int top, int width, int height);

    bool Value() const;
    void SetValue(bool open);
    int Facing() const { return facing_; }
    void SetFacing(int facing);

    Event<void()> Action;

private:
    QAbstractButton* triangle() const;
    int facing_ = 0;
};

} // namespace rt
