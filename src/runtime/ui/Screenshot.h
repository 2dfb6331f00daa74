#pragma once
#include <string>

namespace rt {

class Window;

// Saves the window as <BM_SCREENSHOT_DIR>/<name>.png when that environment
// variable is set (the folder is made if needed), so that every window can be
// looked at from a test run. False when the variable is unset or saving
// failed.
bool SaveScreenshot(const Window& window, const std::string& name);

} // namespace rt
