// The events of the slots' engines in DownloadWindowM: the socket engine and
// the curl engine show their transfer on the slot's controls and in the
// queue list, and hand the item's outcome to MP_DownloadComplete or MP_Error;
// the page-source sockets write their trace. The progress texts themselves
// are multi/MProgressTexts.
//
// The history line of a file is written when its outcome is settled: for the
// socket engine at the end of the connection that completed it, so a
// transfer that fails after all is never logged "OK". A DownloadError frees
// nothing at once: the slot stays busy until MP_Error has settled the item,
// and the Error the socket raises after a checksum mismatch reports nothing
// more, so the mismatch is not taken for a lost connection.
#include "multi/ui/DownloadWindowM.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/LogWindowFeed.h"
#include "common/PlatformServices.h"
#include "multi/ListInfoRecord.h"
#include "multi/MProgressTexts.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/OwnFile.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

using Field = ListInfoRecord::Field;

namespace {

// The socket engine's message for a code; codes without their own text give
// the HTTP reason. Codes 6 (but for a 416) and 12 complete the item.
std::string socketMessage(int code, const std::string& reason) {
    switch (code) {
    case 0:
        return "Content-Length不明";
    case 1:
        return "Content-Lengthサイズ異常";
    case 2:
        return "URL異常";
    case 3:
        return "ダウンロードフォルダ不明";
    case 4:
        return "ダウンロードファイル不明";
    case 6:
        // Only a policy that needs a free numbered name fails with it.
        return reason.empty() ? "同名ファイル存在" : reason;
    case 10:
        return "プロキシ不正";
    case 11:
        return "タイムアウト";
    case 13:
        return "リダイレクト制限エラー";
    case 14:
        return "BASIC認証エラー";
    case 15:
        return "CRC/MD5ハッシュ不一致";
    case 16:
        return "リダイレクト数制限";
    case 17:
        return "Socket Error";
    default:
        return reason;
    }
}

// The curl engine's texts, its own table; "" outside 0 to 17.
std::string curlMessage(int code) {
    static const char* const kTexts[] = {
        "Content-Length不明",         "Content-Lengthサイズ異常", "URL異常",
        "ダウンロードフォルダ不明",   "ダウンロードファイル不明", "Headerエラー",
        "同名ファイル存在",           "Bad Requestエラー",        "403　ファイル不明",
        "404　ファイル不明",          "プロキシが不正です",       "タイムアウト",
        "サイズ制限で制限されました", "リダイレクト制限エラー",   "BASIC認証エラー",
        "CRC/MD5ハッシュ不一致",      "リダイレクト数制限",       "Socket Error",
    };
    if (code < DownloadErrors::kFirstCode || code > DownloadErrors::kLastCode)
        return {};
    return kTexts[code];
}

// The text of a connection lost before the file was whole.
const char* const kLostConnection = "不明切断";

// The endings the user chose: a file of the same name not downloaded again
// (only under the policy that says so, `policy` being the one the engine ran
// under), a file not above the size limit. A 416 (named by its status) is
// none: a file already whole is reported complete by the engine itself.
// Under any other policy the same code means that no free numbered name was
// left: a failure.
bool completes(int code, const std::string& reason, int policy) {
    return (code == DownloadErrors::SameNameOrRange && reason.empty() && policy == 1) ||
           code == DownloadErrors::SizeRestricted;
}

// The item's status text for a failure: its message, and for a socket
// error whose certificate was refused (the engine's reason names why) the
// reasons too.
std::string shownFailure(int code, const std::string& message, const std::string& reason) {
    return code == DownloadErrors::SocketError ? CertificateRefusal::StatusText(message, reason)
                                               : message;
}

// A failure worth a line in both logs: every code up to 17. A connection
// closed before the body was whole (17) is a failure the user must be able
// to find in the history too, as the single-download window writes it.
void logFailure(const std::string& url, const std::string& fileName, const std::string& text) {
    LogModule::MG_ErrorLogPrint("Download Error(M) - " + url + "    " + text);
    LogModule::MG_Log("Error " + text, url, fileName, "");
}

} // namespace

// ------------------------------------------------------------ slot display

// The size column as the item's record keeps it too, so that a saved queue
// shows it again when it is restored.
void DownloadWindowM::MP_DownloadSize(int slot, const std::string& text) {
    const int row = rowOfSlot(slot);
    if (row < 0)
        return;
    ListBox1().SetCell(row, 1, text);
    ListInfoRecord(p_ListInfo, ListBox1().Cell(row, 3)).Set(Field::SizeText, text);
}

std::string DownloadWindowM::MP_SpeedCheck(int slot, double saved) {
    const auto s = static_cast<std::size_t>(slot);
    if (!(p_SpeedTicks[s] > 0))
        return {};
    return multi::SpeedText(static_cast<double>(rt::Ticks()) - p_SpeedTicks[s],
                            saved - p_SpeedResumeSize[s]);
}

std::string DownloadWindowM::MP_RemainTime(int, double total, double saved, int speed) {
    return multi::RemainTime(total, saved, speed);
}

// ------------------------------------------------------------ socket engine

void DownloadWindowM::DownloadSocket1_Connected(int slot) {
    ProgressBar1(slot).SetMaximum(0);
    ProgressBar1(slot).SetVisible(true);
    PushButton2(slot).SetVisible(true);
}

void DownloadWindowM::DownloadSocket1_I_DownloadStart(int slot, double total, double resumedFrom,
                                                      const std::string& fileName) {
    const auto s = static_cast<std::size_t>(slot);
    StaticText1(slot).SetText(fileName);
    p_DownloadComplete[s] = false;
    p_DownloadCRCComplete[s] = false;
    // The tick count is never 0 once the program runs for a tick; 1 keeps
    // "a transfer runs" apart from "none" in the first tick.
    p_SpeedTicks[s] = std::max<double>(1, static_cast<double>(rt::Ticks()));
    p_SpeedResumeSize[s] = resumedFrom;
    progressPace_[s].Reset();
    announcedTotal_[s] = total;
    if (total > -1) {
        ProgressBar1(slot).SetMaximum(100);
        ProgressBar1(slot).SetValue(0);
        MP_DownloadSize(slot, p_DownloadwindowMkeika == 1 ? "0/" + multi::KB(total) + " KB"
                                                          : multi::KB(total) + " KB");
    } else {
        p_PrintDownloadSize[s] = "0 KB/サイズ不明";
    }
    const int row = rowOfSlot(slot);
    if (row >= 0) {
        const std::string index = ListBox1().Cell(row, 3);
        ListInfoRecord(p_ListInfo, index).Set(Field::RetryTimerMark, "0");
        const DownloadSocket& socket = DownloadSocket1(slot);
        files_.Began(index, ListInfoRecord(p_ListInfo, index).Get(Field::URL),
                     socket.DownloadFolder.Child(fileName));
    }
}

void DownloadWindowM::DownloadSocket1_I_FileSize(int slot, double total, double saved) {
    const auto s = static_cast<std::size_t>(slot);
    if (!progressPace_[s].Due() && !(total > 0 && saved >= total))
        return;
    const std::string size = multi::SizeText(total, saved);
    if (total > -1)
        ProgressBar1(slot).SetValue(multi::Percent(saved, total));
    if (p_DownloadwindowMkeika == 1) {
        p_PrintDownloadSize[s] = size;
        MP_DownloadSize(slot, size);
    }
    const std::string speed = MP_SpeedCheck(slot, saved);
    const std::string left = MP_RemainTime(slot, total, saved, static_cast<int>(rt::Val(speed)));
    StaticText2(slot).SetText(left + "    " + speed + " KB/s" + "    " + size);
}

void DownloadWindowM::DownloadSocket1_DownloadComplete(int slot, double saved, bool hashChecked) {
    const auto s = static_cast<std::size_t>(slot);
    p_DownloadComplete[s] = true;
    if (hashChecked)
        p_DownloadCRCComplete[s] = true;
    const DownloadSocket& socket = DownloadSocket1(slot);
    outcome_[s].result = hashChecked ? "OK 検証済" : "OK";
    outcome_[s].url = socket.OriginalURL;
    outcome_[s].fileName = socket.FileName;
    outcome_[s].size = multi::KB(saved) + " KB";
    if (saved > -1) {
        p_PrintDownloadSize[s] = multi::KB(saved) + " KB";
        MP_DownloadSize(slot, p_PrintDownloadSize[s]);
    }
}

void DownloadWindowM::DownloadSocket1_Error(int slot) {
    const auto s = static_cast<std::size_t>(slot);
    if (outcome_[s].errorReported) {
        outcome_[s].errorReported = false;
        return;
    }
    StaticText1(slot).SetText("");
    StaticText2(slot).SetText("");
    ProgressBar1(slot).SetVisible(false);
    ProgressBar1(slot).SetMaximum(0);
    PushButton2(slot).SetVisible(false);
    p_SpeedTicks[s] = 0;
    p_SpeedResumeSize[s] = 0;
    if (!p_DownloadComplete[s]) {
        StaticText2(slot).SetText("コネクション切断" +
                                  std::to_string(DownloadSocket1(slot).LastErrorCode()));
        // A connection lost before the file was whole is a failed attempt
        // like any other: both logs name it.
        if (const int row = rowOfSlot(slot); row >= 0)
            logFailure(ListInfoRecord(p_ListInfo, ListBox1().Cell(row, 3)).Get(Field::URL), "",
                       kLostConnection);
        if (s < p_ErrorNextTimer.size()) {
            ErrorNextTimer& t = *p_ErrorNextTimer[s];
            t.p_DownloadWindowM = this;
            t.p_Index = slot;
            t.p_ErrorStr = kLostConnection;
            t.SetPeriod(500);
            t.SetMode(rt::Timer::ModeSingle);
        }
        return;
    }
    const SlotOutcome done = outcome_[s];
    outcome_[s] = {};
    LogModule::MG_Log(done.result, done.url, done.fileName, done.size);
    finishSlotItem(slot);
}

// The completed item counted and settled, the slot's controls cleared.
void DownloadWindowM::finishSlotItem(int slot) {
    StaticText2(slot).SetText("");
    ++p_DownloadCompleteCount;
    StaticText3().SetText(std::to_string(p_DownloadCompleteCount) + "/" +
                          std::to_string(ListBox1().ListCount()));
    MP_DownloadComplete(slot);
    PushButton2(slot).SetVisible(false);
}

// A try that failed before its first byte may have gone on with the item's
// own part all the same (a continue the server refused): the window holds
// it across the item's tries, and a failure for good takes a part written
// aside with it, as for any part the item wrote.
void DownloadWindowM::holdOwnPart(int slot, const rt::FolderItem& part) {
    const int row = rowOfSlot(slot);
    if (row < 0 || !part.IsValid() || !part.Exists())
        return;
    const std::string index = ListBox1().Cell(row, 3);
    const std::string url = ListInfoRecord(p_ListInfo, index).Get(Field::URL);
    if (OwnFile::Read(part).owner == files_.OwnerOf(index, url).key)
        files_.Began(index, url, part);
}

void DownloadWindowM::DownloadSocket1_DownloadError(int slot, int code, const std::string& fileName,
                                                    const std::string& url,
                                                    const std::string& reason) {
    const auto s = static_cast<std::size_t>(slot);
    const int policy = startedPolicy_[s];
    holdOwnPart(slot, DownloadSocket1(slot).OwnPartGoneOn);
    MP_Stop(slot);
    if (completes(code, reason, policy)) {
        // MP_Stop freed the slot; its restart timer frees it again in 2 s.
        p_DLSocketWorkCheck[s] = true;
        finishSlotItem(slot);
        MP_AllDownloadComplete(slot);
        return;
    }
    const std::string message = socketMessage(code, reason);
    if (code <= DownloadErrors::SocketError)
        logFailure(url, fileName, message);
    p_DLSocketWorkCheck[s] = true;
    outcome_[s].errorReported = true;
    if (s < p_ErrorNextTimer.size()) {
        ErrorNextTimer& t = *p_ErrorNextTimer[s];
        t.p_DownloadWindowM = this;
        t.p_Index = slot;
        t.p_ErrorStr = shownFailure(code, message, reason);
        t.SetPeriod(100);
        t.SetMode(rt::Timer::ModeSingle);
    }
}

// -------------------------------------------------------------- curl engine

void DownloadWindowM::curlShell1_DownloadStart(int slot, const std::string& name,
                                               const rt::FolderItem&) {
    const auto s = static_cast<std::size_t>(slot);
    ProgressBar1(slot).SetMaximum(100);
    ProgressBar1(slot).SetVisible(true);
    ProgressBar1(slot).SetValue(0);
    PushButton2(slot).SetVisible(true);
    StaticText1(slot).SetText(name);
    p_DownloadComplete[s] = false;
    p_DownloadCRCComplete[s] = false;
    p_SpeedTicks[s] = std::max<double>(1, static_cast<double>(rt::Ticks()));
    // The retry count goes on across attempts: a failure that repeats after
    // every start (a checksum mismatch) still reaches the retry limit.
    const int row = rowOfSlot(slot);
    if (row >= 0) {
        const std::string index = ListBox1().Cell(row, 3);
        ListInfoRecord(p_ListInfo, index).Set(Field::RetryTimerMark, "0");
        // The name written, also where a save-as name was asked for.
        const curlShell& shell = curlShell1(slot);
        files_.Began(index, ListInfoRecord(p_ListInfo, index).Get(Field::URL),
                     shell.DownloadFolder.Child(shell.FileName));
        announcedTotal_[s] = shell.TotalFileSize;
    }
}

void DownloadWindowM::curlShell1_DownloadProcess(int slot, int percent, const std::string& sizes,
                                                 const std::string& timeLeft,
                                                 const std::string& speed, const std::string&) {
    ProgressBar1(slot).SetValue(percent);
    if (p_DownloadwindowMkeika == 1) {
        p_PrintDownloadSize[static_cast<std::size_t>(slot)] = sizes;
        MP_DownloadSize(slot, sizes);
    }
    StaticText2(slot).SetText("残:" + timeLeft + "    " + speed + "    " + sizes);
}

void DownloadWindowM::curlShell1_Completed(int slot, const std::string&, bool hashChecked,
                                           double total, const rt::FolderItem& folder) {
    const auto s = static_cast<std::size_t>(slot);
    const curlShell& shell = curlShell1(slot);
    if (shell.CommentCheck == 1 && folder.IsValid())
        myglobal::MG_Comment(folder.Child(shell.FileName), shell.GetURL);
    p_DownloadComplete[s] = true;
    if (hashChecked)
        p_DownloadCRCComplete[s] = true;
    LogModule::MG_Log(hashChecked ? "OK 検証済" : "OK", shell.GetURL, shell.FileName,
                      total > -1 ? multi::KB(total) + " KB" : "");
    MP_DownloadSize(slot, rt::NthFieldB(p_PrintDownloadSize[s], "/", 2));
    StaticText1(slot).SetText("");
    StaticText2(slot).SetText("");
    ProgressBar1(slot).SetVisible(false);
    ProgressBar1(slot).SetMaximum(0);
    PushButton2(slot).SetVisible(false);
    p_SpeedTicks[s] = 0;
    p_SpeedResumeSize[s] = 0;
    if (total > -1) {
        p_PrintDownloadSize[s] = multi::KB(total) + " KB";
        MP_DownloadSize(slot, p_PrintDownloadSize[s]);
    }
    finishSlotItem(slot);
}

void DownloadWindowM::curlShell1_DownloadError(int slot, int code, const std::string& fileName,
                                               const std::string& url, const std::string& reason) {
    const auto s = static_cast<std::size_t>(slot);
    const int policy = startedPolicy_[s];
    holdOwnPart(slot, curlShell1(slot).OwnPartGoneOn);
    MP_Stop(slot);
    if (completes(code, reason, policy)) {
        p_DLSocketWorkCheck[s] = true;
        finishSlotItem(slot);
        MP_AllDownloadComplete(slot);
        return;
    }
    const std::string message = curlMessage(code);
    if (code <= DownloadErrors::SocketError)
        logFailure(url, fileName, message);
    StaticText2(slot).SetText("コネクション切断");
    p_DLSocketWorkCheck[s] = true;
    MP_Error(slot, shownFailure(code, message, reason));
}

// ------------------------------------------------------ page-source sockets

namespace {

bool traceOn() {
    const prefa* p = myglobal::Pref;
    return p && p->Debug == 1 && myglobal::g_LogwindowCheck && p->DebugHTTPLog &&
           LogModule::LogWindow();
}

void trace(const std::string& header, const std::string& body) {
    LogModule::LogWindow()->MP_print(header + "\r" + body + "\r");
}

std::string peer(const SoceGetHTTPSocket& socket) {
    return "Address: " + socket.Address + "  Port: " + std::to_string(socket.Port);
}

} // namespace

void DownloadWindowM::SoceGetHTTPSocket1_Connected(int index) {
    if (traceOn())
        trace("---Connected---------------------------------------",
              peer(SoceGetHTTPSocket1(index)));
}

void DownloadWindowM::SoceGetHTTPSocket1_Error(int index) {
    if (traceOn())
        trace("---DisConnected---------------------------------------",
              peer(SoceGetHTTPSocket1(index)));
    conversionWatch_.SetMode(rt::Timer::ModeSingle);
}

// The socket has already masked the credentials of the request's
// Authorization lines.
void DownloadWindowM::SoceGetHTTPSocket1_Get(int, const std::string& request) {
    if (traceOn())
        trace("---Send------------------------------------", LogModule::HideSecrets(request));
}

void DownloadWindowM::SoceGetHTTPSocket1_GotData(int, const std::string& raw) {
    if (traceOn())
        trace("---Receive-----------------------------------", raw);
}

void DownloadWindowM::SoceGetHTTPSocket1_DownloadError(int, int, const std::string&) {
    conversionWatch_.SetMode(rt::Timer::ModeSingle);
}

void DownloadWindowM::wirePageSourceErrors() {
    soceGetHTTPSocket1_.Bind(
        &InfoDownloadSocket::DownloadError,
        [this](int i, int code, const std::string&, const std::string& url, const std::string&,
               const std::string&) { SoceGetHTTPSocket1_DownloadError(i, code, url); });
    conversionWatch_.SetPeriod(1);
    conversionWatch_.Action = [this] {
        watchConversions();
    };
}
