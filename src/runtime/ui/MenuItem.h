#pragma once
#include <QtCore/QKeyCombination>
#include <QtCore/QPointer>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QWidget;

namespace rt {

class MenuBar;

// An item of the menu model: a command, a separator (its text is "-") or a
// menu holding items of its own. The model is the truth; every menu bar,
// pop-up and drop-down that shows an item follows its Text, Enabled, Checked
// and Shortcut as they change, and shows its children as they are appended,
// inserted and removed.
//
// Items are found by Name, compared without ASCII case as the class library
// bound them ("menu_all" finds "menu_All"). Shortcuts are written as the old
// platform wrote them: "Cmd+Shift+C", where Cmd is Ctrl here and Option is
// Alt; Qt's own names ("Ctrl+Shift+C") work too.
class MenuItem {
public:
    explicit MenuItem(std::string name = {}, std::string text = {},
                      const std::string& shortcut = {});
    ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    static std::unique_ptr<MenuItem> Separator(std::string name = {});

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    bool IsSeparator() const { return text_ == "-"; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // An auto-enabled item of a menu bar is enabled, not disabled, before the
    // EnableMenuItems pass (which may still disable it).
    bool AutoEnable() const { return autoEnable_; }
    void SetAutoEnable(bool on) { autoEnable_ = on; }

    // "" when the item has none.
    std::string Shortcut() const;
    // Unknown key names leave the item without a shortcut.
    void SetShortcut(const std::string& keys);
    // The key and modifiers that choose the item (Qt::Key_unknown when none).
    QKeyCombination ShortcutKey() const { return shortcut_; }
    void SetShortcutKey(QKeyCombination key);

    // Children, numbered from 0.
    int Count() const { return static_cast<int>(children_.size()); }
    MenuItem* Child(int index) const;
    MenuItem* Parent() const { return parent_; }
    MenuItem* Append(std::unique_ptr<MenuItem> item);
    // An index past the end appends; a negative one inserts at the start.
    MenuItem* Insert(int index, std::unique_ptr<MenuItem> item);
    // Takes the child out of this menu and hands it back (nullptr when there
    // is no such child).
    std::unique_ptr<MenuItem> Remove(int index);
    std::unique_ptr<MenuItem> Remove(MenuItem* child);
    int IndexOf(const MenuItem* child) const;
    // This item or a descendant named `name`, depth first; nullptr if none.
    MenuItem* Find(const std::string& name);
    // This item or a descendant whose text is `text` (exact), depth first.
    MenuItem* FindText(const std::string& text);

    // Builds this item (and its children) into `container`, a QMenu or a
    // QMenuBar, and keeps the created action in step with the model. A menu
    // bar's items report choices to the bar; other views report nothing and
    // are read by whoever shows them: ItemOf(action) names the item.
    QAction* BuildInto(QWidget* container);
    // The item of `root`'s tree (root included) that `action` was built for;
    // nullptr when it is none of them (any more).
    static MenuItem* ItemOf(MenuItem& root, const QAction* action);

private:
    friend class MenuBar;

    MenuBar* bar() const;
    void structureChanged(bool hadChildren);
    void rebuildViews();
    void dropViews();
    void applyTo(QAction* action) const;
    void updateViews();
    void chosen();

    std::string name_;
    std::string text_;
    bool enabled_ = true;
    bool checked_ = false;
    bool autoEnable_ = false;
    QKeyCombination shortcut_{Qt::Key_unknown};
    MenuItem* parent_ = nullptr;
    MenuBar* rootOf_ = nullptr; // set on the hidden root item of a MenuBar
    std::vector<std::unique_ptr<MenuItem>> children_;
    std::vector<QPointer<QAction>> views_;
    // Cleared when the item dies, so an action that outlives it (deleted
    // later by Qt) reports nothing.
    std::shared_ptr<MenuItem*> self_;
};

} // namespace rt
