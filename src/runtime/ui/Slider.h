#pragma once
#include "runtime/ui/Control.h"

class QSlider;

namespace rt {

// A slider (vertical when the control is higher than wide). ValueChanged is
// raised whenever Value changes: by dragging, and by SetValue (or a range
// that clamps the value) inside the call, once; the same value raises
// nothing.
class Slider : public Control {
public:
    Slider(Container& parent, int left, int top, int width, int height);

    int Minimum() const;
    void SetMinimum(int minimum);
    int Maximum() const;
    void SetMaximum(int maximum);
    int Value() const;
    void SetValue(int value);

    Event<void()> ValueChanged;

private:
    QSlider* slider() const;
};

} // namespace rt
