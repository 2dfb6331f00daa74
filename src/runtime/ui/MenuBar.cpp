#include "runtime/ui/MenuBar.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <algorithm>

namespace rt {

namespace {

std::vector<MenuBar*>& instances() {
    static std::vector<MenuBar*> list;
    return list;
}

void forEachCommand(MenuItem* item, const std::function<void(MenuItem*)>& fn) {
    for (int i = 0; i < item->Count(); ++i) {
        MenuItem* c = item->Child(i);
        if (c->Count() > 0)
            forEachCommand(c, fn);
        else if (!c->IsSeparator())
            fn(c);
    }
}

} // namespace

// Sees every key event of the application before its receiver does. Qt asks
// the focus object with ShortcutOverride whether it wants a key before trying
// its shortcut map; claiming the model's keys there makes Qt deliver them as a
// plain key press, which is dispatched here after the enabling pass. Also the
// context of every connection the model makes, so none outlives the bar.
class MenuBar::KeyFilter : public QObject {
public:
    explicit KeyFilter(MenuBar* bar) : bar_(bar) { qApp->installEventFilter(this); }
    ~KeyFilter() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
            return false;
        if (!receiver->isWidgetType() && !receiver->isWindowType())
            return false;
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier,
                                          Qt::Key(key->key()));
        if (type == QEvent::ShortcutOverride) {
            if (!bar_->itemForKey(combination))
                return false;
            event->accept();
            return true;
        }
        // Once, where the key is delivered: a key passed on to the focused
        // widget comes by again for each parent it goes up to.
        if (receiver != QGuiApplication::focusObject())
            return false;
        return bar_->PressShortcut(combination);
    }

private:
    MenuBar* bar_;
};

MenuBar::MenuBar()
    : root_(std::make_unique<MenuItem>()), filter_(std::make_unique<KeyFilter>(this)),
      editing_(std::make_unique<TextEditCommands>(*this)) {
    root_->rootOf_ = this;
    instances().push_back(this);
}

MenuBar::~MenuBar() {
    auto& list = instances();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    root_.reset();
}

MenuBar* MenuBar::Current() {
    auto& list = instances();
    return list.empty() ? nullptr : list.back();
}

int MenuBar::Count() const {
    return root_->Count();
}
MenuItem* MenuBar::Menu(int index) const {
    return root_->Child(index);
}

MenuItem* MenuBar::Append(std::unique_ptr<MenuItem> menu) {
    return root_->Append(std::move(menu));
}

MenuItem* MenuBar::Insert(int index, std::unique_ptr<MenuItem> menu) {
    return root_->Insert(index, std::move(menu));
}

std::unique_ptr<MenuItem> MenuBar::Remove(int index) {
    return root_->Remove(index);
}

MenuItem* MenuBar::Item(const std::string& name) const {
    if (name.empty())
        return nullptr;
    for (int i = 0; i < root_->Count(); ++i)
        if (MenuItem* found = root_->Child(i)->Find(name))
            return found;
    return nullptr;
}

void MenuBar::SetFrontTargetProvider(std::function<std::vector<MenuTarget*>()> provider) {
    frontTargets_ = std::move(provider);
}

void MenuBar::SetApplicationTarget(MenuTarget* target) {
    application_ = target;
}

std::vector<MenuTarget*> MenuBar::Targets() const {
    std::vector<MenuTarget*> chain;
    if (editing_->Editor())
        chain.push_back(editing_.get());
    if (frontTargets_)
        for (MenuTarget* t : frontTargets_())
            if (t && std::find(chain.begin(), chain.end(), t) == chain.end())
                chain.push_back(t);
    if (application_ && std::find(chain.begin(), chain.end(), application_) == chain.end())
        chain.push_back(application_);
    return chain;
}

QMenuBar* MenuBar::CreateQMenuBar(QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bars_.erase(std::remove(bars_.begin(), bars_.end(), nullptr), bars_.end());
    bars_.emplace_back(bar);
    for (int i = 0; i < root_->Count(); ++i)
        root_->Child(i)->BuildInto(bar);
    return bar;
}

void MenuBar::UpdateEnabledItems() {
    forEachCommand(root_.get(), [](MenuItem* item) { item->SetEnabled(item->AutoEnable()); });
    for (MenuTarget* t : Targets())
        if (t != editing_.get())
            t->EnableMenuItems();
    // After every other target: a window that enables its paste whenever it
    // is in front must not offer it for a read-only field.
    editing_->EnableMenuItems();
}

bool MenuBar::Dispatch(const std::string& name) {
    for (MenuTarget* t : Targets())
        if (t->HandleMenu(name))
            return true;
    return false;
}

bool MenuBar::PressShortcut(QKeyCombination key) {
    if (!itemForKey(key))
        return false;
    // A key acts on what has the keyboard.
    struct FromKey {
        TextEditCommands& editing;
        explicit FromKey(TextEditCommands& e) : editing(e) { editing.SetFromKey(true); }
        ~FromKey() { editing.SetFromKey(false); }
    } fromKey(*editing_);
    UpdateEnabledItems();
    // Looked up again: an EnableMenuItems handler may have changed the model.
    MenuItem* item = itemForKey(key);
    if (!item || !item->Enabled())
        return false;
    // Taken also when no target answered that it handled the command: the
    // windows' handlers answer false after they did their work.
    Dispatch(item->Name());
    return true;
}

MenuItem* MenuBar::itemForKey(QKeyCombination key) const {
    if (key.key() == Qt::Key_unknown || key.key() == 0)
        return nullptr;
    MenuItem* match = nullptr;
    forEachCommand(root_.get(), [&](MenuItem* item) {
        if (!match && item->ShortcutKey() == key)
            match = item;
    });
    return match;
}

std::vector<QWidget*> MenuBar::views() const {
    std::vector<QWidget*> list;
    for (const auto& b : bars_)
        if (b)
            list.push_back(b);
    return list;
}

QObject* MenuBar::context() const {
    return filter_.get();
}

} // namespace rt
