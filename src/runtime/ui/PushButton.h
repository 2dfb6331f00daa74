#pragma once
#include "runtime/ui/Control.h"

class QPushButton;

namespace rt {

// A push button. Action is raised when it is clicked or pushed in code. The
// Default button answers Return and Enter, the Cancel button Escape, when the
// key reaches the window unhandled (a one-line text field passes them on).
class PushButton : public Control {
public:
    PushButton(Container& parent, int left, int top, int width, int height,
               const std::string& caption = "");

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Default() const { return default_; }
    void SetDefault(bool on);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    // Clicks the button as the user would: raises Action when it is enabled.
    void Push();

    Event<void()> Action;

protected:
    bool handleWindowKey(int qtKey) override;

private:
    QPushButton* button() const;
    bool default_ = false;
    bool cancel_ = false;
};

} // namespace rt
