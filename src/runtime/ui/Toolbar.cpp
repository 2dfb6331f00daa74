/*
 * Builds a window's toolbar from Qt widgets and turns clicks into events carrying the item's name.
 * Append owns each item, creates and connects its button, then has the window measure its layout
 * again.
 */
#include "runtime/ui/Toolbar.h"

#include "runtime/ui/Captions.h"

#include "runtime/ui/Window.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace rt {

Toolbar::Toolbar(rt::Window& window) : Control(window, new QToolBar) {
    bar()->setMovable(false);
    bar()->setFloatable(false);
    bar()->setContextMenuPolicy(Qt::PreventContextMenu);
    // The items' own margins part them already; the style's extra spacing
    // would push captioned items into the overflow menu at a window's
    // smallest width.
    bar()->layout()->setSpacing(0);
    window.qtWindow()->addToolBar(Qt::TopToolBarArea, bar());
    // The bar takes room from the content, so the window resizes its frame to keep the content's
    // size.
    window.syncChrome();
}

QToolBar* Toolbar::bar() const {
    return static_cast<QToolBar*>(widget());
}

ToolButton& Toolbar::Append(std::unique_ptr<ToolButton> item) {
    // Stays valid after the move and as items_ grows, since the vector holds pointers.
    ToolButton& b = *item;
    items_.push_back(std::move(item));
    // A separator gets no button, so button_ stays null and its setters only record.
    if (b.Style() == ToolButton::StyleSeparator) {
        bar()->addSeparator();
        return b;
    }
    auto* button = new QToolButton(bar());
    button->setFont(bar()->font());
    b.button_ = button;
    const std::string name = b.Name();
    // Named as the program's controls are, for whoever finds widgets by name.
    button->setObjectName(QString::fromStdString(name));
    // The name is captured by value, as the connection outlives this call.
    QObject::connect(button, &QToolButton::clicked, eventContext(), [this, name] { Action(name); });
    if (b.Style() == ToolButton::StyleDropDown) {
        auto* menu = new QMenu(button);
        for (const std::string& row : b.DropDownRows())
            menu->addAction(toCaption(row))->setData(QString::fromStdString(row));
        // The row's text comes from the action's data, not its label, which toCaption() produced.
        QObject::connect(menu, &QMenu::triggered, eventContext(), [this, name](QAction* a) {
            DropDownMenuAction(name, a->data().toString().toStdString());
        });
        b.menu_ = menu;
        button->setMenu(menu);
        // The button's main part still raises Action; only its arrow opens the menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    // Needs button_ set above; it brings over the properties given before appending.
    b.apply();
    bar()->addWidget(button);
    if (rt::Window* w = Window())
        w->syncChrome();
    return b;
}

ToolButton* Toolbar::Item(int i) const {
    // An index out of range, negative included, gives null.
    return i >= 0 && i < Count() ? items_[static_cast<std::size_t>(i)].get() : nullptr;
}

// Where names repeat, the item appended first is found.
ToolButton* Toolbar::FindItem(const std::string& name) const {
    for (const auto& item : items_)
        if (item->Name() == name)
            return item.get();
    return nullptr;
}

} // namespace rt
