#pragma once
#include "runtime/ui/MenuTarget.h"

namespace rt {

// Lets a window or control carry an event named EnableMenuItems (the class
// library's name) while it still answers MenuTarget's virtual of that name:
// the event member hides the inherited function, and a call through a
// MenuTarget reference comes here and raises the event.
class MenuTargetEvents : public MenuTarget {
public:
    void EnableMenuItems() final { raiseEnableMenuItems(); }

protected:
    virtual void raiseEnableMenuItems() = 0;
};

} // namespace rt
