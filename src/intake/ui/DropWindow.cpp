#include "intake/ui/DropWindow.h"

namespace {

std::unique_ptr<DropWindow>& instanceSlot() {
    static std::unique_ptr<DropWindow> w;
    return w;
}

} // namespace

DropWindow::DropWindow() : DropWindowBase(0, true) {
    // Released at the next turn of the event loop; the next use of the
    // accessor makes a new palette.
    OnClose = [this] {
        std::unique_ptr<DropWindow>& slot = instanceSlot();
        if (slot.get() == this)
            rt::Window::DisposeLater(std::move(slot));
    };
}

DropWindow& DropWindow::Instance() {
    std::unique_ptr<DropWindow>& slot = instanceSlot();
    if (!slot || slot->IsClosed()) {
        if (slot)
            rt::Window::DisposeLater(std::move(slot));
        slot = std::make_unique<DropWindow>();
        slot->EnsureOpen();
    }
    return *slot;
}

DropWindow* DropWindow::IfOpen() {
    std::unique_ptr<DropWindow>& slot = instanceSlot();
    return slot && !slot->IsClosed() ? slot.get() : nullptr;
}
