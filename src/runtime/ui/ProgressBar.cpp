#include "runtime/ui/ProgressBar.h"

#include <QtWidgets/QProgressBar>

#include <algorithm>

namespace rt {

ProgressBar::ProgressBar(Container& parent, int left, int top, int width, int height)
    : Control(parent, new QProgressBar, left, top, width, height) {
    bar()->setTextVisible(false);
    apply();
}

QProgressBar* ProgressBar::bar() const {
    return static_cast<QProgressBar*>(widget());
}

void ProgressBar::SetMaximum(int maximum) {
    maximum_ = std::max(0, maximum);
    apply();
}

void ProgressBar::SetValue(int value) {
    value_ = value;
    apply();
}

void ProgressBar::apply() {
    bar()->setRange(0, maximum_);
    bar()->setValue(maximum_ > 0 ? std::clamp(value_, 0, maximum_) : 0);
}

} // namespace rt
