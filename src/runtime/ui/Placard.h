#pragma once
#include "runtime/ui/Control.h"

namespace rt {

// A plain rectangular panel with a raised frame. Other controls may take it
// as their container (their geometry stays in window content coordinates);
// hiding or disabling it hides or disables what lies on it, as for a
// GroupBox.
class Placard : public Control {
public:
    Placard(Container& parent, int left, int top, int width, int height);
};

} // namespace rt
