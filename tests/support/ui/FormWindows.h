#pragma once
#include "forms/ui/FormWindow.h"
#include "runtime/ui/Window.h"

namespace bm::test {

// The form sender window that is open, or nullptr.
inline forms::ui::FormWindow* OpenFormWindow() {
    for (int i = 0; i < rt::WindowCount(); ++i)
        if (auto* f = dynamic_cast<forms::ui::FormWindow*>(rt::WindowAt(i)))
            if (!f->IsClosed())
                return f;
    return nullptr;
}

} // namespace bm::test
