#include "runtime/ui/MenuItem.h"

#include "runtime/Text.h"

#include "runtime/ui/MenuBar.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <functional>

namespace rt {

namespace {

// "Cmd+Shift+C" → Ctrl+Shift+C. The old platform's Command key is Ctrl here and
// its Option key is Alt; Qt's own modifier names are accepted as they are.
QKeyCombination parseShortcut(const std::string& keys) {
    if (keys.empty())
        return QKeyCombination(Qt::Key_unknown);
    const QStringList parts = QString::fromStdString(keys).split(QLatin1Char('+'));
    Qt::KeyboardModifiers mods;
    QString keyName;
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        // A trailing empty part is the "+" key itself ("Cmd++").
        if (p.isEmpty() && i == parts.size() - 1 && i > 0 && parts[i - 1].trimmed().isEmpty()) {
            keyName = QStringLiteral("+");
            continue;
        }
        const QString l = p.toLower();
        if (l == u"cmd" || l == u"command" || l == u"ctrl")
            mods |= Qt::ControlModifier;
        else if (l == u"shift")
            mods |= Qt::ShiftModifier;
        else if (l == u"option" || l == u"alt")
            mods |= Qt::AltModifier;
        else if (l == u"meta")
            mods |= Qt::MetaModifier;
        else if (!p.isEmpty())
            keyName = p;
    }
    const QKeySequence seq = QKeySequence::fromString(keyName, QKeySequence::PortableText);
    if (keyName.isEmpty() || seq.count() != 1)
        return QKeyCombination(Qt::Key_unknown);
    return QKeyCombination(mods, seq[0].key());
}

// '&' marks a mnemonic in a QAction's text; the model's texts are literal.
QString displayText(const std::string& text, QKeyCombination shortcut) {
    QString t = QString::fromStdString(text);
    t.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Text after a tab is what QMenu shows in its shortcut column; the action
    // itself carries no shortcut (the menu bar dispatches keys itself).
    if (shortcut.key() != Qt::Key_unknown)
        t += QLatin1Char('\t') + QKeySequence(shortcut).toString(QKeySequence::NativeText);
    return t;
}

} // namespace

MenuItem::MenuItem(std::string name, std::string text, const std::string& shortcut)
    : name_(std::move(name)), text_(std::move(text)), shortcut_(parseShortcut(shortcut)),
      self_(std::make_shared<MenuItem*>(this)) {}

MenuItem::~MenuItem() {
    *self_ = nullptr;
    for (auto& a : views_) {
        if (a && a->menu())
            a->menu()->deleteLater();
        else if (a)
            a->deleteLater();
    }
}

std::unique_ptr<MenuItem> MenuItem::Separator(std::string name) {
    return std::make_unique<MenuItem>(std::move(name), "-");
}

void MenuItem::SetText(const std::string& text) {
    if (text == text_)
        return;
    const bool wasSeparator = IsSeparator();
    text_ = text;
    if (wasSeparator != IsSeparator() && parent_)
        parent_->rebuildViews();
    else
        updateViews();
}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    updateViews();
}

void MenuItem::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    updateViews();
}

std::string MenuItem::Shortcut() const {
    if (shortcut_.key() == Qt::Key_unknown)
        return {};
    return QKeySequence(shortcut_).toString(QKeySequence::PortableText).toStdString();
}

void MenuItem::SetShortcut(const std::string& keys) {
    SetShortcutKey(parseShortcut(keys));
}

void MenuItem::SetShortcutKey(QKeyCombination key) {
    shortcut_ = key;
    updateViews();
}

MenuItem* MenuItem::Child(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

MenuItem* MenuItem::Append(std::unique_ptr<MenuItem> item) {
    return Insert(Count(), std::move(item));
}

MenuItem* MenuItem::Insert(int index, std::unique_ptr<MenuItem> item) {
    if (!item)
        return nullptr;
    if (item->parent_)
        item->parent_->Remove(item.get()).release();
    index = std::clamp(index, 0, Count());
    const bool hadChildren = !children_.empty();
    item->parent_ = this;
    MenuItem* raw = item.get();
    children_.insert(children_.begin() + index, std::move(item));
    structureChanged(hadChildren);
    return raw;
}

std::unique_ptr<MenuItem> MenuItem::Remove(int index) {
    if (index < 0 || index >= Count())
        return nullptr;
    std::unique_ptr<MenuItem> item = std::move(children_[static_cast<std::size_t>(index)]);
    children_.erase(children_.begin() + index);
    item->parent_ = nullptr;
    item->dropViews();
    structureChanged(true);
    return item;
}

std::unique_ptr<MenuItem> MenuItem::Remove(MenuItem* child) {
    return Remove(IndexOf(child));
}

int MenuItem::IndexOf(const MenuItem* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child)
            return static_cast<int>(i);
    return -1;
}

MenuItem* MenuItem::Find(const std::string& name) {
    if (!name_.empty() && rt::EqualsCI(name_, name))
        return this;
    for (auto& c : children_)
        if (MenuItem* found = c->Find(name))
            return found;
    return nullptr;
}

MenuItem* MenuItem::FindText(const std::string& text) {
    if (text_ == text)
        return this;
    for (auto& c : children_)
        if (MenuItem* found = c->FindText(text))
            return found;
    return nullptr;
}

MenuItem* MenuItem::ItemOf(MenuItem& root, const QAction* action) {
    if (!action)
        return nullptr;
    auto* wanted = static_cast<MenuItem*>(action->data().value<void*>());
    // The pointer is compared with the tree's items before anyone uses it: the
    // item may have been removed while its action was on screen.
    std::function<MenuItem*(MenuItem*)> find = [&](MenuItem* item) -> MenuItem* {
        if (item == wanted)
            return item;
        for (auto& c : item->children_)
            if (MenuItem* found = find(c.get()))
                return found;
        return nullptr;
    };
    return find(&root);
}

MenuBar* MenuItem::bar() const {
    const MenuItem* top = this;
    while (top->parent_)
        top = top->parent_;
    return top->rootOf_;
}

QAction* MenuItem::BuildInto(QWidget* container) {
    MenuBar* owner = bar();
    QAction* action = nullptr;
    if (IsSeparator()) {
        action = new QAction(container);
        action->setSeparator(true);
    } else if (!children_.empty()) {
        auto* menu = new QMenu(container);
        action = menu->menuAction();
        if (owner)
            QObject::connect(menu, &QMenu::aboutToShow, owner->context(),
                             [owner] { owner->UpdateEnabledItems(); });
        for (auto& c : children_)
            c->BuildInto(menu);
    } else {
        action = new QAction(container);
        if (owner) {
            std::weak_ptr<MenuItem*> self = self_;
            QObject::connect(action, &QAction::triggered, owner->context(), [self] {
                if (auto s = self.lock(); s && *s)
                    (*s)->chosen();
            });
        }
    }
    action->setMenuRole(QAction::NoRole);
    action->setObjectName(QString::fromStdString(name_));
    // Lets a pop-up find the item behind the action it returns.
    action->setData(QVariant::fromValue(static_cast<void*>(this)));
    applyTo(action);
    container->addAction(action);
    views_.erase(std::remove(views_.begin(), views_.end(), nullptr), views_.end());
    views_.emplace_back(action);
    return action;
}

void MenuItem::applyTo(QAction* action) const {
    if (action->isSeparator())
        return;
    action->setText(displayText(text_, children_.empty() ? shortcut_ : QKeyCombination()));
    action->setEnabled(enabled_);
    if (!children_.empty())
        return;
    action->setCheckable(checked_);
    action->setChecked(checked_);
}

void MenuItem::updateViews() {
    for (auto& a : views_)
        if (a)
            applyTo(a);
}

void MenuItem::dropViews() {
    views_.clear();
    for (auto& c : children_)
        c->dropViews();
}

void MenuItem::structureChanged(bool hadChildren) {
    // An item that gains its first child or loses its last turns from a
    // command into a menu or back: its container must build it anew.
    if (hadChildren != !children_.empty() && parent_)
        parent_->rebuildViews();
    else
        rebuildViews();
}

void MenuItem::rebuildViews() {
    std::vector<QWidget*> containers;
    if (rootOf_) {
        containers = rootOf_->views();
    } else {
        for (auto& a : views_)
            if (a && a->menu())
                containers.push_back(a->menu());
    }
    for (auto& c : children_)
        c->dropViews();
    for (QWidget* container : containers) {
        // Removed at once so the view is right now; deleted later because a
        // rebuild may run inside the triggered signal of one of these actions.
        for (QAction* a : container->actions()) {
            container->removeAction(a);
            if (QMenu* m = a->menu(); m && m->parent() == container)
                m->deleteLater();
            else if (a->parent() == container)
                a->deleteLater();
        }
        for (auto& c : children_)
            c->BuildInto(container);
    }
}

void MenuItem::chosen() {
    // A checkable QAction flips its own mark when triggered; the model decides.
    updateViews();
    if (MenuBar* owner = bar())
        owner->Dispatch(name_);
}

} // namespace rt
