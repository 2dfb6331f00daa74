#pragma once
#include "runtime/ui/Control.h"

#include <QtGui/QPixmap>

class QPainter;

namespace rt {

// A drawing area: the Backdrop picture (scaled to the control) and whatever
// the Paint handler draws over it. MouseEnter / MouseExit follow the pointer.
class Canvas : public Control {
public:
    Canvas(Container& parent, int left, int top, int width, int height);
    ~Canvas() override;

    const QPixmap& Backdrop() const { return backdrop_; }
    void SetBackdrop(const QPixmap& picture);

    Event<void(QPainter& g)> Paint;
    Event<void()> MouseEnter;
    Event<void()> MouseExit;

private:
    QPixmap backdrop_;
};

} // namespace rt
