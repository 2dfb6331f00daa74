#include "runtime/ui/PushButton.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QPushButton>

namespace rt {

PushButton::PushButton(Container& parent, int left, int top, int width, int height,
                       const std::string& caption)
    : Control(parent, new QPushButton, left, top, width, height) {
    button()->setText(toCaption(caption));
    button()->setAutoDefault(false);
    QObject::connect(button(), &QPushButton::clicked, eventContext(), [this] { Action(); });
}

QPushButton* PushButton::button() const {
    return static_cast<QPushButton*>(widget());
}

std::string PushButton::Caption() const {
    return fromCaption(button()->text());
}

void PushButton::SetCaption(const std::string& caption) {
    button()->setText(toCaption(caption));
}

void PushButton::SetDefault(bool on) {
    default_ = on;
    // Outside a QDialog Qt only draws the default look; the window routes
    // Return to the button itself (handleWindowKey).
    button()->setDefault(on);
}

void PushButton::Push() {
    if (widget() && widget()->isEnabled())
        button()->click();
}

bool PushButton::handleWindowKey(int qtKey) {
    const bool accept = default_ && (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter);
    const bool escape = cancel_ && qtKey == Qt::Key_Escape;
    if (!accept && !escape)
        return false;
    Push();
    return true;
}

} // namespace rt
