#pragma once
#include "app/MenuPort.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuTarget.h"

#include <string>

class App;

namespace app {

// The application's menu bar: rt::MenuBar built from AppMenuTable, made
// before any window so that every document window shows it. Attach makes the
// application the last target of its commands, behind the focused control
// and the front window.
class AppMenuBar : public MenuPort {
public:
    AppMenuBar();
    ~AppMenuBar() override;

    rt::MenuBar& Bar() { return bar_; }
    void Attach(App& app);

    std::string Text(const std::string& name) const override;
    void SetText(const std::string& name, const std::string& text) override;
    void SetEnabled(const std::string& name, bool enabled) override;

private:
    // The application as the menu bar's last target.
    class Target : public rt::MenuTarget {
    public:
        App* app = nullptr;
        void EnableMenuItems() override;
        bool HandleMenu(const std::string& name) override;
    };

    rt::MenuBar bar_;
    Target target_;
};

} // namespace app
