/*
 * Builds a raised QFrame with a line width of 1 that fills its own background, and hands it to
 * Control as the widget.
 */
#include "runtime/ui/Placard.h"

#include <QtWidgets/QFrame>

namespace rt {

namespace {

QFrame* panel() {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setLineWidth(1);
    frame->setAutoFillBackground(true);
    return frame;
}

} // namespace

Placard::Placard(Container& parent, int left, int top, int width, int height)
    : Control(parent, panel(), left, top, width, height) {}

} // namespace rt
