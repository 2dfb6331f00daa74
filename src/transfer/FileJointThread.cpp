#include "transfer/FileJointThread.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "common/PlatformServices.h"
#include "net/BegunVersion.h"
#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/JoinedSegments.h"
#include "net/NameSafety.h"
#include "settings/prefa.h"
#include "transfer/FileCheck.h"
#include "transfer/JointModule.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long a move is retried, and the pause between two tries; the pause
// between two looks at a checksum answer.
constexpr auto kRetryLimit = std::chrono::seconds(5);
constexpr int kRetryPauseMs = 50;
constexpr int kPollMs = 10;

const char kMismatch[] = "CRC/MD5不一致";
const char kVerified[] = "検証完了  CRC/MD5ハッシュ値が一致しました";

FileJointThread::PointHook& pointHook() {
    static FileJointThread::PointHook hook;
    return hook;
}

bool isFile(const rt::FolderItem& item) {
    return item.IsValid() && item.Exists() && !item.Directory();
}

// Unless the joined file has been put in place, segment 0 is let go of as it
// stands when the join ends, also when a stop or the program's end kills it
// at any point before its move: it holds the segments appended whole (an
// append cut off midway is taken back by the append itself), and where a
// store keeps its notes they speak of it as it is, for the next start to go
// on from.
class SegmentZeroGuard {
public:
    explicit SegmentZeroGuard(const rt::FolderItem& file) : file_(file) {}
    ~SegmentZeroGuard() {
        if (!done)
            FileNotes::LetGo(file_);
    }
    SegmentZeroGuard(const SegmentZeroGuard&) = delete;
    SegmentZeroGuard& operator=(const SegmentZeroGuard&) = delete;

    bool done = false;

private:
    const rt::FolderItem file_;
};

// Whether the file system of `folder` keeps a file unlinked while open as a
// hidden file beside the others (FUSE does, for the descriptors it still
// counts open), so that its folder is not empty until the file is closed.
bool hidesUnlinkedOpenFiles(const rt::FolderItem& folder) {
    constexpr unsigned long kFuseMagic = 0x65735546;
    struct statfs fs {};
    return folder.IsValid() && ::statfs(folder.Path().c_str(), &fs) == 0 &&
           static_cast<unsigned long>(fs.f_type) == kFuseMagic;
}

} // namespace

FileJointThread::~FileJointThread() {
    Kill();
}

void FileJointThread::SetPointHook(PointHook hook) {
    pointHook() = std::move(hook);
}

void FileJointThread::passing(Point point) {
    if (pointHook())
        pointHook()(point);
}

rt::FolderItem FileJointThread::FreeName(const rt::FolderItem& folder, const std::string& name) {
    return FileClaims::FirstFree(folder, folder, name, true).item;
}

void FileJointThread::Event_Run() {
    Window* const window = p_DownloadWindow;
    if (!window)
        return;
    const rt::FolderItem downloadFolder = window->DownloadFolder();
    const rt::FolderItem segmentFolder = p_outF.Parent();
    passing(Point::Begin);
    const Outcome outcome = joinInPlace(downloadFolder);
    if (outcome == Outcome::Failed) {
        finish(outcome, {});
        return;
    }
    // From the move on nothing gives way to the event loop until the window
    // has heard of the file: a stop or the program's end never comes between
    // a file put in place and its report.
    if (outcome != Outcome::ChecksumMismatch) {
        const prefa* pref = myglobal::Pref;
        OwnFile::Finished(p_outF, Owner.key,
                          pref && pref->ModifiedDate == 1 ? window->ModifiedDate() : std::nullopt);
    }
    passing(Point::Moved);
    removeSegments(segmentFolder.Directory() && !(segmentFolder == downloadFolder) &&
                           NameSafety::IsInside(downloadFolder, segmentFolder)
                       ? segmentFolder
                       : rt::FolderItem());
    if (outcome == Outcome::Verified)
        window->SetStaticText1Text(kVerified);
    finish(outcome, outcome == Outcome::ChecksumMismatch ? rt::FolderItem() : p_outF);
}

FileJointThread::Outcome FileJointThread::joinInPlace(const rt::FolderItem& downloadFolder) {
    if (!downloadFolder.Directory() || NameSafety::CleanName(p_FileName).empty() ||
        !segmentsReady())
        return Outcome::Failed;
    SegmentZeroGuard guard(p_outF);
    // Segment 0 grows into the joined file under its notes (its item, its
    // version): where a store keeps them, it is noted as being written.
    FileNotes::Writing(p_outF);
    if (!appendSegments())
        return Outcome::Failed;
    passing(Point::Appended);
    // The joined file is finished where the segments lie; only the move
    // makes it the download's file.
    const prefa* pref = myglobal::Pref;
    if (pref && pref->FileComment == 1)
        myglobal::MG_Comment(p_outF, LogModule::HideSecrets(p_OriginalURL));
    Outcome outcome = Outcome::Joined;
    if (!p_CRC.empty()) {
        outcome = checkSum(p_outF);
        if (outcome == Outcome::ChecksumMismatch) {
            guard.done = true;
            rt::FolderItem(p_outF).Delete();
            return outcome;
        }
    }
    if (!moveIntoDownloadFolder(downloadFolder).IsValid())
        return Outcome::Failed;
    guard.done = true;
    return outcome;
}

void FileJointThread::removeSegments(const rt::FolderItem& folder) {
    // The appends have removed the segments by now; whatever is left of
    // them or beside them goes here. Unlinking a big file frees its blocks
    // and drops its cached pages there and then, a tenth of a second per
    // file on the GUI thread. A file still open is only unnamed: its blocks
    // go when the last descriptor closes, and those are closed on a thread
    // of their own. A file system in user space (a memory stick's exFAT
    // through FUSE) keeps such a file as a hidden one in its folder instead,
    // and the folder could not go: there each file is closed before it is
    // unlinked.
    const bool hides = hidesUnlinkedOpenFiles(p_inF[1].Parent());
    std::vector<int> held;
    for (int i = 1; i <= 4; ++i) {
        const int fd = hides ? -1 : ::open(p_inF[i].Path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            held.push_back(fd);
        p_inF[i].Delete();
        FileNotes::Dropped(p_inF[i]);
    }
    if (folder.IsValid()) {
        // Whatever else is left there has its blocks freed off this thread
        // too.
        if (!hides)
            for (int i = folder.Count(); i >= 1; --i) {
                const rt::FolderItem item = folder.Item(i);
                if (item.Directory())
                    continue;
                const int fd = ::open(item.Path().c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    held.push_back(fd);
            }
        OwnFile::RemoveFolder(folder);
    }
    closeLater(std::move(held));
}

void FileJointThread::closeLater(std::vector<int> held) {
    if (held.empty())
        return;
    try {
        std::thread([held] {
            for (const int fd : held)
                ::close(fd);
        }).detach();
    } catch (const std::system_error&) {
        for (const int fd : held)
            ::close(fd);
    }
}

std::array<rt::FolderItem, 5> FileJointThread::segmentFiles() const {
    return {p_outF, p_inF[1], p_inF[2], p_inF[3], p_inF[4]};
}

bool FileJointThread::SegmentsWhole() const {
    const std::array<rt::FolderItem, 5> segments = segmentFiles();
    const int through = JoinedSegments::Through(segments, p_SegmentLength);
    std::int64_t held = 0;
    for (int i = 0; i <= through; ++i)
        held += std::max<std::int64_t>(0, p_SegmentLength[static_cast<std::size_t>(i)]);
    for (int i = 0; i <= 4; ++i) {
        if (i >= 1 && i <= through)
            continue;
        const rt::FolderItem& segment = segments[static_cast<std::size_t>(i)];
        const std::int64_t length = p_SegmentLength[static_cast<std::size_t>(i)];
        if (!isFile(segment))
            return false;
        if (length < 0)
            continue;
        if (i == 0 ? segment.Length() < held : segment.Length() != length)
            return false;
    }
    return true;
}

bool FileJointThread::segmentsReady() const {
    if (!SegmentsWhole())
        return false;
    const int through = JoinedSegments::Through(segmentFiles(), p_SegmentLength);
    std::string version;
    for (int i = 0; i <= 4; ++i) {
        // Appended: segment 0 speaks for it.
        if (i >= 1 && i <= through)
            continue;
        const rt::FolderItem& segment = i == 0 ? p_outF : p_inF[i];
        // A segment another item began holds none of this item's bytes.
        if (!OwnFile::Pending(segment, Owner.key, Owner.holder))
            return false;
        // Segments of two versions of the server's file (it changed between
        // two runs, each engine's segments naming their own) would join into
        // a file that never existed. One that names none is taken as before.
        const std::string noted = BegunVersion::NotedOn(segment).version;
        if (!noted.empty() && !version.empty() && noted != version)
            return false;
        if (!noted.empty())
            version = noted;
    }
    return true;
}

bool FileJointThread::appendSegments() {
    // The segments a join cut off has appended already stay in segment 0;
    // the rest go on from the end of them.
    const int through = JoinedSegments::Through(segmentFiles(), p_SegmentLength);
    const bool sized = std::all_of(p_SegmentLength.begin(), p_SegmentLength.end(),
                                   [](std::int64_t length) { return length >= 0; });
    std::int64_t end = 0;
    for (int i = 0; i <= through; ++i)
        end += p_SegmentLength[static_cast<std::size_t>(i)];
    for (int i = through + 1; i <= 4; ++i) {
        if (!appendOne(i, sized ? end : -1))
            return false;
        FileNotes::Dropped(p_inF[static_cast<std::size_t>(i)]);
        // Where a store keeps segment 0's notes, they speak of it with this
        // segment appended: a program killed from here on leaves it proven.
        FileNotes::LetGo(p_outF);
        FileNotes::Writing(p_outF);
        end += p_SegmentLength[static_cast<std::size_t>(i)];
        passing(Point::SegmentAppended);
    }
    return true;
}

bool FileJointThread::appendOne(int i, std::int64_t at) {
    const rt::FolderItem source = p_inF[static_cast<std::size_t>(i)];
    const rt::FolderItem dest = p_outF;
    // Whatever segment 0 holds past the segments appended whole (an append
    // the program's end cut off midway) goes first; the segment goes once
    // appended, before the next one is copied, so that its room is free
    // again for that. One that cannot be removed stays: segment 0 then does
    // not speak for it, and the next join appends it again.
    auto append = [source, dest, at](const std::function<bool()>& more) {
        if (at >= 0 && dest.Length() > at) {
            std::error_code ec;
            std::filesystem::resize_file(dest.Path(), static_cast<std::uintmax_t>(at), ec);
            if (ec)
                return false;
        }
        if (!JointModule::Append(source, dest, JointModule::Copy::Kernel, more))
            return false;
        ::unlink(source.Path().c_str());
        return true;
    };
    // The bytes are copied on a thread of the join's own, so that the
    // window's thread only waits for the end of the copy, its event loop
    // turning on however long the volume takes to write them. A kill (a
    // stop, the program's end) stops the copy at its next step and waits
    // for it; the append puts segment 0 back as it was.
    struct Copier {
        rt::Wakeup ended;
        std::atomic<bool> stop{false};
        bool ok = false;
        std::thread thread;
        ~Copier() {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } copier;
    try {
        copier.thread = std::thread([&copier, append] {
            copier.ok = append([&copier] {
                passing(Point::Copying);
                return !copier.stop.load();
            });
            copier.ended.Raise();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the copy goes step by step on this one.
        const bool ok = append([] {
            rt::yieldToLoop();
            return true;
        });
        if (!ok)
            LogModule::MG_ErrorLogPrint("Error<MG_Joint>");
        return ok;
    }
    const bool waited = copier.ended.Wait();
    copier.stop = !waited;
    copier.thread.join();
    if (!waited || !copier.ok) {
        if (waited)
            LogModule::MG_ErrorLogPrint("Error<MG_Joint>");
        return false;
    }
    return true;
}

rt::FolderItem FileJointThread::moveIntoDownloadFolder(const rt::FolderItem& folder) {
    const std::string name = NameSafety::CleanName(p_FileName);
    const auto start = Clock::now();
    for (;;) {
        passing(Point::Moving);
        const rt::FolderItem target = FreeName(folder, name);
        // The move never replaces an item: one that appears under the chosen
        // name meanwhile makes it fail, and the next round picks another.
        // Before it the joined file names the item's file it becomes, so that
        // a program ended between the move and the report leaves the item its
        // own file to complete, and the segments to clear away.
        const rt::FolderItem joined = p_outF;
        if (target.IsValid() && NameSafety::IsInside(folder, target) &&
            OwnFile::Begin(p_outF, Owner.key, name)) {
            const FileNotes::Carried notes = FileNotes::Take(p_outF);
            if (p_outF.MoveFileTo(target)) {
                FileNotes::Moved(joined, p_outF, notes);
                return p_outF;
            }
        }
        if (Clock::now() - start >= kRetryLimit)
            return {};
        rt::sleepCurrent(kRetryPauseMs);
    }
}

FileJointThread::Outcome FileJointThread::checkSum(const rt::FolderItem& joined) {
    p_CRCCheck = kCRCPending;
    {
        // Leaving this scope, also when the thread is killed while it waits,
        // abandons the check.
        FileCheck check;
        check.p_FileJointThread = this;
        check.MP_CheckStart(joined, p_CRC);
        while (p_CRCCheck == kCRCPending)
            rt::sleepCurrent(kPollMs);
    }
    switch (p_CRCCheck) {
    case kCRCMismatch:
        p_DownloadWindow->SetStaticText1Text(kMismatch);
        LogModule::MG_ErrorLogPrint("Download(S)     " + p_DownloadWindow->EditField1Text() +
                                    "    " + kMismatch);
        return Outcome::ChecksumMismatch;
    case kCRCMatch:
        return Outcome::Verified;
    default:
        return Outcome::Joined;
    }
}

void FileJointThread::finish(Outcome outcome, const rt::FolderItem& joined) {
    Window* const window = p_DownloadWindow;
    // Nothing of this object is used from here on: the window may release it.
    // A kill while the report waits for the main stack (a stop right after
    // the move) lets the report run first.
    rt::runOnMainStack(
        [window, outcome, joined] { window->MP_SegmentJointAllComplete(outcome, joined); });
}
