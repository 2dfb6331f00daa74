#include "intake/ui/DropWindow2.h"

namespace {

std::unique_ptr<DropWindow2>& instanceSlot() {
    static std::unique_ptr<DropWindow2> w;
    return w;
}

} // namespace

DropWindow2::DropWindow2() : DropWindowBase(1, false) {
    // Released at the next turn of the event loop; the next use of the
    // accessor makes a new palette.
    OnClose = [this] {
        std::unique_ptr<DropWindow2>& slot = instanceSlot();
        if (slot.get() == this)
            rt::Window::DisposeLater(std::move(slot));
    };
}

DropWindow2& DropWindow2::Instance() {
    std::unique_ptr<DropWindow2>& slot = instanceSlot();
    if (!slot || slot->IsClosed()) {
        if (slot)
            rt::Window::DisposeLater(std::move(slot));
        slot = std::make_unique<DropWindow2>();
        slot->EnsureOpen();
    }
    return *slot;
}

DropWindow2* DropWindow2::IfOpen() {
    std::unique_ptr<DropWindow2>& slot = instanceSlot();
    return slot && !slot->IsClosed() ? slot.get() : nullptr;
}
