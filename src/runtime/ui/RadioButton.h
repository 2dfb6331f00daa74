#pragma once
#include "runtime/ui/Control.h"

class QRadioButton;

namespace rt {

// A radio button. The radio buttons of one container (window, page, group
// box) exclude each other. Action is raised when the button is switched on,
// by a click or by SetValue(true) inside the setting call.
class RadioButton : public Control {
public:
    RadioButton(Container& parent, int left, int top, int width, int height,
                const std::string& caption = "");

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Value() const;
    // Switching one button off leaves its group with none on.
    void SetValue(bool value);

    Event<void()> Action;

private:
    QRadioButton* radio() const;
};

} // namespace rt
