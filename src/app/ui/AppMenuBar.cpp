/*
 * Builds the menu bar from AppMenuTable and gives the rest of the program access to its items by
 * name. Each text or enabled call looks its item up in the bar; a name the bar does not have reads
 * as empty text and is ignored on writing. Target passes menu enabling and commands on to the
 * application.
 */
#include "app/ui/AppMenuBar.h"

#include "app/App.h"
#include "app/AppMenuTable.h"
#include "runtime/ui/Window.h"

namespace app {

AppMenuBar::AppMenuBar() {
    for (const AppMenuTable::Menu& m : AppMenuTable::Menus()) {
        auto menu = std::make_unique<rt::MenuItem>(m.name, m.title);
        for (const AppMenuTable::Item& i : m.items) {
            // A text of exactly "-" makes a separator, which keeps its name but takes no shortcut.
            auto item = i.text == "-" ? rt::MenuItem::Separator(i.name)
                                      : std::make_unique<rt::MenuItem>(i.name, i.text, i.shortcut);
            item->SetAutoEnable(i.autoEnable);
            menu->Append(std::move(item));
        }
        bar_.Append(std::move(menu));
    }
    bar_.SetFrontTargetProvider(rt::FrontMenuTargets);
}

AppMenuBar::~AppMenuBar() = default;

void AppMenuBar::Attach(App& app) {
    // Until this is set, Target enables nothing and reports commands as not handled.
    target_.app = &app;
    bar_.SetApplicationTarget(&target_);
}

std::string AppMenuBar::Text(const std::string& name) const {
    const rt::MenuItem* item = bar_.Item(name);
    return item ? item->Text() : std::string();
}

void AppMenuBar::SetText(const std::string& name, const std::string& text) {
    if (rt::MenuItem* item = bar_.Item(name))
        item->SetText(text);
}

void AppMenuBar::SetEnabled(const std::string& name, bool enabled) {
    if (rt::MenuItem* item = bar_.Item(name))
        item->SetEnabled(enabled);
}

void AppMenuBar::Target::EnableMenuItems() {
    if (app)
        app->Event_EnableMenuItems();
}

bool AppMenuBar::Target::HandleMenu(const std::string& name) {
    return app && app->HandleMenu(name);
}

} // namespace app
