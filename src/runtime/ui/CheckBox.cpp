/*
 * Wraps a QCheckBox whose toggled signal raises Action, so clicks and SetValue share one path.
 */
#include "runtime/ui/CheckBox.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QCheckBox>

namespace rt {

CheckBox::CheckBox(Container& parent, int left, int top, int width, int height,
                   const std::string& caption)
    : Control(parent, new QCheckBox, left, top, width, height) {
    box()->setText(toCaption(caption));
    // The base destructor deletes the context object before the widget, which ends this connection
    // before the check box goes.
    QObject::connect(box(), &QCheckBox::toggled, eventContext(), [this](bool) { Action(); });
}

QCheckBox* CheckBox::box() const {
    return static_cast<QCheckBox*>(widget());
}

std::string CheckBox::Caption() const {
    return fromCaption(box()->text());
}

void CheckBox::SetCaption(const std::string& caption) {
    // "R&D" is stored as "R&&D", which Qt draws with one ampersand.
    box()->setText(toCaption(caption));
}

bool CheckBox::Value() const {
    return box()->isChecked();
}

void CheckBox::SetValue(bool value) {
    box()->setChecked(value);
}

} // namespace rt
