// The engine side of the single-download window: stopping every transfer,
// the start/stop button, the queue's steps from one item to the next, the
// timers, the item's download folder and referer, and the progress texts.
// The transfers themselves are in DownloadWindowTransfer.cpp (one connection
// and the probe) and DownloadWindowSegments.cpp (split downloads).

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/PlatformServices.h"
#include "common/ProgressTexts.h"
#include "common/TextCharset.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/URLIntake.h"
#include "net/DirCreateClass.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/InfoDownloadSocket.h"
#include "net/RefererRule.h"
#include "net/SaveVolume.h"
#include "net/SpeedDownloadSocket.h"
#include "runtime/StandardFolders.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "runtime/ui/Keyboard.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"
#include "single/DownloadMessages.h"
#include "single/SchemeRepair.h"
#include "single/TimerInterval.h"
#include "transfer/FileJointThread.h"
#include "transfer/curlShell.h"

namespace {

const char* const kStart = "ダウンロード";
const char* const kStop = "中止";

} // namespace

void DownloadWindow::MP_Stop() {
    ++itemSerial_;
    DownloadSocket1().MP_Initialize();
    InfoDownloadSocket1().MP_Initialize();
    InfoDownloadSocket2().MP_Initialize();
    curlShell1().MP_Initialize();
    ProgressBar1().SetVisible(false);
    ProgressBar1().SetMaximum(0);
    EditField1().SetReadOnly(false);
    p_FileName.clear();
    p_FileSize = 0;
    p_SpeedTicks = 0;
    p_AllSpeedSize = 0;
    p_AllSpeedResumeSize = 0;
    p_CRC.clear();
    p_BunkatsuMaeKakunin = false;
    p_BunkatsumaeHash.clear();
    ifRange_.clear();
    segmentAnswerForeign_ = false;
    progressPace_.Reset();
    p_ModifiedDate.reset();
    p_OriginalURL.clear();
    p_AddresshenkanStartCheck = false;
    // Steps of the item that ends here answer nobody any more (their ids
    // carry the stop count); those of an intake go on.
    std::erase_if(sourceSteps_, [](const auto& entry) { return entry.first.front() != '@'; });
    if (myglobal::Pref->WindowCookieClear == 1)
        MP_WindowCookieClear();
    for (int i = 0; i < 5; ++i) {
        SpeedDownloadSocket1(i)->MP_Initialize();
        SpeedcurlShell(i)->MP_Initialize();
        SegmentRestartTimer_[static_cast<std::size_t>(i)]->SetMode(rt::Timer::ModeOff);
        p_Segment[i] = 0;
        p_SegmentDLcomplete[i] = false;
        p_DownloadSize[i] = 0;
        p_SpeedResumeSize[i] = 0;
        p_SegmentStart[i] = 0;
        p_SegmentRestarts[i] = 0;
        ProgressBar2(i)->SetVisible(false);
        ProgressBar2(i)->SetMaximum(0);
    }
    // A stop ends the join: one that has not moved its file leaves the five
    // segments as they were for the next start; one that has, has put the
    // file in place and is logged, but ends no next item. The objects are
    // let go later, since the join may be the very caller of this stop.
    if (p_FileJointThread) {
        p_FileJointThread->Kill();
        retiredJoins_.push_back(std::move(p_FileJointThread));
        p_FileJointThread.reset();
    }
    if (jointWindow_) {
        retiredJoins_.push_back(std::move(jointWindow_));
        jointWindow_.reset();
    }
    p_DownloadFolder = rt::FolderItem();
    p_SegmentDownloadFolder = rt::FolderItem();
    segmentsDecided_ = rt::FolderItem();
    p_TargetFolder = rt::FolderItem();
    p_DownloadStartCheck = false;
    p_DownloadComplete = false;
    bodyStarted_ = false;
    SegmentCheckTimer().SetMode(rt::Timer::ModeOff);
    p_SegmentCheckTimerCount = 0;
    Refresh();
}

void DownloadWindow::MP_BunkatuCheck(bool split) {
    p_bunkatuDL = split ? 0 : 1;
}

void DownloadWindow::CheckBox1_Action(rt::CheckBox& box) {
    MP_BunkatuCheck(box.Value());
}

void DownloadWindow::MP_WindowCookieClear() {
    p_Cookie.clear();
    SetTitle("Downloader");
}

// ------------------------------------------------------- start and the queue

void DownloadWindow::MP_StartPush() {
    p_itijiBunkatsuDLStop = false;
    DownloadWindowRetryTimer().SetMode(rt::Timer::ModeOff);
    Timer_Interval().SetMode(rt::Timer::ModeOff);
    p_RetryCount = 0;
    closeRetries_ = 0;
    MP_TotalCountInfo(false);
    if (p_DownloadStartCheck || PushButton1().Caption() == kStop) {
        StaticText4().SetText(kStop);
        PushButton1().SetCaption(kStart);
        MP_Stop();
        // The item's files stay its own by their notes for its next start.
        files_.Stopped(p_StageIndex);
        return;
    }
    p_FailedItemCount = 0;
    MP_ListSave();
    MP_DownloadSelect(true);
}

void DownloadWindow::PushButton1_Action(rt::PushButton&) {
    if (rt::Keyboard::AsyncOptionKey()) {
        const std::string url = EditField1().URL();
        // Only what a browser should open goes to the desktop.
        if (rt::StartsWithCI(url, "http://") || rt::StartsWithCI(url, "https://") ||
            rt::StartsWithCI(url, "ftp://"))
            rt::DesktopServices::OpenWebPage(url);
        return;
    }
    MP_StartPush();
}

void DownloadWindow::MP_DownloadSelect(bool startNow) {
    MP_Stop();
    if (!startNow) {
        if (ListBox1().ListCount() == 0) {
            const prefa& pref = *myglobal::Pref;
            p_itijiBunkatsuDLStop = false;
            StaticText4().SetText(DownloadMessages::EndOfQueue(p_FailedItemCount));
            EditField1().SetURL("");
            for (int n = 0; n <= 23; ++n) {
                p_ListInfo->Remove(p_StageIndex + "#" + std::to_string(n));
                rt::yieldToLoop();
            }
            if (pref.CompleteSound == 1)
                rt::DesktopServices::Beep();
            if (pref.CompleteFolderOpen == 1)
                MP_DLfolderOpen();
            MP_ListSave();
            if (pref.AppLaunch == 1)
                myglobal::MG_AppLaunch(pref.AppLaunchPath);
            MP_TotalCountInfo(false);
            PushButton1().SetCaption(kStart);
            if (pref.DLendWindowClose == 1)
                WindowCloseTimer().SetMode(rt::Timer::ModeSingle);
            return;
        }
        StaticText4().SetText("ダウンロード中");
    }
    if (!MP_URLhokan()) {
        const prefa& pref = *myglobal::Pref;
        StaticText4().SetText("ダウンロードエラー");
        if (pref.CompleteSound == 1)
            rt::DesktopServices::Beep();
        if (pref.CompleteFolderOpen == 1)
            MP_DLfolderOpen();
        return;
    }
    StaticText1().SetText("");
    p_DownloadStartCheck = true;
    MP_TotalCountInfo(false);
    if (startNow) {
        MP_DownloadSelect2(true);
        return;
    }
    StaticText4().SetText("次のダウンロード待ち");
    Timer_Interval().FirstCheck = false;
    Timer_Interval().SetMode(rt::Timer::ModeOff);
    Timer_Interval().SetPeriod(std::max(0, myglobal::Pref->DownloadInterval) * 1000);
    Timer_Interval().SetMode(rt::Timer::ModeSingle);
}

bool DownloadWindow::MP_URLhokan() {
    if (EditField1().URL().empty()) {
        for (int n = 0; n <= 23; ++n) {
            p_ListInfo->Remove(p_StageIndex + "#" + std::to_string(n));
            rt::yieldToLoop();
        }
        SelListBox& list = ListBox1();
        if (list.ListCount() == 0)
            return false;
        // An item left unfinished (stopped, its URL cleared) leaves no part
        // written aside.
        itemEnded(p_StageIndex, true);
        EditField1().SetURL(list.Cell(0, 0));
        p_StageIndex = list.Cell(0, 1);
        closeRetries_ = 0;
        list.RemoveRow(0);
    }
    // A URL typed into the field ends where typed text ends one (an
    // ideographic space after it, blanks at its ends).
    EditField1().SetURL(SchemeRepair::Repair(URLIntake::TypedURL(EditField1().URL())));
    return true;
}

void DownloadWindow::MP_DownloadSelect2(bool startNow) {
    if (!MP_URLhokan()) {
        MP_DownloadSelect(false);
        return;
    }
    if (!p_AddresshenkanStartCheck)
        p_OriginalURL = EditField1().URL();
    if (myglobal::Pref->URLTranslation == 1 && myglobal::Pref->URLTranslationTiming == 1 &&
        !translateAtDispatch())
        return;
    MP_TotalCountInfo(false);
    MP_MemURL(p_OriginalURL);
    MP_DownloadFolder();
    if (!p_DownloadFolder.IsValid())
        return;
    const std::string url = EditField1().URL();
    if (rt::StartsWithCI(url, "ftp://")) {
        MP_SigleDownloadStart(startNow, true);
        return;
    }
    if (rt::StartsWithCI(url, "mms://")) {
        // Nothing here fetches such an address; the queue must not stall on it.
        abandonItem(DownloadMessages::Message(DownloadErrors::BadURL, ""), "", "");
        return;
    }
    const std::string post = p_StageIndex + "#23";
    if ((p_ListInfo->HasKey(post) && !p_ListInfo->Value(post).empty()) || p_bunkatuDL == 1) {
        MP_SigleDownloadStart(startNow, CheckBox2().Value());
        return;
    }
    if (p_itijiBunkatsuDLStop) {
        p_itijiBunkatsuDLStop = false;
        MP_SigleDownloadStart(startNow, CheckBox2().Value());
        return;
    }
    MP_DownloadStart(startNow);
}

// Translation just before the download, in two passes: the first applies
// the scripts' answer to the current item; when a script needs a page first,
// the page-source step rewrites the item and dispatches again, and that second
// pass only checks that the scripts still give a URL. False when dispatch
// must end here (a page fetch under way, or the item failed).
bool DownloadWindow::translateAtDispatch() {
    const std::string twenty = p_StageIndex + "#20";
    std::string saveName = p_ListInfo->HasKey(twenty) ? p_ListInfo->Value(twenty) : "";
    std::string referer;
    const auto life = Life();
    const std::string answer = MP_URLhenkan(EditField1().URL(), saveName, referer);
    if (life.expired())
        return false;
    p_AddresshenkanStartCheck = !p_AddresshenkanStartCheck;
    const bool firstPass = p_AddresshenkanStartCheck;
    if (answer.empty()) {
        // A first pass without an answer waits for its page fetch; a second
        // one means the scripts gave nothing: the item fails and the queue
        // goes on rather than stalling on it.
        if (!firstPass)
            MP_TranslationFailed(p_OriginalURL, saveName);
        return false;
    }
    if (!firstPass)
        return true;
    const std::vector<std::string> lines = rt::SplitFieldsB(answer, "\r");
    const std::vector<std::string> names = rt::SplitFieldsB(saveName, "\r");
    std::string first = rt::ReplaceAllB(rt::ReplaceAllB(lines.front(), "\n", ""), "\r", "");
    EditField1().SetURL(first);
    p_ListInfo->SetValue(p_StageIndex + "#0", first);
    if (!referer.empty())
        p_ListInfo->SetValue(p_StageIndex + "#7", rt::SplitFieldsB(referer, "\r").front());
    if (!saveName.empty())
        p_ListInfo->SetValue(twenty, names.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        MP_AddDownloadItem(lines[i], referer, i < names.size() ? names[i] : "", "");
        rt::yieldToLoop();
        if (life.expired())
            return false;
    }
    return true;
}

// An item that is given up: the status line shows the message, the error log
// and the history name it, and the queue goes on after the interval.
void DownloadWindow::abandonItem(const std::string& message, const std::string& fileName,
                                 const std::string& size, const std::string& historyResult,
                                 const std::string& shown) {
    // Copies: the arguments may be members that the stop clears.
    const std::string url = myglobal::MG_textconUni(p_OriginalURL);
    const std::string text = message, name = fileName, bytes = size, result = historyResult;
    const std::string status = shown.empty() ? message : shown;
    MP_Stop();
    itemEnded(p_StageIndex, true);
    itemFailed();
    StaticText4().SetText(status);
    LogModule::MG_ErrorLogPrint(DownloadMessages::ErrorLogLine(url, text));
    LogModule::MG_Log(result.empty() ? DownloadMessages::HistoryResult(text) : result, url, name,
                      bytes);
    EditField1().SetURL("");
    MP_DownloadSelect(false);
}

void DownloadWindow::itemFailed() {
    ++p_FailedItemCount;
    StaticText5().SetText("");
}

// ------------------------------------------------------------------ timers

void DownloadWindow::AutoDownloadTimer_Action(rt::Timer&) {
    // A retry that waits is no idle window: the automatic start leaves it be.
    if (p_DownloadStartCheck || DownloadWindowRetryTimer().Mode() != rt::Timer::ModeOff)
        return;
    MP_StartPush();
}

void DownloadWindow::Timer_Interval_Action(TimerInterval& timer) {
    MP_DownloadSelect2(timer.FirstCheck);
}

void DownloadWindow::WindowCloseTimer_Action(rt::Timer&) {
    Close();
}

void DownloadWindow::DownloadWindowRetryTimer_Action(rt::Timer& timer) {
    timer.SetMode(rt::Timer::ModeOff);
    MP_DownloadSelect(true);
}

// ------------------------------------------------- folder, names, referer

void DownloadWindow::MP_DownloadFolder() {
    const prefa& pref = *myglobal::Pref;
    rt::FolderItem folder;
    if (pref.DLFolderCheck != 0) {
        const std::optional<rt::FolderItem> chosen = rt::Dialogs::SelectFolder(
            "保存したいフォルダを選択してください", "ダウンロードフォルダ選択",
            rt::SpecialFolder::Documents().Path().string(), "フォルダ選択");
        if (!chosen) {
            const std::string url = myglobal::MG_textconUni(p_OriginalURL);
            LogModule::MG_ErrorLogPrint(DownloadMessages::ErrorLogLine(url, "保存キャンセル"));
            LogModule::MG_Log("Error 保存キャンセル", url, "", "");
            MP_Stop();
            itemFailed();
            EditField1().SetURL("");
            MP_DownloadSelect(false);
            return;
        }
        folder = *chosen;
    } else if (p_ListInfo->HasKey(p_StageIndex + "#11")) {
        folder = rt::FolderItem(p_ListInfo->Value(p_StageIndex + "#11"));
    } else {
        folder = rt::FolderItem(pref.DLFolder);
    }
    SaveVolume::Prepare(folder);
    p_DownloadFolder = folder;
    p_DownloadFolder2 = folder;
}

rt::FolderItem DownloadWindow::MP_CreateDirCheck(const rt::FolderItem& folder,
                                                 const std::string& url, int rule) {
    // No folder of the rule is made where the download folder cannot be
    // saved into (its volume gone, or missing).
    if (!SaveVolume::Usable(folder))
        return {};
    DirCreateClass rules(folder, url, myglobal::Pref->ScriptSelDLFolder);
    rules.MP_ApplyRule(rule, SaveFolderRules::RuleZero::Script);
    return rules.SaveFolder;
}

std::string DownloadWindow::MP_RefererSet(const std::string& url) {
    const prefa& pref = *myglobal::Pref;
    if (pref.RefererCheck != 0)
        return {};
    auto scriptNamed = [&](const std::string& name) {
        for (const std::string& entry : pref.ScriptReferer) {
            const std::string head = rt::NthFieldB(entry, ";", 1);
            if (head.size() >= 1 && head.substr(1) == name)
                return true;
            rt::yieldToLoop();
        }
        return false;
    };
    auto apply = [&](const std::string& rule, const std::string& scriptName,
                     bool itemRule) -> std::string {
        if (std::optional<std::string> referer = RefererRule::Keyword(rule, url))
            return *referer;
        if (scriptNamed(scriptName))
            return myglobal::MG_ScriptReferer(url, scriptName);
        return itemRule ? rule : pref.Referer;
    };
    const std::string key = p_StageIndex + "#7";
    if (p_ListInfo->HasKey(key)) {
        const std::string rule = p_ListInfo->Value(key);
        return apply(rule, rule, true);
    }
    return apply(pref.Referer, pref.ScriptSelReferer, false);
}

// --------------------------------------------------------- progress texts

std::string DownloadWindow::MP_SpeedCheck(double saved) {
    return ProgressTexts::SpeedCheck(saved, p_AllSpeedResumeSize, p_SpeedTicks,
                                     static_cast<double>(rt::Ticks()));
}

std::string DownloadWindow::MP_RemainTime(double total, double saved, std::int64_t speed) {
    return ProgressTexts::RemainTime(total, saved, speed);
}
