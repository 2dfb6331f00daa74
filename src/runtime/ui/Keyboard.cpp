/*
 * Answers whether a modifier key is down: from the innermost Hold while one exists, else from Qt's
 * query of the present state. Holds form a stack through previous_, so they must go in the reverse
 * order of their making.
 */
#include "runtime/ui/Keyboard.h"

#include <QtGui/QGuiApplication>

namespace rt {

namespace {
Keyboard::Hold* currentHold = nullptr;
unsigned heldKeys = 0;
} // namespace

Keyboard::Hold::Hold(unsigned keys) : keys_(keys), previous_(currentHold) {
    currentHold = this;
    heldKeys = keys_;
}

Keyboard::Hold::~Hold() {
    // With no outer hold left this is null, and held() asks the real keyboard again.
    currentHold = previous_;
    heldKeys = previous_ ? previous_->keys_ : 0;
}

bool Keyboard::held(Key key) {
    if (currentHold)
        return (heldKeys & key) != 0;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    case Shift:
        return mods.testFlag(Qt::ShiftModifier);
    case Command:
        return mods.testFlag(Qt::ControlModifier);
    case Option:
        return mods.testFlag(Qt::AltModifier);
    case Control:
        return mods.testFlag(Qt::MetaModifier);
    }
    return false;
}

bool Keyboard::AsyncShiftKey() {
    return held(Shift);
}
bool Keyboard::AsyncCommandKey() {
    return held(Command);
}
bool Keyboard::AsyncOptionKey() {
    return held(Option);
}
bool Keyboard::AsyncControlKey() {
    return held(Control);
}

} // namespace rt
