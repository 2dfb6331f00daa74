#pragma once
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/Window.h"

namespace bm::test {

// Closes every window a test left open, Shift held as a user does to close
// a download window without it writing its queue back.
inline void CloseEveryWindow() {
    while (rt::WindowCount() > 0) {
        rt::Keyboard::Hold shift(rt::Keyboard::Shift);
        rt::WindowAt(0)->Close();
    }
}

} // namespace bm::test
