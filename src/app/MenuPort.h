#pragma once
#include <string>

namespace app {

// The application's menu bar as the core sees it: items by name (ASCII case
// ignored, as the class library bound them). The window layer's AppMenuBar
// implements it over rt::MenuBar; an unknown name does nothing.
class MenuPort {
public:
    virtual ~MenuPort() = default;
    virtual std::string Text(const std::string& name) const = 0;
    virtual void SetText(const std::string& name, const std::string& text) = 0;
    virtual void SetEnabled(const std::string& name, bool enabled) = 0;
};

} // namespace app
