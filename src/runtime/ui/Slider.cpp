/*
 * Wraps a QSlider that starts with the range 0 to 100 and takes its orientation from the size
 * given at construction, a square being horizontal. Range and value live in the Qt widget alone.
 * Its change signal is passed on without the number, so a handler reads Value().
 */
#include "runtime/ui/Slider.h"

#include <QtWidgets/QSlider>

namespace rt {

Slider::Slider(Container& parent, int left, int top, int width, int height)
    : Control(parent, new QSlider(width >= height ? Qt::Horizontal : Qt::Vertical), left, top,
              width, height) {
    slider()->setRange(0, 100);
    QObject::connect(slider(), &QSlider::valueChanged, eventContext(),
                     [this](int) { ValueChanged(); });
}

QSlider* Slider::slider() const {
    return static_cast<QSlider*>(widget());
}

int Slider::Minimum() const {
    return slider()->minimum();
}
void Slider::SetMinimum(int minimum) {
    // Qt raises the maximum along with a minimum set above it.
    slider()->setMinimum(minimum);
}
int Slider::Maximum() const {
    return slider()->maximum();
}
void Slider::SetMaximum(int maximum) {
    slider()->setMaximum(maximum);
}
int Slider::Value() const {
    return slider()->value();
}
void Slider::SetValue(int value) {
    slider()->setValue(value);
}

} // namespace rt
