#pragma once
#include <functional>
#include <string>

namespace myglobal {

// A message box raised by code below the windows (a settings file that
// cannot be read, a failed list step): the application installs the box it
// shows; without one (tools, the core's tests) the message goes to the error
// log. Installing an empty function takes the box away; the one installed
// before is returned.
using MessageBoxShow = std::function<void(const std::string& text)>;
MessageBoxShow SetMessageBox(MessageBoxShow show);
void MG_MsgBox(const std::string& text);

// What the program does when it finds its settings folder locked once it is
// running (the preferences or the header editor reading the header sets):
// installed by the application when its start-up is over, which reports the
// folder as start-up does and quits. During start-up the application checks
// the folder itself. Returns the handler installed before.
using SettingsLockedHandler = std::function<void()>;
SettingsLockedHandler SetSettingsLockedHandler(SettingsLockedHandler handler);
void MG_SettingsLocked();

} // namespace myglobal
