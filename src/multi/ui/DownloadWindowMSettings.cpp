// The settings page's handlers, the presets, the saved window state and the
// cookie fetch of DownloadWindowM. The settings work fills them.
#include "multi/ui/DownloadWindowM.h"

void DownloadWindowM::MP_PrefSetDefault() {}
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
