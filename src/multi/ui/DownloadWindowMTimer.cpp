// The timed start of DownloadWindowM: the timer button and its drawer, the
// count-down shown in the title, and the start or stop when a timer fires.
#include "multi/ui/DownloadWindowM.h"

#include "runtime/ui/ProjectPictures.h"

void DownloadWindowM::SetTimerButtonPicture(bool on) {
    rt::ProjectPictures::Dress(BevelButton8(), on ? "clockb.pct" : "clock.pct");
}

void DownloadWindowM::BevelButton8_Action() {
    if (!BevelButton8().Value()) {
        SetTimerButtonPicture(false);
        // Hidden, not closed: it keeps its values, and an armed timer runs on.
        if (p_TimerWindow)
            p_TimerWindow->Hide();
        return;
    }
    SetTimerButtonPicture(true);
    if (!p_TimerWindow) {
        p_TimerWindow = std::make_unique<TimerWindow>();
        p_TimerWindow->p_RevevUzovavuduz = this;
    }
    p_TimerWindow->SetHeight(Height() - 50);
    p_TimerWindow->ShowWithin(*this, rt::Window::EdgeRight);
    p_TimerWindow->StaticText11().SetText(p_DownloadStartCheck ? "分後に終了" : "分後に開始");
    p_TimerWindow->StaticText4().SetText(p_DownloadStartCheck ? "分に終了" : "分に開始");
}

void DownloadWindowM::Timer3_TimeDisplay(const std::string& text) {
    SetTitle((p_DownloadStartCheck ? "終了まであと" : "開始まであと") + text);
}

void DownloadWindowM::timerFired() {
    SetTitle("RevevUzovavuduz");
    if (p_TimerWindow)
        p_TimerWindow->Disarm();
    if (ListBox1().ListCount() > 0)
        MP_StartPush();
}

void DownloadWindowM::Timer3_TimeUp() {
    timerFired();
}

void DownloadWindowM::ScheduleTimer1_JustTime(const std::string&) {
    timerFired();
}
