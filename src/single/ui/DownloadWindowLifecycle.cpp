// The single-download window's life: its opening, its place in the
// registries of myglobal, activation, closing, and the shell's own controls
// (the current-URL field's edit menu and the download-folder button).

#include "single/ui/DownloadWindow.h"

#include "app/DownloadWindowOpener.h"
#include "base/myglobal.h"
#include "common/BrowserIcon.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/MG_EditMenu.h"
#include "common/ui/allEditfield.h"
#include "net/ExtractorThread.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/Thread.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/ProjectPictures.h"
#include "settings/prefa.h"
#include "single/CurrentURLRule.h"
#include "transfer/curlShell.h"

void DownloadWindow::Event_Open() {
    const prefa& pref = *myglobal::Pref;
    MP_WindowText();
    for (const char* type : kDroppedFileTypes)
        AcceptFileDrop(type);
    AcceptTextDrop();
    MP_Browser();
    CheckBox2().SetValue(pref.cURLengine == 1);
    CheckBox1().SetValue(pref.bunkatuDL == 1);
    // Setting the box raises its action only on a change; the flag must
    // agree with the box either way.
    MP_BunkatuCheck(CheckBox1().Value());
    p_SDLwindowCount = ++myglobal::g_SDLwindowCount;
    p_ListInfo = std::make_unique<rt::Dictionary>();
    // There is no system older than version 10 here: p_OS9check stays false
    // and the curl box stays visible.
    for (int i = 0; i < 5; ++i) {
        SpeedDownloadSocket1(i)->ID = i;
        SpeedcurlShell(i)->ID = i;
    }
    if (pref.DownloadWindowWidth <= 0)
        p_FirstSetupCheck = true;
    p_WindowWidth = Width();
    myglobal::g_ActiveDWindowS = this;
    if (pref.WindowListPanelOpen == 1)
        DisclosureTriangle1().SetValue(true);
}

void DownloadWindow::Event_Activate() {
    myglobal::g_ActiveDWindowS = this;
    MP_Browser();
}

void DownloadWindow::Event_Moved() {
    Refresh();
}

bool DownloadWindow::Event_MouseDown(int, int) {
    return false;
}

bool DownloadWindow::Event_CancelClose(bool) {
    if (p_ScriptWindow && !p_ScriptWindow->IsClosed())
        p_ScriptWindow->Close();
    MP_Stop();
    myglobal::MG_DownloadWindowS_Nil(this);
    if (p_FirstSetupCheck) {
        prefa& pref = *myglobal::Pref;
        pref.DownloadWindowTop = Top();
        pref.DownloadWindowLeft = Left();
        pref.DownloadWindowWidth = Width();
        pref.DownloadWindowHeight = Height();
    }
    if (!CurrentURLRule::KeptOnClose(EditField1().URL()))
        EditField1().SetURL("");
    if (!rt::Keyboard::AsyncShiftKey())
        MP_ListSave();
    return false;
}

void DownloadWindow::Event_Close() {
    if (myglobal::g_ActiveDWindowS == this)
        myglobal::g_ActiveDWindowS = nullptr;
    if (myglobal::g_ClipBoardDLwindow == this)
        myglobal::g_ClipBoardDLwindow = nullptr;
    // The threads the window started call its methods, and the window is
    // released right after this: they end here, not at their next step.
    ExtractorThread1().Kill();
    for (const auto& worker : workers_)
        if (auto t = worker.lock())
            t->Kill();
    workers_.clear();
    rt::Window::DisposeLater(std::unique_ptr<rt::Window>(this));
}

bool DownloadWindow::EditField1_MouseDown(allEditfield& field, int, int) {
    return myglobal::MG_EditMenu(field, EditCMenu1());
}

void DownloadWindow::EditField1_Open(allEditfield&) {}

void DownloadWindow::BevelButton6_Action(rt::BevelButton&) {
    MP_DLfolderOpen();
}

void DownloadWindow::MP_DLfolderOpen() {
    const prefa& pref = *myglobal::Pref;
    const rt::FolderItem folder =
        pref.DLFolderCheck == 0 ? rt::FolderItem(pref.DLFolder) : p_DownloadFolder2;
    if (!folder.IsValid())
        return;
    rt::DesktopServices::OpenFolder(folder);
}

void DownloadWindow::MP_Browser() {
    const std::string picture = BrowserIcon::PictureFor(myglobal::Pref->DefaultBrowser);
    if (picture.empty())
        return;
    rt::ProjectPictures::Dress(BevelButton7(), picture);
}
