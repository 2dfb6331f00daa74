#pragma once
#include "runtime/ui/Control.h"

namespace rt {

// The class library's image well as the windows here use it: a sunken frame
// that groups the controls placed on it. It shows no picture. Other controls
// may take it as their container (their geometry stays in window content
// coordinates).
class ImageWell : public Control {
public:
    ImageWell(Container& parent, int left, int top, int width, int height);
};

} // namespace rt
