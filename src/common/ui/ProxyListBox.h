#pragma once
#include "common/RandomProxy.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Window.h"

// A proxy list that cannot be read, said in a message box over `window`:
// for a request the user has just asked for (see myglobal::ProxyListFailure).
inline myglobal::ProxyListFailure ProxyListBox(rt::Window& window) {
    return [&window](const std::string& message) {
        rt::Dialogs::MsgBox(message, window.content());
    };
}
