// The settings page's handlers, the presets, the saved window state and the
// cookie fetch of DownloadWindowM. The settings work fills them.
#include "multi/ui/DownloadWindowM.h"

#include "base/myglobal.h"
#include "settings/prefa.h"

// Until the settings page is wired, the window takes the download settings
// of Pref into its properties and shows nothing.
void DownloadWindowM::MP_PrefSetDefault() {
    if (!myglobal::Pref)
        return;
    const prefa& p = *myglobal::Pref;
    p_MaxDownload = p.MaxDownload;
    p_CompleteFolderOpen = p.CompleteFolderOpen;
    p_CompleteSound = p.CompleteSound;
    p_DLendDelete = p.DLendDelete;
    p_DLendWindowClose = p.DLendWindowClose;
    p_AppLaunch = p.AppLaunch;
    p_AppLaunchPath = p.AppLaunchPath;
    p_ProxyCheck = p.ProxyCheck;
    p_Proxy = p.Proxy;
    p_ProxyListNo = p.ProxyListNo + 1;
    p_RefererCheck = p.RefererCheck;
    p_RefererSelect = p.RefererSelect;
    p_RefererListNo = p.RefererListNo;
    p_Referer = p.Referer;
    p_Retry = p.Retry;
    p_ReTryTimerTicks = p.ReTryTimerTicks;
    p_ListEndRetry = p.ListEndRetry;
    p_TimeOut = p.TimeOut;
    p_DownloadSize = p.DownloadSize;
    p_RedirectCheck = p.RedirectCheck;
    p_UserAgentCheck = p.UserAgentCheck;
    p_UserAgent = p.UserAgent;
    p_FileComment = p.FileComment;
    p_DLFolder = p.DLFolder;
    p_DirectoryDownload = p.DirectoryDownload;
    p_SameFileName = p.SameFileName;
    p_DownloadBufferSize = p.DownloadBufferSize;
    p_DownloadwindowMkeika = p.DownloadwindowMkeika;
    p_OneItemCompleteDelete = p.OneItemCompleteDelete;
    p_cURLengine = p.cURLengine;
    p_ModifiedDate = p.ModifiedDate;
    p_KakuchoshiSuisoku = p.KakuchoshiSuisoku;
    p_KakuchoshiHogo = p.KakuchoshiHogo;
}
void DownloadWindowM::MP_SetDLPref() {}
void DownloadWindowM::MP_CookieAppend(const std::string&) {}
void DownloadWindowM::MP_ListSave() {}
void DownloadWindowM::MP_ListRead(const std::string&) {}
void DownloadWindowM::MP_DLfolderOpen() {}

void DownloadWindowM::CheckBox3_Action() {}
void DownloadWindowM::CheckBox24_Action() {}
void DownloadWindowM::CheckBox29_Action() {}
void DownloadWindowM::CheckBox30_Action() {}
void DownloadWindowM::CheckBox5_Action() {}
void DownloadWindowM::CheckBox7_Action() {}
void DownloadWindowM::CheckBox6_Action() {}
void DownloadWindowM::CheckBox42_Action() {}
void DownloadWindowM::CheckBox27_Action() {}
void DownloadWindowM::CheckBox41_Action() {}
void DownloadWindowM::CheckBox8_Action() {}
void DownloadWindowM::CheckBox4_Action() {}
void DownloadWindowM::CheckBox9_Action() {}
void DownloadWindowM::CheckBox1_Action() {}
void DownloadWindowM::PopupMenu1_Change() {}
void DownloadWindowM::PopupMenu6_Change() {}
void DownloadWindowM::PopupMenu2_Change() {}
void DownloadWindowM::PopupMenu3_Change() {}
void DownloadWindowM::PopupMenu5_Change() {}
void DownloadWindowM::PopupMenu4_Change() {}
void DownloadWindowM::PopupMenu12_Change() {}
void DownloadWindowM::PopupMenu14_Change() {}
void DownloadWindowM::PushButton3_Action() {}
void DownloadWindowM::PushButton7_Action() {}
void DownloadWindowM::PushButton4_Action() {}
void DownloadWindowM::PushButton5_Action() {}
void DownloadWindowM::PushButton6_Action() {}

bool DownloadWindowM::EditField1_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield8_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::EditField6_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::EditField5_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield7_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield5_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield6_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield3_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::EditField4_MouseDown(int, int) {
    return false;
}
bool DownloadWindowM::allEditfield4_MouseDown(int, int) {
    return false;
}

void DownloadWindowM::CookieSocket1_GetCookie(const std::string&) {}
void DownloadWindowM::CookieSocket1_HTMLform(const std::string&) {}
void DownloadWindowM::CookieSocket1_DownloadError(int, const std::string&) {}
void DownloadWindowM::CookieSocket1_Error() {}
