#pragma once
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class CheckBox;
class GroupBox;
class Listbox;
class Placard;
class PopupMenu;
class PushButton;
class StaticText;
class TextField;
template <typename T> class ControlArray;
} // namespace rt

class ScriptOptionPanel;

// The floating script window a download window opens beside itself: the URL
// translation scripts with their options, and the three switches of URL
// translation (use, translate just before the download, debug output).
// Everything changed here takes effect at once: a switch goes to Pref, an
// option value to the option file (merged into what the file holds now, see
// ScriptOptionStore), after which the application rereads the values and
// rebuilds its translation scripts. Closing stores the window's bounds in
// Pref for the next script window.
class ScriptWindow : public rt::Window {
public:
    // What the window reaches outside itself. The application installs its
    // own reloads into Defaults(); a test gives its own folders.
    struct Services {
        std::function<rt::FolderItem()> SettingsFolder;
        std::function<rt::FolderItem()> ScriptFolder;
        // App.MP_ScriptURLTranslationPrefRead, App.MP_ScriptReadURLTranslation.
        std::function<void()> ReloadOptions;
        std::function<void()> ReloadScripts;
    };
    static Services& Defaults();

    explicit ScriptWindow(Services services = Defaults());
    ~ScriptWindow() override;

    static constexpr int kWidth = 298;
    static constexpr int kHeight = 351;

    rt::GroupBox& GroupBox1() const { return *groupBox1_; }
    rt::StaticText& StaticText1() const { return *staticText1_; }
    rt::CheckBox& CheckBox1() const { return *checkBox1_; }
    rt::Listbox& ListBox1() const { return *listBox1_; }
    rt::CheckBox& CheckBox2() const { return *checkBox2_; }
    rt::PushButton& PushButton1() const { return *pushButton1_; }
    rt::Placard& Placard1() const { return *placard1_; }
    rt::CheckBox& CheckBox3() const { return *checkBox3_; }
    rt::PopupMenu& PopupMenuOption(int i) const;
    rt::StaticText& StaticTextOption(int i) const;
    rt::TextField& EditFieldOption(int i) const;
    rt::CheckBox& CheckBoxOption(int i) const;

    // The window's copy of the option values.
    rt::Dictionary p_URLTranslationOption;
    // The values the user changed in this window, by key, as they are now.
    rt::Dictionary p_URLTranslationChanges;
    bool p_OpenCheck = false;

    void MP_ScriptReadURLTranslation();
    void MP_Settei1();

private:
    void Event_Open();
    void showScript(int row);
    void optionChanged();
    void CheckBox2_Action();

    Services services_;
    std::unique_ptr<rt::GroupBox> groupBox1_;
    std::unique_ptr<rt::StaticText> staticText1_;
    std::unique_ptr<rt::CheckBox> checkBox1_;
    std::unique_ptr<rt::Listbox> listBox1_;
    std::unique_ptr<rt::CheckBox> checkBox2_;
    std::unique_ptr<rt::PushButton> pushButton1_;
    std::unique_ptr<rt::Placard> placard1_;
    std::unique_ptr<rt::CheckBox> checkBox3_;
    std::unique_ptr<rt::ControlArray<rt::PopupMenu>> popups_;
    std::unique_ptr<rt::ControlArray<rt::StaticText>> labels_;
    std::unique_ptr<rt::ControlArray<rt::TextField>> fields_;
    std::unique_ptr<rt::ControlArray<rt::CheckBox>> boxes_;
    std::unique_ptr<ScriptOptionPanel> panel_;
};
