#pragma once
#include <memory>

namespace app {

// What the application core does with a window that it opens or reaches by
// its accessor. Windows of the program implement it (app::PortWindow in the
// window layer forwards these to rt::Window); tests implement it in a few
// lines. The core never includes a widget header, so this is all it knows of
// a window.
//
// A window stays where it is after it has closed until its owner releases
// it; Life() lets a holder that is never told of the release (App's start-up
// window references) tell a released window from a live one.
class WindowPort {
public:
    WindowPort() = default;
    virtual ~WindowPort() = default;
    WindowPort(const WindowPort&) = delete;
    WindowPort& operator=(const WindowPort&) = delete;

    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Asks the window to close; true when it closed.
    virtual bool Close() = 0;
    virtual bool IsClosed() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    // Opens the window at saved content bounds, shown already or not: size
    // and place as one, moved onto the screen only where they do not fit; a
    // width or height below 1 keeps the window's own.
    virtual void SetBounds(int left, int top, int width, int height) = 0;

    // Expires when the object is destroyed.
    std::weak_ptr<const bool> Life() const { return alive_; }

private:
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// A reference to a window that yields nullptr once the window has closed or
// has been released, where the old program kept a reference to a closed
// window and asked its controls whether they still existed.
template <typename W> class WindowRef {
public:
    WindowRef() = default;
    explicit WindowRef(W* window) : window_(window), life_(window ? window->Life() : Weak()) {}

    W* get() const {
        if (!window_ || life_.expired() || window_->IsClosed())
            return nullptr;
        return window_;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    using Weak = std::weak_ptr<const bool>;
    W* window_ = nullptr;
    Weak life_;
};

} // namespace app
