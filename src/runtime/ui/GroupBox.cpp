#include "runtime/ui/GroupBox.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QGroupBox>

namespace rt {

GroupBox::GroupBox(Container& parent, int left, int top, int width, int height,
                   const std::string& caption)
    : Control(parent, new QGroupBox, left, top, width, height) {
    box()->setTitle(toCaption(caption));
}

QGroupBox* GroupBox::box() const {
    return static_cast<QGroupBox*>(widget());
}

std::string GroupBox::Caption() const {
    return fromCaption(box()->title());
}

void GroupBox::SetCaption(const std::string& caption) {
    box()->setTitle(toCaption(caption));
}

} // namespace rt
