#pragma once
#include "runtime/ui/Control.h"

namespace rt {

// A separator line: horizontal when the control is wider than high, else
// vertical; it follows the shape when the control is resized.
class Separator : public Control {
public:
    Separator(Container& parent, int left, int top, int width, int height);
};

} // namespace rt
