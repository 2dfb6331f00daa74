#include "extract/ListUpRun.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "extract/ExtractRun.h"
#include "extract/ListRunEnd.h"
#include "extract/ListUp.h"
#include "settings/prefa.h"

namespace ListUpRun {

void Execute(ListUpOwner& owner, const std::shared_ptr<URLALL::ExtractRun>& runPtr,
             URLALL::LinkStore& store) {
    using myglobal::Pref;
    URLALL::ExtractRun& run = *runPtr;
    // Stopped or replaced before it began (it waited for an earlier run to
    // wind down): nothing of it runs.
    if (!run.Running())
        return;
    try {
        myglobal::g_stop = true;
        owner.OpenProgress(runPtr, myglobal::g_webget ? "リストアップ中" : "解析中");
        if (Pref && Pref->Tuika == 0)
            owner.DeleteAllRows();
        myglobal::ListUpCounters counters;
        if (myglobal::g_webget)
            myglobal::mesog_urlkanitoridasi(store, owner, run, counters);
        else
            myglobal::mesog_URLlistup(owner.ListUpText(), owner, run, counters);
        if (!myglobal::g_webget && Pref && Pref->FTPlink == 1)
            myglobal::mesog_ftplistup(owner.ListUpText(), owner, run, counters);
        if (!myglobal::g_webget)
            myglobal::mesog_onajiURLkesi(owner, run);
        myglobal::mesog_urllist(owner, &run);
        // A run replaced while it wound down leaves the end to the run that
        // replaced it: the sheet, the list and the flags are that run's.
        if (run.Replaced())
            return;
        owner.SetListVisible(true);
        owner.CloseProgress();
        myglobal::g_webget = false;
        myglobal::g_stop = false;
        run.Stop();
        if (Pref && Pref->Windowhihyouji == 1)
            owner.ShowAfterRun();
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("URL Extractor    Error<Thread1>");
    }
}

} // namespace ListUpRun
