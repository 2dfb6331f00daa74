#pragma once
#include "runtime/ui/Control.h"

class QProgressBar;

namespace rt {

// A progress bar from 0 to Maximum; Maximum 0 shows a busy (indeterminate)
// bar. Values outside 0..Maximum are clamped.
class ProgressBar : public Control {
public:
    ProgressBar(Container& parent, int left, int top, int width, int height);

    int Maximum() const { return maximum_; }
    void SetMaximum(int maximum);
    int Value() const { return value_; }
    void SetValue(int value);

private:
    QProgressBar* bar() const;
    void apply();
    int maximum_ = 100;
    int value_ = 0;
};

} // namespace rt
