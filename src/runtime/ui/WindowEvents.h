#pragma once
#include "runtime/ui/Window.h"

namespace rt {

class DragItem;

// Wires a window's events to the handlers its class names after them
// (Event_Open, Event_Activate, Event_Moved, Event_MouseDown,
// Event_CancelClose, Event_Close for OnClose, Event_Resized,
// Event_EnableMenuItems, Event_DropObject), each only where the class has one
// it can reach.
template <class W> void WireWindowEvents(W& w) {
    if constexpr (requires { w.Event_Open(); })
        w.Open = [&w] {
            w.Event_Open();
        };
    if constexpr (requires { w.Event_Activate(); })
        w.Activate = [&w] {
            w.Event_Activate();
        };
    if constexpr (requires { w.Event_Moved(); })
        w.Moved = [&w] {
            w.Event_Moved();
        };
    if constexpr (requires { w.Event_MouseDown(0, 0); })
        w.MouseDown = [&w](int x, int y) {
            return w.Event_MouseDown(x, y);
        };
    if constexpr (requires { w.Event_CancelClose(false); })
        w.CancelClose = [&w](bool appQuitting) {
            return w.Event_CancelClose(appQuitting);
        };
    if constexpr (requires { w.Event_Close(); })
        w.OnClose = [&w] {
            w.Event_Close();
        };
    if constexpr (requires { w.Event_Resized(); })
        w.Resized = [&w] {
            w.Event_Resized();
        };
    if constexpr (requires { w.Event_EnableMenuItems(); })
        w.EnableMenuItems = [&w] {
            w.Event_EnableMenuItems();
        };
    if constexpr (requires(DragItem & item) { w.Event_DropObject(item, 0); })
        w.DropObject = [&w](DragItem& item, int action) {
            w.Event_DropObject(item, action);
        };
}

} // namespace rt
