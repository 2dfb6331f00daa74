/*
 * Makes a control out of a sunken QFrame, which is created without a parent and passed straight to
 * the Control constructor.
 */
#include "runtime/ui/ImageWell.h"

#include <QtWidgets/QFrame>

namespace rt {

namespace {

QFrame* well() {
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLineWidth(1);
    return frame;
}

} // namespace

ImageWell::ImageWell(Container& parent, int left, int top, int width, int height)
    : Control(parent, well(), left, top, width, height) {}

} // namespace rt
