#pragma once
#include <QtCore/QPoint>

#include <optional>

namespace rt {

// Where the mouse pointer stands on the screen, as the window system has it
// at this moment (not as the event being handled saw it); nothing on the
// platforms that have no pointer of their own (offscreen, minimal), where
// tests give events without one.
std::optional<QPoint> PointerOnScreen();

} // namespace rt
