#pragma once
#include "common/ui/EditCMenu.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/Window.h"

#include <memory>
#include <string>

class DownloadWindowM;

// The timer drawer of a multi-download window: the user arms one of the
// owner's two timers, the count-down (Timer3) from hours and minutes, or the
// clock time (ScheduleTimer1) from a month, day, hour and minute; when it
// fires, the owner starts an idle queue or stops a running one. The drawer
// owns no timer; nothing of it is stored. Its owner makes it at the first
// showing and keeps it until it closes.
class TimerWindow : public rt::Window {
public:
    TimerWindow();
    ~TimerWindow() override;

    // The owner; set by it right after the drawer is made.
    DownloadWindowM* p_RevevUzovavuduz = nullptr;

    rt::GroupBox& GroupBox4() { return *groupBox4_; }
    rt::BevelButton& BevelButton7() { return *bevelButton7_; }
    rt::RadioButton& RadioButton1() { return *radioButton1_; }
    allEditfield& EditField1() { return *editField1_; }
    rt::StaticText& StaticText10() { return *staticText10_; }
    allEditfield& EditField3() { return *editField3_; }
    rt::StaticText& StaticText11() { return *staticText11_; }
    rt::RadioButton& RadioButton2() { return *radioButton2_; }
    rt::PopupMenu& PopupMenu2() { return *popupMenu2_; }
    rt::PopupMenu& PopupMenu8() { return *popupMenu8_; }
    rt::PopupMenu& PopupMenu10() { return *popupMenu10_; }
    rt::PopupMenu& PopupMenu11() { return *popupMenu11_; }
    rt::StaticText& StaticText4() { return *staticText4_; }

    // The toggle's Action, after a click has flipped its value: arms the
    // timer of the chosen mode, or disarms both.
    void BevelButton7_Action();
    // The owner's title while the clock timer is armed.
    std::string MP_TimePrint() const;
    static std::string TimePrintText(int month, int day, int hour, int minute, bool running);
    bool EditField1_MouseDown(int x, int y);
    bool EditField3_MouseDown(int x, int y);
    // The drawer was moved while hidden: the owner's timer button goes off.
    void Event_Moved();
    // The toggle off with its caption, both of the owner's timers off and its
    // title back. The owner calls it whenever it switches the drawer off (a
    // start or stop by hand, the end of a run, a timer that fired): setting
    // the toggle from code raises no Action, and a drawer that says off must
    // leave nothing armed.
    void Disarm();

private:
    std::unique_ptr<rt::GroupBox> groupBox4_;
    std::unique_ptr<rt::BevelButton> bevelButton7_;
    std::unique_ptr<rt::RadioButton> radioButton1_;
    std::unique_ptr<allEditfield> editField1_;
    std::unique_ptr<rt::StaticText> staticText10_;
    std::unique_ptr<allEditfield> editField3_;
    std::unique_ptr<rt::StaticText> staticText11_;
    std::unique_ptr<rt::Separator> separator1_;
    std::unique_ptr<rt::RadioButton> radioButton2_;
    std::unique_ptr<rt::PopupMenu> popupMenu2_;
    std::unique_ptr<rt::StaticText> staticText1_;
    std::unique_ptr<rt::PopupMenu> popupMenu8_;
    std::unique_ptr<rt::StaticText> staticText2_;
    std::unique_ptr<rt::PopupMenu> popupMenu10_;
    std::unique_ptr<rt::StaticText> staticText3_;
    std::unique_ptr<rt::PopupMenu> popupMenu11_;
    std::unique_ptr<rt::StaticText> staticText4_;
    EditCMenu editCMenu1_;
};
