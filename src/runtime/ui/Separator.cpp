/*
 * Shows a sunken line whose direction comes from its size, chosen at construction and again on
 * each resize; a square counts as horizontal.
 */
#include "runtime/ui/Separator.h"

#include <QtWidgets/QFrame>

namespace rt {

namespace {

class Line : public QFrame {
public:
    Line() { setFrameShadow(QFrame::Sunken); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        setFrameShape(width() >= height() ? QFrame::HLine : QFrame::VLine);
        QFrame::resizeEvent(e);
    }
};

} // namespace

Separator::Separator(Container& parent, int left, int top, int width, int height)
    : Control(parent, new Line, left, top, width, height) {
    // Takes the shape from the requested size, without waiting for a resize event.
    static_cast<QFrame*>(widget())->setFrameShape(width >= height ? QFrame::HLine : QFrame::VLine);
}

} // namespace rt
