/*
 * Polls the clipboard on each timer tick and passes a URL that counts as new on to a download
 * window. Control runs from the timer's Action to Event_Action, which returns at the first test
 * that fails, then to Registrar or, when that is unset, to MP_DLURLTouroku. The watcher's own
 * windows are kept in globals, so they outlast the tick that made them.
 */
#include "intake/ui/ClipboardTimer.h"

#include "app/DownloadWindowPort.h"
#include "app/ui/DownloadWindowLinks.h"
#include "base/myglobal.h"
#include "intake/ClipboardWatch.h"
#include "runtime/ui/Clipboard.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"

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
        // Without text on the clipboard the optional stays unset and Examine is still called, so
        // it can tell no text from empty text.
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
    // 0 picks the multi-download window, 1 the single one; with another value the URL is dropped,
    // though Examine has already seen it.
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
        std::unique_ptr<TourokuWindow> target;
        if (multi) {
            target = app::RegistrationTarget(app::StartupMultiDownloadWindow());
            if (!target) {
                if (!myglobal::g_ClipBoardDLwindowM) {
                    DownloadWindowM* w = app::NewMultiDownloadWindow();
                    app::Port(*w).Show();
                    // Stored only once Show has returned: if Show throws, the global stays null
                    // and the next URL makes a new window.
                    myglobal::g_ClipBoardDLwindowM = w;
                }
                target = app::RegistrationTarget(myglobal::g_ClipBoardDLwindowM);
            }
        } else {
            target = app::RegistrationTarget(app::StartupSingleDownloadWindow());
            if (!target) {
                if (!myglobal::g_ClipBoardDLwindow) {
                    DownloadWindow* w = app::NewSingleDownloadWindow();
                    app::Port(*w).Show();
                    myglobal::g_ClipBoardDLwindow = w;
                }
                target = app::RegistrationTarget(myglobal::g_ClipBoardDLwindow);
            }
        }
        // The clipboard's window has closed.
        if (!target)
            return;
        target->ReadDownloadList(url, "");
        target->Show();
        // A window whose download has already started just gains the entry and is not started
        // again.
        if (Pref->AutoDL == 1 && !target->DownloadStarted())
            target->AutoStart();
    } catch (const std::exception&) {
        rt::Dialogs::MsgBox("登録エラー");
    }
}
