/*
 * Keeps a toolbar item's properties in its own members and copies them to the Qt button through
 * apply(). Until Toolbar::Append sets button_, setters only record, and Append then applies
 * everything at once.
 */
#include "runtime/ui/ToolButton.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace rt {

ToolButton::ToolButton(const std::string& name, int style) : name_(name), style_(style) {}

ToolButton::~ToolButton() {
    // Null if Qt has already destroyed the button with its toolbar. The menu is the button's child
    // and goes with it.
    delete button_.data();
}

void ToolButton::SetCaption(const std::string& caption) {
    caption_ = caption;
    apply();
}

void ToolButton::SetHelpTag(const std::string& text) {
    helpTag_ = text;
    apply();
}

void ToolButton::SetIcon(const QIcon& icon) {
    icon_ = icon;
    apply();
}

void ToolButton::SetEnabled(bool on) {
    enabled_ = on;
    apply();
}

bool ToolButton::Value() const {
    // A click changes the button's checked state but not value_, so the button answers once it
    // exists.
    return button_ ? button_->isChecked() : value_;
}

void ToolButton::SetValue(bool pushed) {
    value_ = pushed;
    apply();
}

void ToolButton::AddDropDownRow(const std::string& text) {
    rows_.push_back(text);
    // Rows added before appending reach the menu through Append.
    if (menu_)
        menu_->addAction(toCaption(text))->setData(QString::fromStdString(text));
}

void ToolButton::apply() {
    if (!button_)
        return;
    button_->setText(toCaption(caption_));
    button_->setToolTip(QString::fromStdString(helpTag_));
    button_->setIcon(icon_);
    button_->setEnabled(enabled_);
    button_->setCheckable(style_ == StyleToggle);
    if (style_ == StyleToggle)
        button_->setChecked(value_);
    if (icon_.isNull())
        button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (caption_.empty())
        button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        button_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

} // namespace rt
