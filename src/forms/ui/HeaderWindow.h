#pragma once
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/Window.h"
#include "settings/SettingsFolder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class allEditfield;

namespace rt {
class CheckBox;
class PopupMenu;
class PushButton;
class Separator;
class StaticText;
class TextArea;
} // namespace rt

namespace forms::ui {

// The custom header editor ("Custom Header"): the sets of the file
// "CustomHeader" in a popup, the shown set in eight header lines (a switch
// and a text each; the eighth a free text of several lines), and register,
// change-save and delete, each of which rewrites the whole file at once. The
// editor never makes a set active: the preferences window does that.
//
// One window at most (Instance). Messages go through rt::Dialogs. The free
// text is a multi-line area, since it holds several header lines.
class HeaderWindow : public rt::Window {
public:
    struct Services {
        // The settings folder, located anew at each read and save.
        std::function<SettingsFolder::Resolution()> Folder;
        // "閉じる": the preferences window lists the sets again, if it is open.
        std::function<void()> PrefsRefresh;
        // After every save: the open preferences window rereads the sets and
        // keeps the set it shows chosen, its row number mapped old to new.
        std::function<void(const std::function<int(int)>& renumber)> SetsChanged;
    };
    static Services& Defaults();

    // The open editor brought to the front, or a new one, read and shown.
    static HeaderWindow& Instance();
    static HeaderWindow* Existing();
    // The open editor closed and released (tests, quit).
    static void Release();

    ~HeaderWindow() override;

    static constexpr int kWidth = 500;
    static constexpr int kHeight = 450;

    allEditfield& EditField3() const { return *editField3_; }
    rt::PushButton& PushButton1() const { return *pushButton1_; }
    rt::PushButton& PushButton2() const { return *pushButton2_; }
    rt::PushButton& PushButton3() const { return *pushButton3_; }
    rt::PushButton& PushButton4() const { return *pushButton4_; }
    rt::PushButton& PushButton5() const { return *pushButton5_; }
    allEditfield& EditField2(int i) const { return (*editField2_)(i); }
    rt::Separator& Separator1() const { return *separator1_; }
    rt::CheckBox& CheckBox1(int i) const { return (*checkBox1_)(i); }
    rt::TextArea& EditField1() const { return *editField1_; }
    rt::CheckBox& CheckBox2() const { return *checkBox2_; }
    rt::PopupMenu& PopupMenu1() const { return *popupMenu1_; }
    rt::StaticText& StaticText1() const { return *staticText1_; }
    rt::StaticText& StaticText2() const { return *staticText2_; }

    // The sets in file order; record i is row i of PopupMenu1.
    std::vector<std::string> p_CustomHeader;
    // Unsaved edits of the shown set (mirrors PushButton2's enabled state).
    bool p_TextChangeCheck = false;

    void MP_CustomHeaderSetup();
    void MP_ListSelect(int i);
    void MP_TextChange(bool edited);
    void MP_ListUpdate(int row);
    std::string MP_RefererStr() const;
    bool MP_CustomHeaderSave();

private:
    explicit HeaderWindow(Services services);

    void Event_Open();
    void PopupMenu1_Change();
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();
    void PushButton4_Action();
    void PushButton5_Action();
    std::string record() const;
    void say(const std::string& text);
    // The file could not be read when the editor opened: says that a change
    // is not saved, and answers true, for as long as the editor shows the
    // empty list in its place (the file may be mended meanwhile).
    bool refusedUnread();
    // Writes `sets` (the changed list) and, only once it is written, makes
    // it the editor's list; the active set's number and the preferences
    // window then follow the sets: `renumber` maps a set's old index to its
    // new one for this change (a set moved off line 1 by the save is added
    // to it). A failure changes nothing.
    bool saveAndFollow(std::vector<std::string>& sets, const std::function<int(int)>& renumber);

    Services services_;
    bool unreadable_ = false;
    std::unique_ptr<allEditfield> editField3_;
    std::unique_ptr<rt::PushButton> pushButton1_;
    std::unique_ptr<rt::PushButton> pushButton3_;
    std::unique_ptr<rt::PushButton> pushButton4_;
    std::unique_ptr<rt::ControlArray<allEditfield>> editField2_;
    std::unique_ptr<rt::Separator> separator1_;
    std::unique_ptr<rt::ControlArray<rt::CheckBox>> checkBox1_;
    std::unique_ptr<rt::PushButton> pushButton5_;
    std::unique_ptr<rt::TextArea> editField1_;
    std::unique_ptr<rt::CheckBox> checkBox2_;
    std::unique_ptr<rt::PopupMenu> popupMenu1_;
    std::unique_ptr<rt::StaticText> staticText1_;
    std::unique_ptr<rt::PushButton> pushButton2_;
    std::unique_ptr<rt::StaticText> staticText2_;
};

} // namespace forms::ui
