#pragma once
#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QToolButton>

#include <string>
#include <vector>

class QToolButton;
class QMenu;

namespace rt {

class Toolbar;

// An item of a window toolbar. Style keeps the class library's numbers: 0 a
// push button, 1 a separator, 2 a toggle button, 3 a button with a drop-down
// menu (its rows are texts; the toolbar's DropDownMenuAction tells which was
// chosen). Properties may change after the item was appended.
class ToolButton {
public:
    enum { StylePushButton = 0, StyleSeparator = 1, StyleToggle = 2, StyleDropDown = 3 };

    explicit ToolButton(const std::string& name, int style = StylePushButton);
    ~ToolButton();
    ToolButton(const ToolButton&) = delete;
    ToolButton& operator=(const ToolButton&) = delete;

    const std::string& Name() const { return name_; }
    int Style() const { return style_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& HelpTag() const { return helpTag_; }
    void SetHelpTag(const std::string& text);
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Pushed in, for a toggle button.
    bool Value() const;
    void SetValue(bool pushed);
    void AddDropDownRow(const std::string& text);
    const std::vector<std::string>& DropDownRows() const { return rows_; }

    // The Qt button showing the item once appended to a toolbar.
    QToolButton* qtButton() const { return button_; }

private:
    friend class Toolbar;
    void apply();

    std::string name_;
    int style_;
    std::string caption_;
    std::string helpTag_;
    QIcon icon_;
    bool enabled_ = true;
    bool value_ = false;
    std::vector<std::string> rows_;
    QPointer<QToolButton> button_;
    QPointer<QMenu> menu_;
};

} // namespace rt
