// The single-download window over one connection: its start with the HTTP
// socket or the curl shell, the handlers of their events, and the probe that
// decides between one connection and a split download.

#include "single/ui/DownloadWindow.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/CookieStore.h"
#include "common/LogModule.h"
#include "common/PlatformServices.h"
#include "common/ProgressTexts.h"
#include "common/RandomProxy.h"
#include "common/TextCharset.h"
#include "common/ui/allEditfield.h"
#include "net/BegunVersion.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/DownloadSocket.h"
#include "net/HeaderFields.h"
#include "net/InfoDownloadSocket.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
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
#include "transfer/CurlProgress.h"
#include "transfer/FileJointThread.h"
#include "transfer/curlShell.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const char* const kVerifiedText = "検証完了  CRC/MD5ハッシュ値が一致しました";

} // namespace

// ------------------------------------------------------------- one connection

void DownloadWindow::MP_SigleDownloadStart(bool, bool useCurl) {
    const std::string originalURL = p_OriginalURL;
    const rt::FolderItem folder = p_DownloadFolder;
    const rt::FolderItem target = p_TargetFolder;
    MP_Stop();
    p_OriginalURL = originalURL;
    p_DownloadFolder = folder;
    p_TargetFolder = target;
    const std::string url = EditField1().URL();
    if (!folder.IsValid() || url.empty())
        return;
    // The probe's decision on the folder it chose, handed on once: a retry
    // or a start without a probe decides anew on the folder as it is then.
    std::optional<OwnFile::Choice> chosen;
    if (target.IsValid() && chosen_.file.IsValid()) {
        chosen = chosen_;
        chosen_.file = {};
    }
    const std::string version = std::exchange(chosenVersion_, {});
    const DownloadWindowItem item(*p_ListInfo, p_StageIndex, *myglobal::Pref);
    const myglobal::ProxyTarget proxy = item.Proxy();
    const std::string referer = MP_RefererSet(url);
    // Policy 2 over an existing file: the engine writes the new file under a
    // free numbered name and replaces the old one only once it is complete.
    // A retry, a start after a stop or after a restart goes on with the
    // item's own file, which its notes name (OwnFile).
    const OwnFile::Owner owner = itemOwner();
    // After a probe the file goes where the probe decided its same-name
    // policy; without one (ftp, a form, splitting off) the engine applies the
    // folder rule itself.
    const rt::FolderItem saveIn = target.IsValid() ? target : folder;
    const int rule = target.IsValid() ? 0 : item.DirectorySave();
    if (rt::StartsWithCI(url, "ftp://") || useCurl) {
        curlShell& shell = curlShell1();
        shell.MP_Initialize();
        shell.Mode = rt::Shell::ModeAsynchronous;
        item.ApplyCommon(shell, url, settingsURL(url), p_Cookie);
        shell.TimeOut = static_cast<int>(item.TimeOutSeconds());
        shell.DirectorySave = rule;
        shell.ScriptSelDLFolder = myglobal::Pref->ScriptSelDLFolder;
        shell.SameFileName = item.SameFileName();
        shell.Owner = owner;
        shell.Chosen = chosen;
        if (!version.empty())
            shell.IfRange = version;
        shell.DownloadRestriction = item.DownloadRestriction();
        shell.CommentCheck = myglobal::Pref->FileComment;
        if (item.Has(20))
            shell.SaveFileName = item.Field(20);
        if (item.Has(17))
            shell.CRCHash = item.Field(17);
        if (item.Has(23))
            shell.FormSendText = item.Field(23);
        shell.KakuchoshiCheck = myglobal::Pref->KakuchoshiSuisoku == 1;
        shell.ModifiedDateCheck = myglobal::Pref->ModifiedDate == 1;
        if (myglobal::Pref->LimitSpeedCheck == 1)
            shell.LimitSpeed = myglobal::Pref->LimitSpeed;
        shell.MP_DownloadStart(url, saveIn, proxy.host, proxy.port, referer);
    } else {
        DownloadSocket& socket = DownloadSocket1();
        socket.MP_Initialize();
        item.ApplyCommon(socket, url, settingsURL(url), p_Cookie);
        socket.TimeOut = item.TimeOutSeconds() * 1000.0;
        socket.DirectorySave = rule;
        socket.ScriptSelDLFolder = myglobal::Pref->ScriptSelDLFolder;
        socket.CommentCheck = myglobal::Pref->FileComment;
        socket.FileBufferSize = item.FileBufferSize();
        socket.SameFileName = item.SameFileName();
        socket.Owner = owner;
        socket.Chosen = chosen;
        if (!version.empty())
            socket.IfRange = version;
        socket.DownloadRestriction = item.DownloadRestriction();
        if (item.Has(20))
            socket.SaveFilename = item.Field(20);
        if (item.Has(17))
            socket.CRCHash = item.Field(17);
        if (item.Has(23))
            socket.FormSendText = item.Field(23);
        socket.KakuchoshiCheck = myglobal::Pref->KakuchoshiSuisoku == 1;
        socket.KakuchoshiHogo = myglobal::Pref->KakuchoshiHogo == 1;
        socket.ModifiedDateCheck = myglobal::Pref->ModifiedDate == 1;
        socket.HTTP11Check = myglobal::Pref->HTTP11Connection == 1;
        socket.HTTP11ZeroResume =
            myglobal::Pref->HTTP11Connection == 1 && myglobal::Pref->ZeroResume == 1;
        socket.MP_DownloadStart(url, saveIn, proxy.host, proxy.port, referer);
    }
    // A start refused at once has already ended the item.
    if (EditField1().URL() != url || !p_DownloadFolder.IsValid())
        return;
    p_DownloadStartCheck = true;
    PushButton1().SetCaption("中止");
}

void DownloadWindow::DownloadSocket1_Connected() {
    ProgressBar1().SetMaximum(0);
    ProgressBar1().SetVisible(true);
}

void DownloadWindow::DownloadSocket1_I_DownloadStart(double total, double resumedFrom,
                                                     const std::string& fileName) {
    p_RetryCount = 0;
    bodyStarted_ = true;
    files_.Began(p_StageIndex, settingsURL(p_OriginalURL),
                 DownloadSocket1().DownloadFolder.Child(DownloadSocket1().FileName));
    StaticText5().SetText(fileName);
    if (total > -1) {
        ProgressBar1().SetMaximum(100);
        ProgressBar1().SetValue(0);
    }
    EditField1().SetReadOnly(true);
    p_SpeedTicks = static_cast<double>(rt::Ticks());
    p_AllSpeedResumeSize = resumedFrom;
}

void DownloadWindow::DownloadSocket1_I_FileSize(double total, double saved) {
    if (!progressPace_.Due() && !(total > 0 && saved >= total))
        return;
    const std::string speed = MP_SpeedCheck(saved);
    StaticText4().SetText(ProgressTexts::StatusLine(total <= -1 ? -1 : total, saved, speed));
    if (total > 0)
        ProgressBar1().SetValue(static_cast<int>(std::min(100.0, saved / total * 100)));
}

void DownloadWindow::DownloadSocket1_DownloadComplete(double saved, bool hashChecked) {
    p_DownloadComplete = true;
    // The engine has put a file written aside in the place of the one it
    // replaces; its name is the one the file keeps.
    const std::string name = DownloadSocket1().FileName;
    // A file found already whole began no transfer that would have named it.
    StaticText5().SetText(name);
    EditField1().SetURL("");
    if (hashChecked)
        StaticText1().SetText(kVerifiedText);
    LogModule::MG_Log(hashChecked ? "OK 検証済" : "OK", p_OriginalURL, name,
                      ProgressTexts::KBText(saved));
}

void DownloadWindow::DownloadSocket1_Error() {
    if (p_DownloadComplete) {
        // The name the engine finally gave the file (a corrected extension).
        if (DownloadSocket1().SavedItem.IsValid())
            StaticText5().SetText(DownloadSocket1().SavedItem.Name());
        itemEnded(p_StageIndex, false);
        closeRetries_ = 0;
        MP_Stop();
        EditField1().SetReadOnly(false);
        MP_DownloadSelect(false);
        return;
    }
    closedEarly(DownloadSocket1().FileName);
}

// The connection ended before the file was whole: the item is started again
// (policy 0 resumes the file), but only as often as the retry limit lets; a
// new start of the transfer does not reset this count.
void DownloadWindow::closedEarly(const std::string& fileName, const std::string& refusal) {
    const prefa& pref = *myglobal::Pref;
    const std::string text = DownloadMessages::Message(DownloadErrors::SocketError, "");
    const std::string shown = DownloadMessages::StatusText(DownloadErrors::SocketError, refusal);
    if (++closeRetries_ <= pref.Retry) {
        MP_Stop();
        StaticText4().SetText(DownloadMessages::RetryText(shown, closeRetries_, pref.Retry));
        DownloadWindowRetryTimer().SetPeriod(std::max(0, pref.ReTryTimerTicks));
        DownloadWindowRetryTimer().SetMode(rt::Timer::ModeSingle);
        return;
    }
    closeRetries_ = 0;
    DownloadWindowRetryTimer().SetMode(rt::Timer::ModeOff);
    abandonItem(text, fileName, "", "", shown);
}

void DownloadWindow::DownloadSocket1_DownloadError(int code, const std::string& fileName,
                                                   const std::string&, const std::string& reason) {
    // A try that failed before its first byte may have gone on with the
    // item's own part all the same (a continue the server refused): the
    // window holds it across the item's tries, and a failure for good takes
    // a part written aside with it, as for any part the item wrote.
    for (const rt::FolderItem& part : {DownloadSocket1().OwnPartGoneOn, curlShell1().OwnPartGoneOn})
        if (part.IsValid() && part.Exists() && OwnFile::Read(part).owner == itemOwner().key)
            files_.Began(p_StageIndex, settingsURL(p_OriginalURL), part);
    if (code == DownloadErrors::SocketError && bodyStarted_) {
        closedEarly(fileName);
        return;
    }
    // A file of the same name that the user chose not to download again (the
    // engine names no status for it): the item ends as chosen, no failure.
    if (code == DownloadErrors::SameNameOrRange && reason.empty() &&
        DownloadWindowItem(*p_ListInfo, p_StageIndex, *myglobal::Pref).SameFileName() == 1) {
        closeRetries_ = 0;
        MP_SegmentJointAllComplete();
        return;
    }
    const std::string text = DownloadMessages::Message(code, reason);
    const prefa& pref = *myglobal::Pref;
    if (DownloadMessages::Retried(code)) {
        ++p_RetryCount;
        if (p_RetryCount <= pref.Retry) {
            MP_Stop();
            StaticText4().SetText(DownloadMessages::RetryText(text, p_RetryCount, pref.Retry));
            DownloadWindowRetryTimer().SetPeriod(std::max(0, pref.ReTryTimerTicks));
            DownloadWindowRetryTimer().SetMode(rt::Timer::ModeSingle);
            return;
        }
        p_RetryCount = 0;
        DownloadWindowRetryTimer().SetMode(rt::Timer::ModeOff);
    }
    closeRetries_ = 0;
    abandonItem(text, fileName, "", "", DownloadMessages::StatusText(code, reason));
}

// curl announces its start before it has reached the server: the retry count
// is reset once bytes arrive (or the file is complete), so a server that
// fails every try the same way (an ftp server that never answers, or has no
// such file) uses up the retries instead of being tried without end.
void DownloadWindow::curlShell1_DownloadStart(const std::string& fileName, const rt::FolderItem&) {
    bodyStarted_ = true;
    files_.Began(p_StageIndex, settingsURL(p_OriginalURL),
                 curlShell1().DownloadFolder.Child(curlShell1().FileName));
    StaticText5().SetText(fileName);
    EditField1().SetReadOnly(true);
    ProgressBar1().SetVisible(true);
    ProgressBar1().SetMaximum(100);
    ProgressBar1().SetValue(0);
}

void DownloadWindow::curlShell1_DownloadProcess(int percent, const std::string& sizes,
                                                const std::string& timeLeft,
                                                const std::string& speed,
                                                const std::string& received) {
    if (CurlProgress::BytesOfText(received) > 0)
        p_RetryCount = 0;
    StaticText4().SetText("残:" + timeLeft + "    " + speed + "    " + sizes);
    ProgressBar1().SetValue(percent);
}

void DownloadWindow::curlShell1_DownloadError(int code, const std::string& fileName,
                                              const std::string& url, const std::string& reason) {
    DownloadSocket1_DownloadError(code, fileName, url, reason);
}

void DownloadWindow::curlShell1_Completed(const std::string&, bool hashChecked, double total,
                                          const rt::FolderItem& folder) {
    p_RetryCount = 0;
    const rt::FolderItem file = folder.Child(curlShell1().FileName);
    if (myglobal::Pref->FileComment == 1)
        myglobal::MG_Comment(file, LogModule::HideSecrets(EditField1().URL()));
    itemEnded(p_StageIndex, false);
    // A file written aside has taken the place of the one it replaces, under
    // the name the engine finally gave it.
    const std::string name = curlShell1().FileName;
    StaticText5().SetText(name);
    EditField1().SetURL("");
    if (hashChecked)
        StaticText1().SetText(kVerifiedText);
    LogModule::MG_Log(hashChecked ? "OK 検証済" : "OK", p_OriginalURL, name,
                      ProgressTexts::KBText(total));
    MP_Stop();
    EditField1().SetReadOnly(false);
    MP_DownloadSelect(false);
}

// ------------------------------------------------------------------ probe

OwnFile::Owner DownloadWindow::itemOwner() const {
    return files_.OwnerOf(p_StageIndex, settingsURL(p_OriginalURL));
}

std::string DownloadWindow::settingsURL(const std::string& url) const {
    if (redirected_.index == p_StageIndex && redirected_.to == url && !redirected_.from.empty())
        return redirected_.from;
    return url;
}

void DownloadWindow::MP_DownloadStart(bool first) {
    const std::string url = EditField1().URL();
    if (!p_DownloadFolder.IsValid() || url.empty())
        return;
    const DownloadWindowItem item(*p_ListInfo, p_StageIndex, *myglobal::Pref);
    const myglobal::ProxyTarget proxy = item.Proxy();
    InfoDownloadSocket& probe = InfoDownloadSocket1();
    probe.MP_Initialize();
    const std::string referer = MP_RefererSet(url);
    item.ApplyCommon(probe, url, settingsURL(url), p_Cookie);
    probe.TimeOut = item.TimeOutSeconds() * 1000.0;
    probe.DownloadRestriction = item.DownloadRestriction();
    if (item.Has(20))
        probe.SaveFileName = item.Field(20);
    probe.KakuchoshiCheck = myglobal::Pref->KakuchoshiSuisoku == 1;
    probe.KakuchoshiHogo = myglobal::Pref->KakuchoshiHogo == 1;
    if (first) {
        p_BunkatsuMaeKakunin = false;
        p_BunkatsumaeHash.clear();
        chosen_ = {};
        chosenVersion_.clear();
    } else if (p_BunkatsuMaeKakunin) {
        probe.ResumeCheck = true;
        probe.ResumeFileSize = 10240;
        // A file changed since the first look is answered whole: not split.
        probe.IfRange = ifRange_;
    }
    // The probe always asks for a range from the first byte: only a server
    // that answers it with that part (206 and a matching Content-Range) is
    // split.
    probe.HTTP11Check = true;
    probe.HTTP11ZeroResume = true;
    probe.MP_DownloadStart(url, p_DownloadFolder, proxy.host, proxy.port, referer);
    if (EditField1().URL() != url || !p_DownloadFolder.IsValid())
        return;
    p_DownloadStartCheck = true;
    PushButton1().SetCaption("中止");
}

void DownloadWindow::InfoDownloadSocket1_DownloadInfo(double size, const std::string& fileName,
                                                      int httpMinor, const std::string& url,
                                                      const std::string&) {
    InfoDownloadSocket& probe = InfoDownloadSocket1();
    // The head of the last answer alone (the header text carries those of
    // the redirects before it).
    std::string head = probe.HeaderSoce;
    if (const std::size_t end = head.find("\r\n\r\n"); end != std::string::npos)
        head.resize(end + 2);
    const std::optional<QDateTime> modified = probe.ModifiedDate;
    p_RetryCount = 0;
    if (modified)
        p_ModifiedDate =
            rt::FolderItem::Date(std::chrono::milliseconds(modified->toMSecsSinceEpoch()));
    bool split = httpMinor == 1;
    const prefa& pref = *myglobal::Pref;
    const DownloadWindowItem item(*p_ListInfo, p_StageIndex, pref);
    if (!p_BunkatsuMaeKakunin) {
        p_FileSize = size;
        ifRange_ = HeaderFields::RangeValidator(head);
        split = split && SegmentPlan::RangeServed(head, 0, size);
        if (split && pref.BunkatsuMaeCheck == 1 && size > SegmentPlan::kSplitAbove) {
            // A second look, from byte 10240, before the file is split.
            p_BunkatsuMaeKakunin = true;
            if (item.Has(20))
                p_ListInfo->SetValue(p_StageIndex + "#20", fileName);
            MP_DownloadStart(false);
            return;
        }
    } else {
        split = split && SegmentPlan::RangeServed(head, 10240, p_FileSize);
        p_BunkatsuMaeKakunin = false;
        p_BunkatsumaeHash.clear();
    }

    const rt::FolderItem folder = MP_CreateDirCheck(p_DownloadFolder, url, item.DirectorySave());
    if (!folder.IsValid()) {
        abandonItem(DownloadMessages::Message(DownloadErrors::FolderUnusable, ""), fileName, "");
        return;
    }
    p_TargetFolder = folder;
    p_FileName = fileName;
    // The probe has said what it came to say. Copies: the name and the URL
    // are the probe's own, which its reset clears.
    const std::string name = fileName, target = url;
    probe.MP_Initialize();
    // The same-name decision is the engines' own (OwnFile), made on the
    // folder they save into: the one decided here. What it looks at among
    // the name's numbered names (on a share each look is a call into another
    // process, and a name may have a thousand copies) is read off the
    // window's thread; the decision on the few names found is made here once
    // that look has answered, unless the item was stopped meanwhile.
    const unsigned serial = itemSerial_;
    looks_.Run<OwnFile::Look>(
        [folder, name, key = itemOwner().key](const std::atomic<bool>& stop) {
            return OwnFile::LookAt(folder, folder, name, key, &stop);
        },
        [this, serial, folder, name, target, split](OwnFile::Look look) {
            if (serial == itemSerial_)
                probeLooked(folder, name, target, split, look);
        });
}

void DownloadWindow::probeLooked(const rt::FolderItem& folder, const std::string& fileName,
                                 const std::string& url, bool split, const OwnFile::Look& look) {
    const DownloadWindowItem item(*p_ListInfo, p_StageIndex, *myglobal::Pref);
    const OwnFile::Owner owner = itemOwner();
    chosen_ = OwnFile::Choose(folder, folder, fileName, owner.key, owner.holder,
                              item.SameFileName(), &look);
    const OwnFile::Choice& choice = chosen_;
    const bool splitting = p_FileSize > SegmentPlan::kSplitAbove && split && p_bunkatuDL == 0;
    // Under policy 2 (or over a file of another version under policy 0) a
    // split download's join puts the file in the place of the old one once
    // whole; over one connection the engine writes aside and replaces itself.
    rt::FolderItem replaces;
    bool oneConnection = false;
    switch (choice.kind) {
    case OwnFile::Choice::Kind::Skip:
        // The user chose not to download it again: no failure.
        MP_SegmentJointAllComplete();
        return;
    case OwnFile::Choice::Kind::NoFreeName:
        abandonItem(DownloadMessages::Message(DownloadErrors::SameNameOrRange, ""), fileName, "");
        return;
    case OwnFile::Choice::Kind::Unusable:
        abandonItem(DownloadMessages::Message(DownloadErrors::FileUnusable, ""), fileName, "");
        return;
    case OwnFile::Choice::Kind::GoOn:
        if (choice.own) {
            // The item's own part, begun over one connection (a numbered
            // file, a part written aside, a join moved but not reported):
            // gone on with the same way, never left beside segments.
            oneConnection = true;
        } else if (const std::optional<std::string> version =
                       OverlapProof::ContinuedFor(choice.file, owner.key, "", ifRange_);
                   version && p_FileSize > 0 &&
                   static_cast<double>(choice.file.Length()) <= p_FileSize) {
            // A file already begun or whole, no longer than the server's and
            // of no other version, is never split and joined anew beside
            // itself: the connection's resume goes on from its end, or finds
            // it whole and completes it without a transfer, for that version.
            oneConnection = true;
            chosenVersion_ = *version;
        } else if (splitting &&
                   OverlapProof::WhenDifferent(OwnFile::Read(choice.file).owner == owner.key) ==
                       OverlapProof::Otherwise::ChooseAgain) {
            // Not the server's file, and not the item's: the join never
            // takes its place. The split goes under the name chosen again,
            // both files staying whole, as over one connection (whose
            // engine checks the file itself).
            chosen_ = OwnFile::Choose(folder, folder, fileName, owner.key, owner.holder,
                                      OverlapProof::ChosenAgainUnder(item.SameFileName()), &look);
            if (chosen_.kind == OwnFile::Choice::Kind::NoFreeName) {
                abandonItem(DownloadMessages::Message(DownloadErrors::SameNameOrRange, ""),
                            fileName, "");
                return;
            }
            if (chosen_.kind != OwnFile::Choice::Kind::New) {
                abandonItem(DownloadMessages::Message(DownloadErrors::FileUnusable, ""), fileName,
                            "");
                return;
            }
            p_FileName = chosen_.file.Name();
        } else {
            // The item's own file of another version: written anew, split,
            // the joined file taking its place once whole, as one connection
            // would write over it.
            replaces = choice.file;
        }
        break;
    case OwnFile::Choice::Kind::New:
        // A numbered name is the one the join takes; a file that replaces
        // another is joined under a free name and then takes the old one's.
        if (choice.replaces.empty())
            p_FileName = choice.file.Name();
        else
            replaces = folder.Child(choice.replaces);
        break;
    }
    redirected_ = {p_StageIndex, settingsURL(EditField1().URL()), url};
    EditField1().SetURL(url);

    if (oneConnection || !splitting) {
        MP_SigleDownloadStart(false, CheckBox2().Value());
        return;
    }
    // The join moves the file to the first free one of its name and the
    // numbered names: with none left, the item fails now with that cause
    // rather than after every segment is fetched. The numbered names the
    // look found there are not asked again.
    if (!FileClaims::FirstFree(folder, folder, p_FileName, true,
                               look.made && p_FileName == look.name ? look.firstAbsent : 1)
             .item.IsValid()) {
        abandonItem(DownloadMessages::Message(DownloadErrors::SameNameOrRange, ""), p_FileName, "");
        return;
    }
    files_.JoinReplacing(p_StageIndex, replaces);
    StaticText5().SetText(p_FileName);
    EditField1().SetReadOnly(true);
    if (item.Has(17))
        p_CRC = item.Field(17);
    ProgressBar1().SetMaximum(100);
    ProgressBar1().SetValue(0);
    for (int i = 0; i < 5; ++i) {
        ProgressBar2(i)->SetMaximum(100);
        ProgressBar2(i)->SetValue(0);
    }
    const SegmentPlan plan = SegmentPlan::For(p_FileSize);
    for (int i = 0; i < 5; ++i)
        p_Segment[i] = plan.planned[i];
    // The segment folder is decided before any segment starts, once: every
    // segment, each restart of one and the join take that folder, whatever
    // names come free or are taken meanwhile. A split of the item begun
    // before (stopped, cut off by a restart) goes on with its segments in
    // the folder they were begun in, though the file takes another name
    // now: a folder of its own begun anew would leave those behind.
    const unsigned serial = itemSerial_;
    splitFolders_.Decide({p_StageIndex, owner, folder, p_FileName,
                          chosen_.forName.empty() ? p_FileName : chosen_.forName},
                         [this, serial](const rt::FolderItem& segments) {
                             if (serial == itemSerial_)
                                 startSegments(segments);
                         });
}

// The probe's connection ended before any answer (the server closed or reset
// it; every answer resets the probe before its connection ends): as with a
// download cut short, the item is tried again up to the retry limit, then
// given up with its history line, and the queue goes on.
void DownloadWindow::InfoDownloadSocket1_Error() {
    // A refused certificate ends the probe here too: its reasons are named.
    InfoDownloadSocket& probe = InfoDownloadSocket1();
    closedEarly("", CertificateRefusal::Report(probe, probe.ORiginalURL));
}

void DownloadWindow::InfoDownloadSocket1_DownloadError(int code, const std::string& fileName,
                                                       const std::string&, const std::string&,
                                                       const std::string& reason) {
    const std::string text = DownloadMessages::Message(code, reason);
    const prefa& pref = *myglobal::Pref;
    if (DownloadMessages::Retried(code)) {
        if (code == DownloadErrors::Status403 && !p_itijiBunkatsuDLStop) {
            p_itijiBunkatsuDLStop = true;
            MP_DownloadSelect(true);
            return;
        }
        ++p_RetryCount;
        if (p_RetryCount <= pref.Retry) {
            MP_Stop();
            StaticText4().SetText(DownloadMessages::RetryText(text, p_RetryCount, pref.Retry));
            DownloadWindowRetryTimer().SetPeriod(std::max(0, pref.ReTryTimerTicks));
            DownloadWindowRetryTimer().SetMode(rt::Timer::ModeSingle);
            return;
        }
        p_RetryCount = 0;
        DownloadWindowRetryTimer().SetMode(rt::Timer::ModeOff);
    }
    abandonItem(text, fileName, "", "", DownloadMessages::StatusText(code, reason));
}

void DownloadWindow::itemEnded(const std::string& index, bool failed) {
    files_.Ended(index, failed);
    splitFolders_.Forget(index);
}
