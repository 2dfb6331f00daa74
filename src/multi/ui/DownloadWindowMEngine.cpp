// The download engine of DownloadWindowM: the start and stop of a run, the
// slot dispatchers, the set-up of one item's transfer, and what happens to an
// item when its transfer completes or fails (retry, failure, end of queue).
// The engines' events are in DownloadWindowMEvents.cpp.
//
// Beyond the plain protocol, every path that takes an item ends in its
// completion, its retry or its failure, and frees the slot: a missing folder,
// a socket still connected, a failure inside the set-up, a translation that
// names no URL or whose page fetch fails all fail the item as an engine error
// would. A slot stays busy until its item's outcome is settled, a dispatcher
// asked to run while it runs runs once more, and a retry timer restarts its
// item only in a free slot and only in the run that armed it.
#include "multi/ui/DownloadWindowM.h"

#include "base/myglobal.h"
#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/PlatformServices.h"
#include "common/RandomProxy.h"
#include "common/TextCharset.h"
#include "multi/ListInfoRecord.h"
#include "multi/MItemRequest.h"
#include "multi/MProgressTexts.h"
#include "multi/ui/TimerWindow.h"
#include "net/DownloadErrors.h"
#include "net/SaveVolume.h"
#include "net/SoceGetThread.h"
#include "net/WriteAside.h"
#include "runtime/StandardFolders.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "scripts/ItemReferer.h"
#include "scripts/URLTranslationRunners.h"
#include "settings/prefa.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using Field = ListInfoRecord::Field;

namespace {

const prefa* pref() {
    return myglobal::Pref;
}

std::vector<std::string> textLines(const std::string& text) {
    return rt::SplitFieldsB(rt::ReplaceAllB(rt::ReplaceAllB(text, "\r\n", "\r"), "\n", "\r"), "\r");
}

} // namespace

// ------------------------------------------------------------- start and stop

void DownloadWindowM::PushButton1_Action() {
    MP_StartPush();
}

// The automatic start only starts an idle queue: a run started by hand in
// the seconds before it fires goes on.
void DownloadWindowM::AutoStartTimer_Action() {
    if (!p_DownloadStartCheck)
        MP_StartPush();
}

void DownloadWindowM::MP_StartPush() {
    Timer3().SetMode(rt::Timer::ModeOff);
    MP_SetDLPref();
    MP_ListSave();
    SetTitle("RevevUzovavuduz");
    // A start or stop by hand ends whichever timer was armed, and the drawer
    // says so.
    if (p_TimerWindow)
        p_TimerWindow->Disarm();
    if (p_DownloadStartCheck)
        MP_AllStop(false);
    else
        MP_DownloadStartfirst();
}

void DownloadWindowM::MP_DownloadStartfirst() {
    p_DownloadStartCheck = true;
    ++runSerial_;
    if (p_TimerWindow) {
        p_TimerWindow->StaticText11().SetText("分後に終了");
        p_TimerWindow->StaticText4().SetText("分に終了");
    }
    MP_DownloadFolder();
    if (!p_DownloadStartCheck)
        return;
    for (int r = 0; r < ListBox1().ListCount(); ++r) {
        ListInfoRecord item(p_ListInfo, ListBox1().Cell(r, 3));
        const std::string status = item.Get(Field::Status);
        if (status == ListInfoRecord::kFailed || status == ListInfoRecord::kStopped) {
            ListBox1().SetCell(r, 2, "待機");
            queue_.SetStatus(item.IndexText(), ListInfoRecord::kWaiting, r);
        }
        item.Set(Field::RetryCount, "0");
        rt::yieldToLoop();
    }
    p_AllDownloadComplete = false;
    p_MaxDownload = std::clamp(p_MaxDownload, 0, kSlots - 1);
    for (int i = 0; i <= p_MaxDownload; ++i) {
        const auto s = static_cast<std::size_t>(i);
        p_DownloadStopCheck[s] = false;
        p_DLSocketWorkCheck[s] = false;
        runDispatcher(i);
        rt::yieldToLoop();
    }
}

void DownloadWindowM::MP_DownloadFolder() {
    if (!pref() || pref()->DLFolderCheck != 1)
        return;
    rt::FolderItem folder = MP_DownloadFolderSelect();
    if (!folder.IsValid()) {
        LogModule::MG_ErrorLogPrint("Download Error - " +
                                    myglobal::MG_textconUni("DownloadWindowM") +
                                    "    保存キャンセル");
        LogModule::MG_Log("Error 保存キャンセル", "DownloadWindowM", "", "");
        MP_AllStop(false);
        return;
    }
    SaveVolume::Prepare(folder);
    p_DLselectFolder = folder;
}

rt::FolderItem DownloadWindowM::MP_DownloadFolderSelect() {
    const auto chosen = rt::Dialogs::SelectFolder(
        "保存したいフォルダを選択してください", "ダウンロードフォルダ選択",
        rt::SpecialFolder::Documents().Path().string(), "フォルダ選択", content());
    return chosen.value_or(rt::FolderItem());
}

void DownloadWindowM::MP_AllStop(bool finished) {
    p_AllDownloadComplete = false;
    DLLoopTimer().SetMode(rt::Timer::ModeOff);
    // A retry timer, a dispatcher or a page fetch of this run starts nothing
    // any more.
    ++runSerial_;
    cancelPageFetches("");
    // Items waiting for a retry are stopped as well.
    files_.StoppedAll();
    for (int slot = 0; slot < kSlots; ++slot) {
        MP_Stop(slot);
        p_ListLabel[static_cast<std::size_t>(slot)] = 0;
        rt::yieldToLoop();
    }
    if (finished)
        endOfQueueActions();
    PushButton1().SetCaption("ダウンロード");
    p_DownloadStartCheck = false;
    for (int r = 0; r < ListBox1().ListCount(); ++r) {
        ListInfoRecord item(p_ListInfo, ListBox1().Cell(r, 3));
        const std::string status = item.Get(Field::Status);
        // A translation cut short waits again, like a transfer cut short.
        const bool wasWorking =
            status == ListInfoRecord::kDownloading || status == ListInfoRecord::kTranslating;
        if (wasWorking || status == ListInfoRecord::kRetryWait) {
            ListBox1().SetCell(r, 2, wasWorking ? "待機" : "エラー");
            queue_.SetStatus(item.IndexText(),
                             wasWorking ? ListInfoRecord::kWaiting : ListInfoRecord::kFailed, r);
            if (item.Has(Field::RetryCount))
                item.Set(Field::RetryCount, "0");
            if (item.Has(Field::RetryTimerMark))
                item.Set(Field::RetryTimerMark, "0");
        }
        rt::yieldToLoop();
    }
    // The counter shows the queue as it stands, also after the run: the
    // complete items recounted over the rows that are left.
    MP_CountDisplay();
    Timer3().SetMode(rt::Timer::ModeOff);
    SetTitle("RevevUzovavuduz");
    if (p_TimerWindow) {
        p_TimerWindow->Disarm();
        p_TimerWindow->StaticText11().SetText("分後に開始");
        p_TimerWindow->StaticText4().SetText("分に開始");
    }
    if (finished && p_DLendWindowClose == 1)
        Close();
}

void DownloadWindowM::endOfQueueActions() {
    if (p_DLendDelete == 1)
        MP_CompleteDelete();
    if (p_CompleteSound == 1)
        rt::DesktopServices::Beep();
    if (p_CompleteFolderOpen == 1)
        MP_DLfolderOpen();
    if (p_AppLaunch == 1)
        myglobal::MG_AppLaunch(p_AppLaunchPath);
}

void DownloadWindowM::MP_Stop(int slot) {
    const auto i = static_cast<std::size_t>(slot);
    const bool cutShort = p_DLSocketWorkCheck[i] && !p_DownloadComplete[i];
    DLSTimer(slot).SetMode(rt::Timer::ModeOff);
    DownloadSocket1(slot).MP_Initialize();
    StaticText1(slot).SetText("");
    StaticText2(slot).SetText("");
    ProgressBar1(slot).SetVisible(false);
    ProgressBar1(slot).SetMaximum(0);
    PushButton2(slot).SetVisible(false);
    p_SpeedTicks[i] = 0;
    p_SpeedResumeSize[i] = 0;
    p_DLSocketWorkCheck[i] = false;
    p_PrintDownloadSize[i].clear();
    p_DownloadComplete[i] = false;
    p_DownloadCRCComplete[i] = false;
    outcome_[i] = {};
    if (i < p_ErrorNextTimer.size())
        p_ErrorNextTimer[i]->SetMode(rt::Timer::ModeOff);
    curlShell1(slot).MP_Initialize();
    // Both engines have let go of the file: it holds all it will.
    if (cutShort)
        showWhatTheFileHolds(slot);
    announcedTotal_[i] = 0;
}

void DownloadWindowM::showWhatTheFileHolds(int slot) {
    const double total = announcedTotal_[static_cast<std::size_t>(slot)];
    if (p_DownloadwindowMkeika != 1)
        return;
    const int row = rowOfSlot(slot);
    if (row < 0)
        return;
    const std::optional<std::uint64_t> held = files_.Holds(ListBox1().Cell(row, 3));
    if (!held)
        return;
    MP_DownloadSize(slot, multi::SizeText(total > 0 ? total : -1, static_cast<double>(*held)));
}

// A transfer the user stops lets go of the item's files: they stay its own
// by their notes for its next start.
void DownloadWindowM::holdNoMore(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    if (p_DLSocketWorkCheck[s])
        files_.Stopped(ListInfoRecord::IndexText(p_ListLabel[s]));
}

// The stop button of a slot: its item is stopped ("中止") and the slot takes
// the next waiting item. Also a report still pending for the slot is
// dropped, and a translation of the item ends.
void DownloadWindowM::PushButton2_Action(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    const int row = rowOfSlot(slot);
    if (row >= 0)
        cancelPageFetches(ListBox1().Cell(row, 3));
    holdNoMore(slot);
    MP_Stop(slot);
    p_DownloadComplete[s] = true;
    StaticText2(slot).SetText("中止");
    PushButton2(slot).SetVisible(false);
    if (row >= 0 && row < ListBox1().ListCount()) {
        ListInfoRecord item(p_ListInfo, ListBox1().Cell(row, 3));
        ListBox1().SetCell(row, 2, "中止");
        queue_.SetStatus(item.IndexText(), ListInfoRecord::kStopped, row);
        item.Remove(Field::RetryTimerMark);
    }
    p_ListLabel[s] = 0;
    p_DLSocketWorkCheck[s] = false;
    if (!p_DownloadStartCheck)
        return;
    if (!p_AllDownloadComplete)
        runDispatcher(slot);
    MP_AllDownloadComplete(slot);
}

void DownloadWindowM::DLLoopTimer_Action() {
    // A row waiting, working, retrying or converting, or with a retry mark,
    // keeps the queue going; the queue finds one without walking every
    // finished row again each second.
    if (!p_DownloadStartCheck || queue_.AnyLeft())
        return;
    p_AllDownloadComplete = true;
    MP_AllStop(true);
}

// ------------------------------------------------------------------ dispatch

void DownloadWindowM::runDispatcher(int slot) {
    rt::Thread& t = MDLThread1(slot);
    if (t.State() != rt::Thread::NotRunning)
        redispatch_[static_cast<std::size_t>(slot)] = true;
    else
        t.Run();
}

void DownloadWindowM::runCompletionCheck(int slot) {
    rt::Thread& t = MDLcheckThread1(slot);
    if (t.State() != rt::Thread::NotRunning)
        recheck_[static_cast<std::size_t>(slot)] = true;
    else
        t.Run();
}

void DownloadWindowM::MDLThread1_Run(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    do {
        redispatch_[s] = false;
        MP_AllDownloadStart(slot);
    } while (redispatch_[s]);
}

void DownloadWindowM::MDLcheckThread1_Run(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    do {
        recheck_[s] = false;
        MP_AllDownloadComplete(slot);
    } while (recheck_[s]);
}

void DownloadWindowM::DLSTimer_Action(int slot) {
    p_DLSocketWorkCheck[static_cast<std::size_t>(slot)] = false;
    runDispatcher(slot);
}

bool DownloadWindowM::slotFree(int slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (p_DLSocketWorkCheck[s] || DLSTimer(slot).Mode() != rt::Timer::ModeOff)
        return false;
    return s >= p_ErrorNextTimer.size() || p_ErrorNextTimer[s]->Mode() == rt::Timer::ModeOff;
}

int DownloadWindowM::rowOfSlot(int slot) const {
    const double label = p_ListLabel[static_cast<std::size_t>(slot)];
    return label == 0 ? -1 : queue_.RowOfIndex(label);
}

void DownloadWindowM::MP_AllDownloadStart(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    int stage = 0;
    try {
        // A dispatcher asked to run after its run ended (a stop button, a late
        // report) starts nothing.
        if (!p_DownloadStartCheck)
            return;
        if (p_DLSocketWorkCheck[s])
            return;
        const unsigned run = runSerial_;
        auto runGoesOn = [&] {
            return run == runSerial_ && p_DownloadStartCheck;
        };
        // Setting the mode again would re-arm the watch and put off its tick.
        if (DLLoopTimer().Mode() != rt::Timer::ModeMultiple)
            DLLoopTimer().SetMode(rt::Timer::ModeMultiple);
        stage = 1;
        SelListBox& list = ListBox1();
        if (list.ListCount() == 0) {
            MP_AllStop(false);
            stage = 5;
            return;
        }
        if (!runGoesOn() || p_DLSocketWorkCheck[s])
            return;
        // The first row a walk from the top takes or stops at: the queue
        // finds it without walking the finished rows above it again, and
        // nothing runs between the look at its status and its change.
        if (const int r = queue_.FirstToStart(p_ListEndRetry == 0); r >= 0) {
            const std::string index = list.Cell(r, 3);
            ListInfoRecord item(p_ListInfo, index);
            if (item.Get(Field::Status) == ListInfoRecord::kWaiting) {
                p_DLSocketWorkCheck[s] = true;
                p_ListLabel[s] = rt::Val(index);
                ListBox1().SetCell(r, 2, "DL中");
                queue_.SetStatus(index, ListInfoRecord::kDownloading, r);
                PushButton1().SetCaption("中止");
                const std::string url = item.Get(Field::URL);
                if (!item.Has(Field::URL) || url.empty()) {
                    failStart(slot, DownloadErrors::BadURL, url);
                } else if (pref() && pref()->URLTranslation == 1 &&
                           pref()->URLTranslationTiming != 0) {
                    queue_.SetStatus(index, ListInfoRecord::kTranslating, r);
                    ListBox1().SetCell(r, 2, "変換中");
                    std::string fileName;
                    const std::string result = MP_URLhenkan(url, fileName, "", index, slot);
                    // The item may have been stopped while the scripts ran.
                    if (!runGoesOn())
                        return;
                    if (item.Get(Field::Status) != ListInfoRecord::kTranslating) {
                        // Whatever took the item off its translation and
                        // left the slot marked for it, the slot goes on
                        // with the queue rather than stay busy for ever.
                        if (p_DLSocketWorkCheck[s] && p_ListLabel[s] == rt::Val(index)) {
                            p_DLSocketWorkCheck[s] = false;
                            p_ListLabel[s] = 0;
                            redispatch_[s] = true;
                        }
                        return;
                    }
                    if (!result.empty()) {
                        const std::vector<std::string> urls = textLines(result);
                        const std::vector<std::string> names = textLines(fileName);
                        if (!names.empty() && !names[0].empty())
                            item.Set(Field::SaveName, names[0]);
                        const int row = queue_.RowOfIndex(rt::Val(index));
                        queue_.SetStatus(index, ListInfoRecord::kDownloading, row);
                        if (row >= 0)
                            ListBox1().SetCell(row, 2, "DL中");
                        MP_DownloadStart(slot, urls.empty() ? result : urls[0], rt::Val(index));
                        for (std::size_t i = 1; i < urls.size(); ++i) {
                            MP_AddDownloadItem(urls[i], "", i < names.size() ? names[i] : "", "");
                            rt::yieldToLoop();
                        }
                    } else if (!itemHasPageFetch(index)) {
                        // The translation named no URL and fetches no page.
                        failStart(slot, DownloadErrors::BadURL, url);
                    }
                } else {
                    MP_DownloadStart(slot, url, rt::Val(index));
                }
                return;
            }
        }
        stage = 2;
        if (const int r = queue_.FirstToArm(); r >= 0) {
            const std::string index = list.Cell(r, 3);
            ListInfoRecord item(p_ListInfo, index);
            item.Set(Field::RetryTimerMark, "1");
            // Timers that have fired go; pending ones stay, each keeps its
            // item's mark until it fires.
            std::erase_if(retryTimers_, [this](const std::unique_ptr<ReTryTimer>& t) {
                const bool done = t->Mode() == rt::Timer::ModeOff;
                if (done)
                    for (ReTryTimer*& last : RetryTimer1)
                        if (last == t.get())
                            last = nullptr;
                return done;
            });
            auto timer = std::make_unique<ReTryTimer>();
            timer->p_Index = slot;
            timer->p_Label = rt::Val(index);
            timer->p_Run = run;
            const double period = item.Has(Field::RetryInterval)
                                      ? rt::Val(item.Get(Field::RetryInterval))
                                      : p_ReTryTimerTicks;
            // An interval past what a timer holds waits the longest
            // period instead of wrapping round to "at once".
            timer->SetPeriod(
                std::isfinite(period)
                    ? static_cast<int>(std::clamp(
                          period, 0.0, static_cast<double>(std::numeric_limits<int>::max())))
                    : 0);
            ReTryTimer* raw = timer.get();
            timer->Action = [this, raw] {
                ReTryTimer_Action(*raw);
            };
            timer->SetMode(rt::Timer::ModeSingle);
            RetryTimer1[s] = raw;
            retryTimers_.push_back(std::move(timer));
            PushButton1().SetCaption("中止");
            return;
        }
        stage = 3;
        // A conversion still under way is work pending too.
        if (queue_.WorkPending())
            return;
        if (!runGoesOn())
            return;
        p_AllDownloadComplete = true;
        p_DownloadStopCheck[s] = true;
        stage = 4;
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("DownloadError(M)    <Error AllDLS>" + std::to_string(slot) +
                                    "," + std::to_string(stage));
    }
}

void DownloadWindowM::ReTryTimer_Action(ReTryTimer& timer) {
    const int slot = timer.p_Index;
    const double label = timer.p_Label;
    // A timer of an ended run leaves the item to the run that has it now.
    if (timer.p_Run != runSerial_ || !p_DownloadStartCheck)
        return;
    // The item's row, found where the queue found it last.
    if (const int r = queue_.RowOfIndex(label); r >= 0) {
        ListInfoRecord item(p_ListInfo, ListInfoRecord::IndexText(label));
        if (item.Get(Field::Status) == ListInfoRecord::kRetryWait) {
            if (!slotFree(slot)) {
                // The slot's dispatcher arms the item again once the slot is
                // free.
                item.Set(Field::RetryTimerMark, "0");
                return;
            }
            p_DLSocketWorkCheck[static_cast<std::size_t>(slot)] = true;
            p_ListLabel[static_cast<std::size_t>(slot)] = label;
            ListBox1().SetCell(r, 2, "DL中");
            queue_.SetStatus(item.IndexText(), ListInfoRecord::kDownloading, r);
            MP_DownloadStart(slot, item.Get(Field::URL), label);
            return;
        }
    }
    ListInfoRecord item(p_ListInfo, ListInfoRecord::IndexText(label));
    if (item.Has(Field::RetryTimerMark))
        item.Set(Field::RetryTimerMark, "0");
}

// ----------------------------------------------------------------- set-up

void DownloadWindowM::failStart(int slot, int code, const std::string& url) {
    DownloadSocket1_DownloadError(slot, code, "", url, "");
}

void DownloadWindowM::MP_DownloadStart(int slot, const std::string& url, double index) {
    const auto s = static_cast<std::size_t>(slot);
    const ListInfoRecord item(p_ListInfo, ListInfoRecord::IndexText(index));
    p_ListLabel[s] = index;
    p_DLSocketWorkCheck[s] = true;
    MItemRequest request;
    try {
        const auto ruleName = [this](int row) -> std::optional<std::string> {
            if (row < 0 || row >= PopupMenu6().ListCount())
                return std::nullopt;
            return PopupMenu6().List(row);
        };
        request = MItemRequest::Build(*this, item, url, ruleName, PopupMenu6().ListIndex());
    } catch (const std::exception&) {
        LogModule::MG_ErrorLogPrint("<Error DownloadStart>");
        failStart(slot, DownloadErrors::BadURL, url);
        return;
    }
    // A retry, a start after a stop or after a restart goes on with the
    // item's own file, as its notes tell the engine (OwnFile); the window
    // holds it between the tries.
    request.Owner = files_.OwnerOf(item.IndexText(), item.Get(Field::URL));
    startedPolicy_[s] = request.SameFileName;
    if (!request.Folder.IsValid() || !request.FolderRuleKnown) {
        failStart(slot, DownloadErrors::FolderUnusable, url);
        return;
    }
    if (request.ProxyMissing) {
        failStart(slot, DownloadErrors::ProxyHalfGiven, url);
        return;
    }
    // A folder whose volume is gone is made nowhere; the engine refuses it.
    SaveVolume::Prepare(request.Folder);
    if (!request.UseCurl && DownloadSocket1(slot).ConnectionCheck) {
        failStart(slot, DownloadErrors::SocketError, url);
        return;
    }
    p_DownloadComplete[s] = false;
    p_DownloadCRCComplete[s] = false;
    outcome_[s] = {};
    if (request.UseCurl) {
        request.ApplyTo(curlShell1(slot));
        curlShell1(slot).MP_DownloadStart(url, request.Folder, request.ProxyHost, request.ProxyPort,
                                          request.Referer);
    } else {
        request.ApplyTo(DownloadSocket1(slot));
        DownloadSocket1(slot).MP_DownloadStart(url, request.Folder, request.ProxyHost,
                                               request.ProxyPort, request.Referer);
    }
}

std::string DownloadWindowM::MP_RefererSet(const std::string& rule, const std::string& url) {
    return ItemReferer::For(rule, url);
}

// --------------------------------------------------------- URL translation

std::string DownloadWindowM::MP_URLhenkan(const std::string& url, std::string& fileName,
                                          const std::string& referer, const std::string& index,
                                          int slot) {
    bool sourceGet = false;
    bool headerCheck = false;
    std::string scriptName;
    std::string container;
    std::string formText;
    std::string scriptReferer = referer;
    int splitNo = 0;
    fileName.clear();
    const std::string out = myglobal::MG_ScriptURLTranslation(
        url, sourceGet, fileName, scriptName, splitNo, container, headerCheck, formText, nullptr,
        scriptReferer, p_SetCookie);
    if (sourceGet || headerCheck) {
        MP_SourceGetThread(out, splitNo, scriptName, url, container, headerCheck, formText, index,
                           slot);
        return {};
    }
    return out;
}

void DownloadWindowM::MP_SourceGetThread(const std::string& url, int splitNo,
                                         const std::string& scriptName,
                                         const std::string& originalURL,
                                         const std::string& container, bool headerCheck,
                                         const std::string& formText, const std::string& indexLabel,
                                         int slot) {
    if (slot >= 0) {
        // With every page-source socket busy the item does not wait in its
        // slot: it fails like a fetch that failed and is retried later.
        bool free = false;
        for (int i = 0; i < SoceGetHTTPSocket1Count() && !free; ++i)
            free = !SoceGetHTTPSocket1(i).ActiveCheck();
        if (!free)
            return;
    }
    std::shared_ptr<SoceGetThread> t = soceGetGlue_.NewSoceGetThread();
    t->p_DownloadWindowM = &soceGetGlue_;
    // The window's proxy, also one that leads nowhere (which the page's
    // socket refuses), stands for the settings' in the thread.
    const myglobal::ProxyTarget proxy = MItemRequest::WindowProxy(*this);
    t->p_Proxy = proxy.host;
    t->p_ProxyPort = proxy.port;
    if (p_RefererCheck == 0)
        t->p_Referer = MP_RefererSet(p_Referer, url);
    t->p_URL = rt::NthFieldB(url, "#", 1);
    t->p_ScriptName = scriptName;
    t->p_SplitNo = splitNo;
    t->p_OriginalURL = originalURL;
    t->p_Container = container;
    t->p_HeaderCheck = headerCheck;
    t->p_FormSendText = formText;
    t->p_IndexLabel = indexLabel;
    t->p_DownloadSocektIndex = slot;
    for (const std::string& entry : p_SetCookie) {
        if (myglobal::MG_Cookie(t->p_URL, entry))
            t->p_Cookie.push_back(rt::NthFieldB(entry, "\x01", 2));
        rt::yieldToLoop();
    }
    if (slot >= 0) {
        std::erase_if(pageFetches_, [](const auto& f) { return f.first.expired(); });
        pageFetches_.emplace_back(t, indexLabel);
    }
    t->Run();
}

bool DownloadWindowM::itemHasPageFetch(const std::string& index) const {
    for (const auto& [weak, item] : pageFetches_) {
        if (item != index)
            continue;
        const std::shared_ptr<SoceGetThread> t = weak.lock();
        if (!t)
            continue;
        if (!t->Ended())
            return true;
        for (int i = 0; i < SoceGetHTTPSocket1Count(); ++i) {
            const SoceGetHTTPSocket& socket = SoceGetHTTPSocket1(i);
            if (socket.ActiveCheck() && socket.p_Thread == t)
                return true;
        }
    }
    return false;
}

// Ends the page fetches working for the item `index` ("" for every item):
// their threads are killed and their sockets reset, so none starts the item.
void DownloadWindowM::cancelPageFetches(const std::string& index) {
    for (auto& [weak, item] : pageFetches_) {
        if (!index.empty() && item != index)
            continue;
        const std::shared_ptr<SoceGetThread> t = weak.lock();
        if (!t)
            continue;
        for (int i = 0; i < SoceGetHTTPSocket1Count(); ++i) {
            SoceGetHTTPSocket& socket = SoceGetHTTPSocket1(i);
            if (socket.p_Thread == t) {
                socket.MP_Initialize();
                socket.p_Thread.reset();
            }
        }
        t->Kill();
        weak.reset();
    }
    std::erase_if(pageFetches_, [](const auto& f) { return f.first.expired(); });
}

// A turn after a page fetch has ended: an item still converting in its slot
// with no fetch left for it has no URL coming, and fails.
void DownloadWindowM::watchConversions() {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!p_DLSocketWorkCheck[static_cast<std::size_t>(slot)])
            continue;
        const int row = rowOfSlot(slot);
        if (row < 0)
            continue;
        const std::string index = ListBox1().Cell(row, 3);
        ListInfoRecord item(p_ListInfo, index);
        if (item.Get(Field::Status) == ListInfoRecord::kTranslating && !itemHasPageFetch(index))
            failStart(slot, DownloadErrors::BadURL, item.Get(Field::URL));
    }
}

// ------------------------------------------------------------------ outcome

void DownloadWindowM::MP_Error(int slot, const std::string& message) {
    const auto s = static_cast<std::size_t>(slot);
    const std::string failure =
        pref() && pref()->MDErrorLogPrint == 1 ? message : std::string("エラー");
    const int row = rowOfSlot(slot);
    if (row >= 0) {
        ListInfoRecord item(p_ListInfo, ListBox1().Cell(row, 3));
        if (!item.Has(Field::RetryCount))
            item.Set(Field::RetryCount, "0");
        const double n = std::trunc(rt::Val(item.Get(Field::RetryCount))) + 1;
        item.Set(Field::RetryCount, rt::Str(n));
        const double limit =
            item.Has(Field::RetryLimit) ? rt::Val(item.Get(Field::RetryLimit)) : p_Retry;
        if (!(n > limit)) {
            ListBox1().SetCell(row, 2, "再試行 " + rt::Str(n));
            queue_.SetStatus(item.IndexText(), ListInfoRecord::kRetryWait, row);
            item.Set(Field::RetryTimerMark, "0");
        } else {
            files_.Ended(item.IndexText(), true);
            ListBox1().SetCell(row, 2, failure);
            item.Set(Field::StatusText, failure);
            queue_.SetStatus(item.IndexText(), ListInfoRecord::kFailed, row);
            item.Remove(Field::RetryTimerMark);
            if (MP_AllStopSerch()) {
                p_ListLabel[s] = 0;
                p_DLSocketWorkCheck[s] = false;
                if (p_DownloadStartCheck)
                    MP_AllStop(true);
                return;
            }
        }
    }
    p_ListLabel[s] = 0;
    p_DLSocketWorkCheck[s] = false;
    if (!p_DownloadStartCheck)
        return;
    if (!p_AllDownloadComplete)
        runDispatcher(slot);
    MP_AllDownloadComplete(slot);
}

bool DownloadWindowM::MP_AllStopSerch() {
    return !queue_.AnyUnfinished();
}

void DownloadWindowM::MP_DownloadComplete(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    files_.Ended(ListInfoRecord::IndexText(p_ListLabel[s]), false);
    const int row = rowOfSlot(slot);
    if (row >= 0) {
        ListInfoRecord item(p_ListInfo, ListBox1().Cell(row, 3));
        if (p_OneItemCompleteDelete == 1) {
            item.RemoveAll();
            const int now = queue_.RowOfIndex(p_ListLabel[s]);
            if (now >= 0)
                ListBox1().RemoveRow(now);
            StaticText3().SetText(std::to_string(p_DownloadCompleteCount) + "/" +
                                  std::to_string(ListBox1().ListCount()));
        } else {
            queue_.SetStatus(item.IndexText(), ListInfoRecord::kComplete, row);
            if (item.Has(Field::RetryCount))
                item.Set(Field::RetryCount, "0");
            item.Remove(Field::RetryTimerMark);
            const std::string text = p_DownloadCRCComplete[s] ? "検査完了" : "完了";
            ListBox1().SetCell(row, 2, text);
            item.Set(Field::StatusText, text);
        }
    }
    p_ListLabel[s] = 0;
    if (p_AllDownloadComplete)
        runCompletionCheck(slot);
    DLSTimer(slot).SetPeriod(2000);
    DLSTimer(slot).SetMode(rt::Timer::ModeSingle);
}

void DownloadWindowM::MP_AllDownloadComplete(int slot) {
    if (!p_DownloadStartCheck)
        return;
    if (ListBox1().ListCount() == 0) {
        MP_AllStop(true);
        return;
    }
    if (!p_AllDownloadComplete)
        return;
    p_DownloadStopCheck[static_cast<std::size_t>(slot)] = true;
    if (ListBox1().ListCount() > 1)
        for (int i = 0; i <= p_MaxDownload && i < kSlots; ++i)
            if (!p_DownloadStopCheck[static_cast<std::size_t>(i)])
                return;
    MP_AllStop(true);
}

// ------------------------------------------------------------- timed start
