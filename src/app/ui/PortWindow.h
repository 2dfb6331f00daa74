#pragma once
#include "runtime/ui/Window.h"

namespace app {

// A window of the program that the application core reaches through a port
// (app::WindowPort or one of its kinds): derive from PortWindow<Port> instead
// of rt::Window, and the port's window operations are rt::Window's own. The
// port's further operations carry the window's own names (MP_ListRead,
// MP_OneTouch...), so the window's methods answer them.
template <typename Port> class PortWindow : public rt::Window, public Port {
public:
    using rt::Window::Window;

    void Show() override { rt::Window::Show(); }
    void Hide() override { rt::Window::Hide(); }
    bool Close() override { return rt::Window::Close(false); }
    bool Close(bool appQuitting) { return rt::Window::Close(appQuitting); }
    bool IsClosed() const override { return rt::Window::IsClosed(); }
    void SetVisible(bool visible) override { rt::Window::SetVisible(visible); }
    void SetLeft(int left) override { rt::Window::SetLeft(left); }
    void SetTop(int top) override { rt::Window::SetTop(top); }
    void SetWidth(int width) override { rt::Window::SetWidth(width); }
    void SetHeight(int height) override { rt::Window::SetHeight(height); }
    void SetBounds(int left, int top, int width, int height) override {
        rt::Window::SetBounds(left, top, width, height);
    }
};

} // namespace app
