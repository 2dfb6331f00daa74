#include "common/MessageBox.h"

#include "common/LogModule.h"

#include <utility>

namespace myglobal {

namespace {

MessageBoxShow& box() {
    static MessageBoxShow show;
    return show;
}

SettingsLockedHandler& lockedHandler() {
    static SettingsLockedHandler handler;
    return handler;
}

} // namespace

MessageBoxShow SetMessageBox(MessageBoxShow show) {
    return std::exchange(box(), std::move(show));
}

void MG_MsgBox(const std::string& text) {
    if (box())
        box()(text);
    else
        LogModule::MG_ErrorLogPrint(text);
}

SettingsLockedHandler SetSettingsLockedHandler(SettingsLockedHandler handler) {
    return std::exchange(lockedHandler(), std::move(handler));
}

void MG_SettingsLocked() {
    if (lockedHandler())
        lockedHandler()();
}

} // namespace myglobal
