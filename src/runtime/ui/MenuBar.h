#pragma once
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/MenuTarget.h"
#include "runtime/ui/TextEditCommands.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenuBar;
class QObject;
class QWidget;

namespace rt {

// The application's one menu model: menus of items keyed by item name. Every
// document window shows it in a QMenuBar of its own (CreateQMenuBar); a change
// to an item shows in all of them at once.
//
// Commands travel along a chain of MenuTargets: the text control with the
// keyboard focus (TextEditCommands: its undo, cut, copy, paste, clear and
// select-all), the front targets (the window layer supplies them, focused
// control first, then the front window), then the application; the first
// HandleMenu that returns true ends the trip.
//
// Enabling works as in the class library: before a menu opens and before a
// shortcut is dispatched, every command item is disabled (auto-enabled ones
// enabled), then EnableMenuItems runs on the chain in the same order, the
// application's last (so it can still disable what a window enabled); a
// focused text control then has the last word on its six edit items, which
// its state alone decides. Menus and the titles of submenus are never
// disabled by this pass.
//
// Shortcuts are the model's own business: the menus show them, but no QAction
// carries one, so Qt never fires a command behind the enabling pass. An
// application event filter claims the keys of the model's shortcuts
// (ShortcutOverride) and, on the key press, runs the enabling pass and
// dispatches the item when it came out enabled, which takes the key; a
// disabled item's key goes on to the focused widget, as a key naming no item
// does. While a modal dialog or a pop-up menu has the keyboard, the keys are
// left to it.
class MenuBar {
public:
    MenuBar();
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // The menu bar created last among those that still exist (what a new
    // window shows); nullptr when there is none.
    static MenuBar* Current();

    // Top-level menus, numbered from 0.
    int Count() const;
    MenuItem* Menu(int index) const;
    MenuItem* Append(std::unique_ptr<MenuItem> menu);
    MenuItem* Insert(int index, std::unique_ptr<MenuItem> menu);
    std::unique_ptr<MenuItem> Remove(int index);
    // The item named `name` (ASCII case ignored) at any depth; nullptr when
    // absent.
    MenuItem* Item(const std::string& name) const;

    // The chain in front of the application, front first: [focused control,
    // front window]. Null entries are skipped. Installed by the window layer.
    void SetFrontTargetProvider(std::function<std::vector<MenuTarget*>()> provider);
    void SetApplicationTarget(MenuTarget* target);
    // The whole chain as it stands now: the focused text control's edit
    // commands first (while one has the focus), the application last.
    std::vector<MenuTarget*> Targets() const;

    // A QMenuBar showing this model, owned by `parent` (for a QMainWindow:
    // window->setMenuBar(bar.CreateQMenuBar(window))).
    QMenuBar* CreateQMenuBar(QWidget* parent);

    // The enabling pass described above.
    void UpdateEnabledItems();
    // Sends the command `name` along the chain; true when a target handled it.
    // Enabled states are not consulted (a toolbar may send commands too).
    bool Dispatch(const std::string& name);
    // Runs the enabling pass and dispatches the item whose shortcut `key` is,
    // if it is enabled; true when it was (the key is taken), false when `key`
    // names no item or a disabled one (the key is the focused widget's).
    bool PressShortcut(QKeyCombination key);

private:
    friend class MenuItem;
    class KeyFilter;

    MenuItem* itemForKey(QKeyCombination key) const;
    std::vector<QWidget*> views() const;
    QObject* context() const;

    std::unique_ptr<MenuItem> root_;
    std::function<std::vector<MenuTarget*>()> frontTargets_;
    MenuTarget* application_ = nullptr;
    std::unique_ptr<KeyFilter> filter_;
    std::unique_ptr<TextEditCommands> editing_;
    std::vector<QPointer<QMenuBar>> bars_;
};

} // namespace rt
