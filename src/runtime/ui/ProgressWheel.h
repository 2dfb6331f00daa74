#pragma once
#include "runtime/ui/Control.h"

namespace rt {

// A spinning busy indicator: it turns while it is visible.
class ProgressWheel : public Control {
public:
    ProgressWheel(Container& parent, int left, int top, int width, int height);

    // Whether the wheel is turning now (visible on screen).
    bool Spinning() const;
};

// The class library's older name for the busy indicator.
using ChasingArrows = ProgressWheel;

} // namespace rt
