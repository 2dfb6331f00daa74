#include "intake/ui/ClipboardTimer.h"

#include "base/myglobal.h"
#include "extract/ui/MainWindow.h"
#include "intake/ClipboardWatch.h"
#include "multi/ui/DownloadWindowM.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"
#include "single/ui/DownloadWindow.h"

#include <exception>
#include <optional>

using myglobal::Pref;

ClipboardTimer::ClipboardTimer() {
    Action = [this] {
        Event_Action();
    };
}

void ClipboardTimer::Event_Action() {
    if (!Pref || Pref->ClipboardURL != 1)
        return;
    intake::ClipboardWatch::Result r;
    try {
        rt::Clipboard clip;
        std::optional<std::string> text;
        if (clip.TextAvailable())
            text = clip.Text();
        r = intake::ClipboardWatch::Examine(text);
        clip.Close();
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("ClipboardURL登録エラー");
        return;
    }
    if (!r.examined || r.url.empty())
        return;
    if (Pref->DLlistAddWindow != 0 && Pref->DLlistAddWindow != 1)
        return;
    const bool multi = Pref->DLlistAddWindow == 0;
    if (Registrar)
        Registrar(multi, r.url);
    else
        MP_DLURLTouroku(multi, r.url);
}

void ClipboardTimer::MP_DLURLTouroku(bool multi, const std::string& url) {
    try {
        if (multi) {
            DownloadWindowM* target =
                MainWindow::StartupMulti ? MainWindow::StartupMulti() : nullptr;
            if (target && target->IsClosed())
                target = nullptr;
            if (!target) {
                if (!myglobal::g_ClipBoardDLwindowM) {
                    auto* w = new DownloadWindowM();
                    w->OwnSelf();
                    w->EnsureOpen();
                    w->Show();
                    myglobal::g_ClipBoardDLwindowM = w;
                }
                target = myglobal::g_ClipBoardDLwindowM;
                if (target->IsClosed())
                    return;
            }
            target->MP_ReadDownloadList(url, "", true, false);
            target->Show();
            if (Pref->AutoDL == 1 && !target->p_DownloadStartCheck)
                target->AutoStartTimer().SetMode(rt::Timer::ModeSingle);
        } else {
            DownloadWindow* target =
                MainWindow::StartupSingle ? MainWindow::StartupSingle() : nullptr;
            if (target && target->IsClosed())
                target = nullptr;
            if (!target) {
                if (!myglobal::g_ClipBoardDLwindow) {
                    DownloadWindow* w = DownloadWindow::New();
                    w->Show();
                    myglobal::g_ClipBoardDLwindow = w;
                }
                target = myglobal::g_ClipBoardDLwindow;
                if (target->IsClosed())
                    return;
            }
            target->MP_ReadDownloadList(url, "", false);
            target->Show();
            if (Pref->AutoDL == 1 && !target->p_DownloadStartCheck)
                target->MP_StartPush();
        }
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("登録エラー");
    }
}
