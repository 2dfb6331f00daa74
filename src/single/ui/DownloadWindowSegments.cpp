// Split downloads of the single-download window: the start of one segment
// on its socket or curl shell, the segments' events, the check that waits
// for the five segment files to have their planned lengths, and the join.

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/ProgressTexts.h"
#include "common/RandomProxy.h"
#include "common/TextCharset.h"
#include "common/ui/allEditfield.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/FileNotes.h"
#include "net/InfoDownloadSocket.h"
#include "net/OwnFile.h"
#include "net/SpeedDownloadSocket.h"
#include "net/WriteAside.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "settings/prefa.h"
#include "single/DownloadMessages.h"
#include "single/DownloadWindowItem.h"
#include "single/SegmentPlan.h"
#include "transfer/FileJointThread.h"
#include "transfer/curlShell.h"

#include <cmath>

// The window as the join sees it, for one item. A join that ends after its
// item has ended (or after the window stopped it) moves the queue no more;
// one that has put its file in place ends the item in the history all the
// same, with the item's facts kept from the join's start.
class DownloadWindow::JointWindow : public FileJointThread::Window {
public:
    JointWindow(DownloadWindow& w, unsigned serial, rt::FolderItem folder)
        : w_(w), serial_(serial), folder_(std::move(folder)), url_(w.p_OriginalURL),
          fileName_(w.p_FileName),
          forName_(w.chosen_.forName.empty() ? w.p_FileName : w.chosen_.forName),
          fileSize_(w.p_FileSize), replaceTarget_(w.files_.JoinReplaces(w.p_StageIndex)),
          stageIndex_(w.p_StageIndex), owner_(w.itemOwner()) {}
    rt::FolderItem DownloadFolder() const override { return folder_; }
    std::optional<rt::FolderItem::Date> ModifiedDate() const override { return w_.p_ModifiedDate; }
    std::string EditField1Text() const override { return url_; }
    void SetStaticText1Text(const std::string& text) override {
        if (current())
            w_.StaticText1().SetText(text);
    }
    void MP_SegmentJointAllComplete(FileJointThread::Outcome outcome,
                                    const rt::FolderItem& joined) override {
        DownloadWindow& w = w_;
        switch (outcome) {
        case FileJointThread::Outcome::Failed:
            if (current())
                w.abandonItem("セグメント結合エラー", fileName_, "不明");
            return;
        case FileJointThread::Outcome::ChecksumMismatch:
            LogModule::MG_Log(DownloadMessages::HistoryResult("CRC/MD5不一致"),
                              myglobal::MG_textconUni(url_), fileName_, "");
            // Failed for good: the item holds its names no more.
            w.itemEnded(stageIndex_, true);
            if (!current())
                return;
            w.itemFailed();
            break;
        default: {
            // The file is logged where it stays: beside the old one when that
            // could not be replaced.
            const rt::FolderItem placed = WriteAside::Replace(replaceTarget_, joined, {});
            // Completed: the item holds its names no more, its segment
            // folder's among them, so the next split of that name has it.
            w.itemEnded(stageIndex_, false);
            const std::string name = placed.Name();
            LogModule::MG_Log(outcome == FileJointThread::Outcome::Verified ? "OK 検証済" : "OK",
                              url_, name, ProgressTexts::KBText(fileSize_));
            if (!current()) {
                // Stopped right after the move: the item is done, and a start
                // takes the next one rather than fetching it again.
                if (w.p_StageIndex == stageIndex_) {
                    w.EditField1().SetReadOnly(false);
                    w.EditField1().SetURL("");
                }
                w.splitFolders_.Settle(folder_, owner_, placed, forName_, [] {});
                return;
            }
            // The join takes a free name when the file is there already.
            w.StaticText5().SetText(name);
            // What else the item left under its name goes before the queue
            // goes on; the look for it runs off the window's thread. A stop
            // meanwhile finds the item done, as one right after the move.
            w.splitFolders_.Settle(folder_, owner_, placed, forName_,
                                   [&w, serial = serial_, stageIndex = stageIndex_] {
                                       if (serial == w.itemSerial_) {
                                           w.MP_SegmentJointAllComplete();
                                       } else if (w.p_StageIndex == stageIndex) {
                                           w.EditField1().SetReadOnly(false);
                                           w.EditField1().SetURL("");
                                       }
                                   });
            return;
        }
        }
        w.MP_SegmentJointAllComplete();
    }

private:
    bool current() const { return serial_ == w_.itemSerial_; }

    DownloadWindow& w_;
    unsigned serial_;
    rt::FolderItem folder_;
    std::string url_;
    std::string fileName_;
    // The name the item's files were begun for: its left-overs are looked
    // for under it and its numbered names.
    std::string forName_;
    double fileSize_;
    rt::FolderItem replaceTarget_;
    std::string stageIndex_;
    OwnFile::Owner owner_;
};

void DownloadWindow::bindEngineEvents() {
    // The page-source step of a translation dispatches the item it rewrote.
    DispatchCurrentItem = [this](bool startNow) {
        MP_DownloadSelect2(startNow);
    };
    DownloadSocket& s = DownloadSocket1();
    s.Connected = [this] {
        DownloadSocket1_Connected();
    };
    s.I_DownloadStart = [this](double total, double resumed, const std::string& name) {
        DownloadSocket1_I_DownloadStart(total, resumed, name);
    };
    s.I_FileSize = [this](double total, double saved) {
        DownloadSocket1_I_FileSize(total, saved);
    };
    s.DownloadComplete = [this](double saved, bool checked) {
        DownloadSocket1_DownloadComplete(saved, checked);
    };
    s.Error = [this] {
        DownloadSocket1_Error();
    };
    s.DownloadError = [this](int code, const std::string& name, const std::string& url,
                             const std::string& reason) {
        DownloadSocket1_DownloadError(code, name, url, reason);
    };
    curlShell& c = curlShell1();
    c.DownloadStart = [this](const std::string& name, const rt::FolderItem& folder) {
        curlShell1_DownloadStart(name, folder);
    };
    c.DownloadProcess = [this](int percent, const std::string& sizes, const std::string& left,
                               const std::string& speed, const std::string& received) {
        curlShell1_DownloadProcess(percent, sizes, left, speed, received);
    };
    c.DownloadError = [this](int code, const std::string& name, const std::string& url,
                             const std::string& reason) {
        curlShell1_DownloadError(code, name, url, reason);
    };
    c.Completed = [this](const std::string& output, bool checked, double total,
                         const rt::FolderItem& folder) {
        curlShell1_Completed(output, checked, total, folder);
    };
    InfoDownloadSocket& p = InfoDownloadSocket1();
    p.DownloadInfo = [this](double size, const std::string& name, int minor, const std::string& url,
                            const std::string& header, const std::optional<QDateTime>&) {
        InfoDownloadSocket1_DownloadInfo(size, name, minor, url, header);
    };
    p.DownloadError = [this](int code, const std::string& name, const std::string& url,
                             const std::string& header, const std::string& reason) {
        InfoDownloadSocket1_DownloadError(code, name, url, header, reason);
    };
    p.Error = [this] {
        InfoDownloadSocket1_Error();
    };
    for (int i = 0; i < 5; ++i) {
        SpeedDownloadSocket& seg = *SpeedDownloadSocket1(i);
        seg.ID = i;
        seg.Connected = [this, i] {
            SpeedDownloadSocket1_Connected(i);
        };
        seg.I_DownloadStart = [this, i](double, double resumed, const std::string&,
                                        const rt::FolderItem& folder) {
            SpeedDownloadSocket1_I_DownloadStart(i, resumed, folder);
        };
        seg.I_FileSize = [this, i](double, double saved) {
            MP_JointFileSizePrint(i, saved);
        };
        seg.DownloadComplete = [this, i](double) {
            SpeedDownloadSocket1_DownloadComplete(i);
        };
        seg.Error = [this, i] {
            SpeedDownloadSocket1_Error(i);
        };
        seg.DownloadError = [this, i](int code, const std::string&, const std::string& url,
                                      const std::string& reason) {
            MP_SegmentError(i, code, url, reason, SpeedDownloadSocket1(i)->AnsweredOtherBytes);
        };
        curlShell& sc = *SpeedcurlShell(i);
        sc.ID = i;
        sc.DownloadStart = [this, i](const std::string&, const rt::FolderItem& folder) {
            SpeedcurlShell_DownloadStart(i, folder);
        };
        sc.DownloadProcess = [this, i](int, const std::string&, const std::string&,
                                       const std::string&, const std::string& received) {
            SpeedcurlShell_DownloadProcess(i, received);
        };
        sc.Completed = [this, i](const std::string&, bool, double, const rt::FolderItem&) {
            SpeedcurlShell_Completed(i);
        };
        sc.DownloadError = [this, i](int code, const std::string&, const std::string& url,
                                     const std::string& reason) {
            MP_SegmentError(i, code, url, reason, SpeedcurlShell(i)->AnsweredOtherBytes);
        };
        auto& timer = SegmentRestartTimer_[static_cast<std::size_t>(i)];
        timer = std::make_unique<rt::Timer>();
        timer->Action = [this, i] {
            segmentRestartDue(i);
        };
    }
}

// ------------------------------------------------------------ segment start

void DownloadWindow::MP_SegmentDownloadStart(int i, double start) {
    const std::string url = EditField1().URL();
    if (!p_DownloadFolder.IsValid() || url.empty() || i < 0 || i > 4)
        return;
    // Every start of a segment goes into the folder decided at the split's
    // start; without one the engines write nothing.
    if (!segmentsDecided_.IsValid()) {
        abandonSplitItem(DownloadMessages::Message(DownloadErrors::FileUnusable, ""));
        return;
    }
    p_SegmentStart[i] = start;
    const prefa& pref = *myglobal::Pref;
    const DownloadWindowItem item(*p_ListInfo, p_StageIndex, pref);
    const myglobal::ProxyTarget proxy = item.Proxy();
    const std::string referer = MP_RefererSet(url);
    const std::string segmentFile = "segment" + std::to_string(i);
    // The engines take the range as bytes: segment 0 from the file's first
    // byte, one more than planned; the last one to the end of the file.
    const SegmentPlan plan = SegmentPlan::For(p_FileSize);
    // Segment files are the item's own (OwnFile): a retry, a start after a
    // stop or after a restart goes on with the segments the item began, for
    // the version they name, and never with another item's.
    const OwnFile::Owner owner = itemOwner();
    // The segments go where the probe decided the file's same-name policy.
    const rt::FolderItem saveIn = p_TargetFolder.IsValid() ? p_TargetFolder : p_DownloadFolder;
    const int rule = p_TargetFolder.IsValid() ? 0 : item.DirectorySave();
    if (CheckBox2().Value()) {
        curlShell& shell = *SpeedcurlShell(i);
        shell.MP_Initialize();
        item.ApplyCommon(shell, url, settingsURL(url), p_Cookie);
        shell.ID = i;
        shell.StartFileSize = plan.first[i];
        // The shell's range for segment 0 ends at its size, for the others
        // at start + size - 1.
        shell.SegmentSize = i == 0 ? plan.length[0] - 1 : plan.length[i];
        shell.FinalSegmentCheck = i == 4;
        shell.TimeOut = static_cast<int>(item.TimeOutSeconds());
        shell.DirectorySave = rule;
        shell.ScriptSelDLFolder = pref.ScriptSelDLFolder;
        shell.SameFileName = 0;
        shell.Owner = owner;
        shell.SaveFileName = p_FileName;
        if (pref.LimitSpeedCheck == 1)
            shell.LimitSpeed = pref.LimitSpeed;
        shell.BunkatuCheck = true;
        shell.IfRange = ifRange_;
        shell.FileName = segmentFile;
        shell.SegmentFolderDecided = segmentsDecided_;
        shell.MP_DownloadStart(url, saveIn, proxy.host, proxy.port, referer);
    } else {
        SpeedDownloadSocket& socket = *SpeedDownloadSocket1(i);
        socket.MP_Initialize();
        item.ApplyCommon(socket, url, settingsURL(url), p_Cookie);
        socket.ID = i;
        socket.StartFileSize = plan.first[i];
        socket.SegmentSize = plan.length[i];
        socket.FinalSegmentCheck = i == 4;
        socket.TimeOut = item.TimeOutSeconds() * 1000.0;
        socket.DirectorySave = rule;
        socket.ScriptSelDLFolder = pref.ScriptSelDLFolder;
        socket.CommentCheck = 0;
        socket.FileBufferSize = item.FileBufferSize();
        socket.SameFileName = 0;
        socket.Owner = owner;
        socket.SaveFileName = p_FileName;
        socket.TrueFileName = p_FileName;
        socket.IfRange = ifRange_;
        socket.SegmentFolderDecided = segmentsDecided_;
        socket.MP_DownloadStart(url, saveIn, proxy.host, proxy.port, referer, segmentFile);
    }
    if (!p_DownloadFolder.IsValid())
        return;
    p_DownloadStartCheck = true;
    PushButton1().SetCaption("中止");
    StaticText4().SetText("ダウンロード中");
    p_SpeedTicks = static_cast<double>(rt::Ticks());
}

// ---------------------------------------------------------- segment events

void DownloadWindow::SpeedDownloadSocket1_Connected(int) {
    ProgressBar1().SetVisible(true);
}

void DownloadWindow::SpeedDownloadSocket1_I_DownloadStart(int i, double resumedFrom,
                                                          const rt::FolderItem& folder) {
    ProgressBar2(i)->SetVisible(true);
    p_SegmentDownloadFolder = folder;
    holdSegments();
    p_SpeedResumeSize[i] = resumedFrom;
    p_AllSpeedResumeSize = 0;
    for (double resumed : p_SpeedResumeSize)
        p_AllSpeedResumeSize += resumed;
}

void DownloadWindow::SpeedcurlShell_DownloadStart(int i, const rt::FolderItem& folder) {
    ProgressBar2(i)->SetVisible(true);
    ProgressBar1().SetVisible(true);
    // Both engines record where the segment folder lies, so a curl split
    // download is joined like a socket one.
    p_SegmentDownloadFolder = folder;
    holdSegments();
    // A segment continued from its file counts the bytes it held, as the
    // segment socket's do.
    p_SpeedResumeSize[i] = SpeedcurlShell(i)->SegmentHeld();
    p_DownloadSize[i] = p_SpeedResumeSize[i];
    p_AllSpeedResumeSize = 0;
    for (double resumed : p_SpeedResumeSize)
        p_AllSpeedResumeSize += resumed;
}

void DownloadWindow::SpeedcurlShell_DownloadProcess(int i, const std::string& received) {
    double bytes = 0;
    if (received.size() >= 2) {
        const std::string unit = received.substr(received.size() - 2);
        const double n = rt::Val(received.substr(0, received.size() - 2));
        if (unit == "KB")
            bytes = n * 1024;
        else if (unit == "MB")
            bytes = n * 1024 * 1024;
    }
    MP_JointFileSizePrint(i, SpeedcurlShell(i)->SegmentHeld() + bytes);
}

void DownloadWindow::MP_JointFileSizePrint(int i, double size) {
    p_DownloadSize[i] = size;
    double total = 0;
    for (double s : p_DownloadSize)
        total += s;
    if (!progressPace_.Due() && !(p_Segment[i] > 0 && size >= p_Segment[i]))
        return;
    const std::string speed = MP_SpeedCheck(total);
    if (p_FileSize <= -1) {
        StaticText4().SetText(ProgressTexts::StatusLine(-1, total, speed));
        return;
    }
    StaticText4().SetText(ProgressTexts::StatusLine(p_FileSize, total, speed));
    if (p_FileSize > 0)
        ProgressBar1().SetValue(static_cast<int>(std::min(100.0, total / p_FileSize * 100)));
    // Every segment's bar, since the reports of the others may have been
    // passed over.
    for (int k = 0; k < 5; ++k)
        if (p_Segment[k] > 0)
            ProgressBar2(k)->SetValue(
                static_cast<int>(std::min(100.0, p_DownloadSize[k] / p_Segment[k] * 100)));
}

void DownloadWindow::SpeedDownloadSocket1_DownloadComplete(int i) {
    p_SegmentDLcomplete[i] = true;
    ProgressBar2(i)->SetVisible(false);
    MP_SegmentAllDLcomplete();
}

void DownloadWindow::SpeedcurlShell_Completed(int i) {
    MP_JointFileSizePrint(i, SegmentPlan::For(p_FileSize).length[i]);
    p_SegmentDLcomplete[i] = true;
    ProgressBar2(i)->SetVisible(false);
    const unsigned serial = itemSerial_;
    MP_SegmentAllDLcomplete();
    if (serial == itemSerial_)
        SpeedcurlShell(i)->MP_Initialize();
}

void DownloadWindow::SpeedDownloadSocket1_Error(int i) {
    ProgressBar2(i)->SetVisible(false);
    if (p_SegmentDLcomplete[i]) {
        SpeedDownloadSocket1(i)->MP_Initialize();
        return;
    }
    // A lost connection of an unfinished segment: fetched again, resuming its
    // own file, within the retry limit.
    MP_SegmentError(i, DownloadErrors::SocketError, EditField1().URL(), "", false);
}

void DownloadWindow::MP_SegmentError(int i, int code, const std::string& url,
                                     const std::string& reason, bool otherBytes) {
    const std::string text = DownloadMessages::Message(code, reason);
    StaticText4().SetText(DownloadMessages::StatusText(code, reason));
    if (code < DownloadErrors::SizeRestricted)
        LogModule::MG_ErrorLogPrint(
            DownloadMessages::SegmentErrorLogLine(i, url, myglobal::MG_textconUni(text)));
    ProgressBar2(i)->SetVisible(false);
    // Only an answer of other bytes than the range (the whole file, as a
    // changed file is answered for its If-Range, a part of another version or
    // from elsewhere) tells that the finished segments may be of a version
    // the server no longer sends; any other refusal (an unknown status, a
    // head that cannot be used) leaves them for the next try.
    if (otherBytes)
        segmentAnswerForeign_ = true;
    if (p_SegmentDLcomplete[i]) {
        abandonSplitItem(text);
        return;
    }
    // Restarts are counted per segment and wait for the retry interval on
    // the event loop, so a failure that repeats at every start neither loops
    // without end nor recurses.
    const prefa& pref = *myglobal::Pref;
    if (++p_SegmentRestarts[i] > std::max(0, pref.Retry)) {
        abandonSplitItem(text);
        return;
    }
    rt::Timer& timer = *SegmentRestartTimer_[static_cast<std::size_t>(i)];
    timer.SetPeriod(std::max(0, pref.ReTryTimerTicks));
    timer.SetMode(rt::Timer::ModeSingle);
}

rt::FolderItem DownloadWindow::segmentsFolder() const {
    return segmentsDecided_;
}

void DownloadWindow::startSegments(const rt::FolderItem& segments) {
    if (!segments.IsValid()) {
        abandonItem(DownloadMessages::Message(DownloadErrors::FileUnusable, ""), p_FileName, "");
        return;
    }
    segmentsDecided_ = segments;
    holdSegments();
    // One segment a turn of the event loop: each start asks its folder and
    // its file's notes (on a share, calls into another process each), and
    // the window's thread is not held for all five at once.
    const unsigned serial = itemSerial_;
    looks_.Later([this, serial] { startSegmentFrom(0, serial); });
}

void DownloadWindow::startSegmentFrom(int i, unsigned serial) {
    // A segment that failed at once, or a stop, may have ended the item.
    if (serial != itemSerial_ || i > 4)
        return;
    MP_SegmentDownloadStart(i, SegmentPlan::For(p_FileSize).start[i]);
    if (serial == itemSerial_ && i < 4)
        looks_.Later([this, i, serial] { startSegmentFrom(i + 1, serial); });
}

void DownloadWindow::holdSegments() {
    const rt::FolderItem segments = segmentsFolder();
    if (segments.Directory())
        files_.Began(p_StageIndex, settingsURL(p_OriginalURL), segments);
}

void DownloadWindow::abandonSplitItem(const std::string& message) {
    const bool discard = segmentAnswerForeign_ && p_SegmentDownloadFolder.IsValid();
    const rt::FolderItem segments = discard ? segmentsFolder() : rt::FolderItem();
    // The stop ends every segment's transfer first (a curl segment still
    // writing a foreign answer into its file among them), so nothing writes
    // into the files removed after it. Resuming from them would put parts of
    // two versions into one file.
    abandonItem(message, p_FileName, "");
    if (!discard)
        return;
    OwnFile::RemoveFolder(segments);
}

void DownloadWindow::segmentRestartDue(int i) {
    SegmentRestartTimer_[static_cast<std::size_t>(i)]->SetMode(rt::Timer::ModeOff);
    if (p_SegmentDLcomplete[i] || p_Segment[i] == 0)
        return;
    MP_SegmentDownloadStart(i, p_SegmentStart[i]);
}

// --------------------------------------------------------------- the join

void DownloadWindow::MP_SegmentAllDLcomplete() {
    for (bool done : p_SegmentDLcomplete)
        if (!done)
            return;
    if (!p_SegmentDownloadFolder.IsValid()) {
        // Nothing tells where the segments are: the item is given up, and the
        // queue goes on.
        abandonItem("セグメント結合エラー", p_FileName, "不明");
        return;
    }
    retiredJoins_.clear();
    jointWindow_ = std::make_shared<JointWindow>(*this, itemSerial_, p_SegmentDownloadFolder);
    auto thread = std::make_shared<FileJointThread>();
    thread->p_DownloadWindow = jointWindow_.get();
    thread->p_CRC = p_CRC;
    thread->p_FileName = p_FileName;
    thread->p_OriginalURL = p_OriginalURL;
    thread->Owner = itemOwner();
    const rt::FolderItem segments = segmentsFolder();
    const SegmentPlan plan = SegmentPlan::For(p_FileSize);
    thread->p_outF = segments.Child("segment0");
    for (int i = 1; i <= 4; ++i)
        thread->p_inF[i] = segments.Child("segment" + std::to_string(i));
    for (int i = 0; i <= 4; ++i)
        thread->p_SegmentLength[i] = static_cast<std::int64_t>(plan.length[i]);
    p_FileJointThread = thread;
    StaticText4().SetText("セグメントファイル結合中");
    // The segments are normally whole on disk by now: the join starts at once
    // rather than a check tick later; the timer looks again while they are not.
    if (joinIfSegmentsWhole())
        return;
    SegmentCheckTimer().SetMode(rt::Timer::ModeMultiple);
}

void DownloadWindow::SegmentCheckTimer_Action(rt::Timer&) {
    ++p_SegmentCheckTimerCount;
    if (p_SegmentCheckTimerCount > 30) {
        const std::string name = p_FileName;
        abandonItem("セグメント破損エラー", name, "不明", "Error セグメント破損");
        return;
    }
    if (!p_FileJointThread || !p_FileJointThread->p_outF.IsValid()) {
        abandonItem("セグメント保存エラー", p_FileName, "不明");
        return;
    }
    joinIfSegmentsWhole();
}

bool DownloadWindow::joinIfSegmentsWhole() {
    if (!p_FileJointThread || !p_FileJointThread->p_outF.IsValid())
        return false;
    // Each segment file has its range's length (one byte more than planned
    // for segment 0, three for segment 4), or a join cut off since holds it
    // in segment 0.
    if (!p_FileJointThread->SegmentsWhole())
        return false;
    SegmentCheckTimer().SetMode(rt::Timer::ModeOff);
    p_FileJointThread->Run();
    return true;
}

void DownloadWindow::MP_SegmentJointAllComplete() {
    MP_Stop();
    EditField1().SetReadOnly(false);
    EditField1().SetURL("");
    MP_DownloadSelect(false);
}
