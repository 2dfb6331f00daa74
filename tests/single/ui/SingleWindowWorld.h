#pragma once
#include "single/ui/DownloadWindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/InterfaceTexts.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <string>

namespace bm::test {

// A single-download window of its own in a home of its own, with the
// settings the engine rows start from: history and error log written, two
// retries 20 ms apart, 5 s time-out, big files split. A fixture sets what
// it needs beside them before openWindow() and calls closeWindow() in its
// TearDown.
class SingleWindowWorld {
protected:
    void openWindow() {
        InterfaceTexts::SetTable("", {});
        myglobal::g_ErrorLog.clear();
        pref->DLFolder = folder();
        pref->DownloadRirekiFolder = home.root;
        pref->ErrorLogCheck = 1;
        pref->Log_kiroku = 1;
        pref->Retry = 2;
        pref->ReTryTimerTicks = 20;
        pref->DownloadInterval = 0;
        pref->TimeOut = 5;
        pref->bunkatuDL = 1;
        w = DownloadWindow::New();
    }
    void closeWindow() {
        if (!w)
            return;
        const auto life = w->Life();
        w->Close();
        spinUntil([&] { return life.expired(); });
        InterfaceTexts::Reset();
    }

    std::string folder() const { return home.root + "/downloads"; }
    std::string history() const { return readFileBytes(home.root + "/logs/backuplog.txt"); }
    // The queue has ended: "ダウンロード完了" when every item completed, a
    // text that counts the failures otherwise.
    bool idle() const {
        const std::string t = w->StaticText4().Text();
        return !w->p_DownloadStartCheck &&
               (t == "ダウンロード完了" || t.starts_with("ダウンロード終了"));
    }

    app_test::IsolatedHome home;
    ScopedPref pref;
    DownloadWindow* w = nullptr;
};

} // namespace bm::test
