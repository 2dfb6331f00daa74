// The slots' engine controls of DownloadWindowM: their handlers, and the
// stop of one slot or of all. The download engine itself fills the handlers.
#include "multi/ui/DownloadWindowM.h"

#include "runtime/Thread.h"

void DownloadWindowM::PushButton1_Action() {
    MP_StartPush();
}

void DownloadWindowM::PushButton2_Action(int) {}

void DownloadWindowM::DownloadSocket1_DownloadError(int, int, const std::string&,
                                                    const std::string&, const std::string&) {}
void DownloadWindowM::DownloadSocket1_DownloadComplete(int, double, bool) {}
void DownloadWindowM::DownloadSocket1_I_FileSize(int, double, double) {}
void DownloadWindowM::DownloadSocket1_I_DownloadStart(int, double, double, const std::string&) {}
void DownloadWindowM::DownloadSocket1_Connected(int) {}
void DownloadWindowM::DownloadSocket1_Error(int) {}

void DownloadWindowM::curlShell1_DownloadError(int, int, const std::string&, const std::string&,
                                               const std::string&) {}
void DownloadWindowM::curlShell1_DownloadProcess(int, int, const std::string&, const std::string&,
                                                 const std::string&, const std::string&) {}
void DownloadWindowM::curlShell1_Completed(int, const std::string&, bool, double,
                                           const rt::FolderItem&) {}
void DownloadWindowM::curlShell1_DownloadStart(int, const std::string&, const rt::FolderItem&) {}

void DownloadWindowM::MDLThread1_Run(int slot) {
    MP_AllDownloadStart(slot);
}

void DownloadWindowM::MDLcheckThread1_Run(int slot) {
    MP_AllDownloadComplete(slot);
}

void DownloadWindowM::DLSTimer_Action(int slot) {
    p_DLSocketWorkCheck[static_cast<std::size_t>(slot)] = false;
    MDLThread1(slot).Run();
}

void DownloadWindowM::SoceGetHTTPSocket1_Connected(int) {}
void DownloadWindowM::SoceGetHTTPSocket1_Error(int) {}
void DownloadWindowM::SoceGetHTTPSocket1_Get(int, const std::string&) {}
void DownloadWindowM::SoceGetHTTPSocket1_GotData(int, const std::string&) {}

void DownloadWindowM::AutoStartTimer_Action() {
    MP_StartPush();
}

void DownloadWindowM::DLLoopTimer_Action() {}
void DownloadWindowM::MP_StartPush() {}
void DownloadWindowM::MP_AllDownloadStart(int) {}
void DownloadWindowM::MP_AllDownloadComplete(int) {}
void DownloadWindowM::MP_Error(int, const std::string&) {}

void DownloadWindowM::MP_AllStop(bool) {
    p_AllDownloadComplete = false;
    DLLoopTimer().SetMode(rt::Timer::ModeOff);
    for (int slot = 0; slot < kSlots; ++slot) {
        MP_Stop(slot);
        rt::yieldToLoop();
    }
    PushButton1().SetCaption("ダウンロード");
    p_DownloadStartCheck = false;
    p_DownloadCompleteCount = 0;
    StaticText3().SetText("");
    Timer3().SetMode(rt::Timer::ModeOff);
    SetTitle("RevevUzovavuduz");
}

void DownloadWindowM::MP_Stop(int slot) {
    const auto i = static_cast<std::size_t>(slot);
    DLSTimer(slot).SetMode(rt::Timer::ModeOff);
    DownloadSocket1(slot).MP_Initialize();
    curlShell1(slot).MP_Initialize();
    StaticText1(slot).SetText("");
    StaticText2(slot).SetText("");
    ProgressBar1(slot).SetVisible(false);
    ProgressBar1(slot).SetMaximum(0);
    PushButton2(slot).SetVisible(false);
    p_SpeedTicks[i] = 0;
    p_SpeedResumeSize[i] = 0;
    p_PrintDownloadSize[i].clear();
    p_DownloadComplete[i] = false;
    p_DownloadCRCComplete[i] = false;
    if (i < p_ErrorNextTimer.size())
        p_ErrorNextTimer[i]->SetMode(rt::Timer::ModeOff);
}
