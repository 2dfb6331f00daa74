#pragma once
#include "app/WindowPort.h"
#include "app/ui/PortWindow.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"

#include <memory>

namespace app {

// The About window: the program's name and what it is. Shown by the About
// menu item and on the first run.
class AboutWindow : public PortWindow<WindowPort> {
public:
    AboutWindow();

    rt::StaticText& NameText() { return *name_; }

private:
    std::unique_ptr<rt::StaticText> name_;
    std::unique_ptr<rt::StaticText> description_;
    std::unique_ptr<rt::PushButton> ok_;
};

} // namespace app
