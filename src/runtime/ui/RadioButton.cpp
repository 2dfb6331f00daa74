/*
 * Wraps a QRadioButton and passes its toggled signal on as Action only when the button goes on, so
 * a button that loses its mark to a neighbour stays silent.
 */
#include "runtime/ui/RadioButton.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QRadioButton>

namespace rt {

RadioButton::RadioButton(Container& parent, int left, int top, int width, int height,
                         const std::string& caption)
    : Control(parent, new QRadioButton, left, top, width, height) {
    radio()->setText(toCaption(caption));
    QObject::connect(radio(), &QRadioButton::toggled, eventContext(), [this](bool on) {
        if (on)
            Action();
    });
}

QRadioButton* RadioButton::radio() const {
    return static_cast<QRadioButton*>(widget());
}

std::string RadioButton::Caption() const {
    return fromCaption(radio()->text());
}

void RadioButton::SetCaption(const std::string& caption) {
    radio()->setText(toCaption(caption));
}

bool RadioButton::Value() const {
    return radio()->isChecked();
}

void RadioButton::SetValue(bool value) {
    if (value || !radio()->isChecked()) {
        radio()->setChecked(value);
        return;
    }
    // Qt keeps the last checked button of an exclusive group checked.
    radio()->setAutoExclusive(false);
    // Goes through only while exclusivity is lifted; the toggled(false) it causes raises no
    // Action.
    radio()->setChecked(false);
    // Without this the button would no longer go off when another one in the container is switched
    // on.
    radio()->setAutoExclusive(true);
}

} // namespace rt
