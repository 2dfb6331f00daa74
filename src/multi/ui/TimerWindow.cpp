/*
 * Sets up the timer drawer and turns its fields into an armed timer in the owner window. The
 * constructor builds the controls and hooks their handlers. A click on the toggle then runs
 * BevelButton7_Action, which reads the chosen mode's fields and arms Timer3 or ScheduleTimer1 of
 * the owner, or goes through Disarm. The owner's p_DownloadStartCheck decides whether the texts
 * speak of starting or of ending a download. The owner pointer must be set before the toggle can
 * arm anything; code that needs it tests it for null.
 */
#include "multi/ui/TimerWindow.h"

#include "common/ui/MG_EditMenu.h"
#include "multi/CountDownTimer.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/Text.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds popup rows so that a row's index equals its number. From 1 with an empty first row, index
// 3 is "3" and index 0 is the blank; from 0 without one, index 5 is "5". BevelButton7_Action hands
// the indexes on as numbers and relies on this.
std::vector<std::string> numberRows(int from, int to, bool emptyFirst) {
    std::vector<std::string> rows;
    if (emptyFirst)
        rows.emplace_back();
    for (int n = from; n <= to; ++n)
        rows.push_back(std::to_string(n));
    return rows;
}

template <typename T> void look(T& control, const char* font = "Osaka") {
    control.SetTextFont(font);
    control.SetTextSize(10);
}

} // namespace

// Positions are fixed pixels in a 240 wide drawer, so the least and the greatest width are the
// same and only the height can change. The group box ends at 4 + 212 = 216, which the least height
// of 221 just clears.
TimerWindow::TimerWindow() : Window(240, 240, FrameDrawer) {
    // The drawer is 50 pixels lower than its window; smaller than that on
    // the list page, the timer group is cut.
    SetMinWidth(240);
    SetMinHeight(221);
    SetMaxWidth(240);
    SetMaxHeight(32000);
    SetResizable(true);

    groupBox4_ = std::make_unique<rt::GroupBox>(*this, 12, 4, 216, 212, "タイマー");
    bevelButton7_ = std::make_unique<rt::BevelButton>(*this, 21, 29, 198, 22, "タイマーOFF");
    bevelButton7_->SetButtonType(rt::BevelButton::TypeToggles);
    bevelButton7_->SetHelpTag(
        "ONにするとダウンロードタイマーが作動します\rOFFにするとタイマーを解除します");
    radioButton1_ =
        std::make_unique<rt::RadioButton>(*this, 21, 59, 198, 20, "カウントダウンタイマー");
    editField1_ = std::make_unique<allEditfield>(*this, 21, 84, 43, 20);
    editField1_->SetText("0");
    editField1_->SetAlignment(3);
    staticText10_ = std::make_unique<rt::StaticText>(*this, 68, 84, 24, 20, "時間");
    editField3_ = std::make_unique<allEditfield>(*this, 94, 84, 43, 20);
    editField3_->SetText("0");
    editField3_->SetAlignment(3);
    staticText11_ = std::make_unique<rt::StaticText>(*this, 144, 84, 72, 20, "分後に開始");
    separator1_ = std::make_unique<rt::Separator>(*this, 20, 117, 199, 4);
    radioButton2_ =
        std::make_unique<rt::RadioButton>(*this, 21, 131, 198, 20, "スケジュールタイマー");
    popupMenu2_ = std::make_unique<rt::PopupMenu>(*this, 21, 158, 50, 20);
    // Month and day get a blank row for "not chosen"; hour and minute have none, since 0 is a real
    // value there.
    popupMenu2_->AddRows(numberRows(1, 12, true));
    staticText1_ = std::make_unique<rt::StaticText>(*this, 77, 158, 18, 20, "月");
    popupMenu8_ = std::make_unique<rt::PopupMenu>(*this, 99, 158, 50, 20);
    popupMenu8_->AddRows(numberRows(1, 31, true));
    staticText2_ = std::make_unique<rt::StaticText>(*this, 155, 158, 18, 20, "日");
    popupMenu10_ = std::make_unique<rt::PopupMenu>(*this, 21, 186, 50, 20);
    popupMenu10_->AddRows(numberRows(0, 23, false));
    staticText3_ = std::make_unique<rt::StaticText>(*this, 77, 186, 18, 20, "時");
    popupMenu11_ = std::make_unique<rt::PopupMenu>(*this, 99, 186, 50, 20);
    popupMenu11_->AddRows(numberRows(0, 59, false));
    staticText4_ = std::make_unique<rt::StaticText>(*this, 155, 186, 65, 20, "分に開始");

    look(*groupBox4_);
    look(*bevelButton7_);
    look(*radioButton1_);
    look(*editField1_, "Geneva CY");
    look(*staticText10_);
    look(*editField3_, "Geneva CY");
    look(*staticText11_);
    look(*radioButton2_);
    look(*popupMenu2_);
    look(*staticText1_);
    look(*popupMenu8_);
    look(*staticText2_);
    look(*popupMenu10_);
    look(*staticText3_);
    look(*popupMenu11_);
    look(*staticText4_);

    // The count-down is the mode chosen at first, and the popups begin at index 0: no month, no
    // day, 0 hours, 0 minutes.
    radioButton1_->SetValue(true);
    for (rt::PopupMenu* p :
         {popupMenu2_.get(), popupMenu8_.get(), popupMenu10_.get(), popupMenu11_.get()})
        p->SetListIndex(0);

    // Hooked after the starting values are set, so that nothing in the setup above can reach a
    // handler.
    bevelButton7_->Action = [this] {
        BevelButton7_Action();
    };
    editField1_->MouseDown = [this](int x, int y) {
        return EditField1_MouseDown(x, y);
    };
    editField3_->MouseDown = [this](int x, int y) {
        return EditField3_MouseDown(x, y);
    };
    Moved = [this] {
        Event_Moved();
    };
}

TimerWindow::~TimerWindow() = default;

// The toggle and its caption are reset before the owner is tested, so the drawer reads off even
// while it has no owner. Both timers are stopped without asking which one was armed, which makes a
// repeated call harmless.
void TimerWindow::Disarm() {
    BevelButton7().SetValue(false);
    BevelButton7().SetCaption("タイマーOFF");
    if (!p_RevevUzovavuduz)
        return;
    p_RevevUzovavuduz->ScheduleTimer1().SetMode(rt::Timer::ModeOff);
    p_RevevUzovavuduz->Timer3().SetMode(rt::Timer::ModeOff);
    p_RevevUzovavuduz->SetTitle("RevevUzovavuduz");
}

// Handles a click in both directions. Switching on arms the timer of the selected radio button.
// Switching off must not look at the radio buttons, as the user may have changed the mode since
// arming; the test at the end therefore stops both timers.
void TimerWindow::BevelButton7_Action() {
    DownloadWindowM* owner = p_RevevUzovavuduz;
    if (!owner)
        return;
    const bool running = owner->p_DownloadStartCheck;
    if (RadioButton1().Value()) {
        if (BevelButton7().Value()) {
            const double hours = rt::Val(EditField1().Text());
            const double minutes = rt::Val(EditField3().Text());
            // 1 hour and 30 minutes give (1 * 60 + 30) * 60 = 5400 seconds.
            const double seconds = (hours * 60 + minutes) * 60;
            // Longer than the timer holds, or no number at all, is refused
            // as a count-down of no length is.
            const bool holds = std::abs(seconds) <= CountDownTimer::kMostSeconds;
            // One field may stay 0: 0 hours and 5 minutes arm 300 seconds, while 0 and 0 are
            // refused. A NaN fails these comparisons and is refused too.
            if ((minutes > 0 || hours > 0) && holds) {
                StaticText11().SetText(running ? "分後に終了" : "分後に開始");
                BevelButton7().SetCaption("タイマーON");
                owner->Timer3().Arm(seconds);
            } else {
                // Turning the toggle back here makes the last test of the method run Disarm, which
                // also restores the caption.
                BevelButton7().SetValue(false);
            }
        }
    } else if (RadioButton2().Value() && BevelButton7().Value()) {
        BevelButton7().SetCaption("タイマーON");
        owner->SetTitle(MP_TimePrint());
        ScheduleTimer& clock = owner->ScheduleTimer1();
        clock.MP_Initialize();
        // List indexes serve as the numbers themselves (see numberRows); 0 in MM or Dd stands for
        // the blank row.
        clock.MM = PopupMenu2().ListIndex();
        clock.Dd = PopupMenu8().ListIndex();
        clock.Hd = PopupMenu10().ListIndex();
        clock.Md = PopupMenu11().ListIndex();
        clock.SetPeriod(1000);
        clock.SetMode(rt::Timer::ModeMultiple);
        StaticText4().SetText(running ? "分に終了" : "分に開始");
    }
    // Off, by the user or refused above: whichever mode is chosen, both
    // timers go off.
    if (!BevelButton7().Value())
        Disarm();
}

// Leaves out a month or day that is not above 0, and pads no number: month 3, day 0, 9 and 5 give
// "3月9時5分" and then the start or end wording.
std::string TimerWindow::TimePrintText(int month, int day, int hour, int minute, bool running) {
    std::string text;
    if (month > 0)
        text += std::to_string(month) + "月";
    if (day > 0)
        text += std::to_string(day) + "日";
    text += std::to_string(hour) + "時" + std::to_string(minute) + "分";
    text += running ? "  ダウンロード終了" : "  ダウンロード開始";
    return text;
}

// Without an owner the text takes the start wording.
std::string TimerWindow::MP_TimePrint() const {
    const bool running = p_RevevUzovavuduz && p_RevevUzovavuduz->p_DownloadStartCheck;
    return TimePrintText(popupMenu2_->ListIndex(), popupMenu8_->ListIndex(),
                         popupMenu10_->ListIndex(), popupMenu11_->ListIndex(), running);
}

bool TimerWindow::EditField1_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField1(), editCMenu1_);
}

bool TimerWindow::EditField3_MouseDown(int, int) {
    return myglobal::MG_EditMenu(EditField3(), editCMenu1_);
}

// Acts only while the drawer is hidden. It changes just the owner's button and its picture; an
// armed timer keeps running, as hiding the drawer is no disarming.
void TimerWindow::Event_Moved() {
    if (Visible() || !p_RevevUzovavuduz)
        return;
    p_RevevUzovavuduz->BevelButton8().SetValue(false);
    p_RevevUzovavuduz->SetTimerButtonPicture(false);
}
