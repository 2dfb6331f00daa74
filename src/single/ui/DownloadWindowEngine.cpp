// The engine side of the single-download window as far as the window's shell
// needs it: stopping every transfer (the close relies on it) and the split
// flag. The downloads themselves come with the engine's own work and fill
// the empty handlers here.

#include "single/ui/DownloadWindow.h"

#include "common/ui/allEditfield.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ProgressBar.h"
#include "single/TimerInterval.h"
#include "transfer/curlShell.h"

void DownloadWindow::MP_Stop() {
    InfoDownloadSocket1().MP_Initialize();
    InfoDownloadSocket2().MP_Initialize();
    DownloadSocket1().MP_Initialize();
    curlShell1().MP_Initialize();
    for (int i = 0; i < 5; ++i) {
        SpeedDownloadSocket1(i)->MP_Initialize();
        SpeedcurlShell(i)->MP_Initialize();
    }
    SegmentCheckTimer().SetMode(rt::Timer::ModeOff);
    ProgressBar1().SetVisible(false);
    ProgressBar1().SetMaximum(0);
    for (int i = 0; i < 5; ++i) {
        ProgressBar2(i)->SetVisible(false);
        ProgressBar2(i)->SetMaximum(0);
    }
    EditField1().SetReadOnly(false);
    p_DownloadStartCheck = false;
    p_AddresshenkanStartCheck = false;
    Refresh();
}

void DownloadWindow::MP_BunkatuCheck(bool split) {
    p_bunkatuDL = split ? 0 : 1;
}

void DownloadWindow::CheckBox1_Action(rt::CheckBox& box) {
    MP_BunkatuCheck(box.Value());
}

void DownloadWindow::MP_StartPush() {}
void DownloadWindow::PushButton1_Action(rt::PushButton&) {
    MP_StartPush();
}
void DownloadWindow::AutoDownloadTimer_Action(rt::Timer&) {}
void DownloadWindow::SegmentCheckTimer_Action(rt::Timer&) {}
void DownloadWindow::Timer_Interval_Action(TimerInterval&) {}
void DownloadWindow::WindowCloseTimer_Action(rt::Timer&) {}
void DownloadWindow::DownloadWindowRetryTimer_Action(rt::Timer&) {}
