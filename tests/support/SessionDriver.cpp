/*
 * Plays one planned download session against a test server that holds its connections, letting go
 * one item at a time so that the same plan gives the same order of transfers. Run places the
 * user's files, starts the windows and then loops: it waits until windows, server and folder are
 * all at rest, takes one step, and waits again. A step starts or reopens a window, acts on a
 * transfer held half way, presses stop, moves the test clock or lets the next item go. Windows are
 * added before Run, which ends by handing the folder, history and queue states to CheckSession.
 * SessionSeeds is separate and picks which seeds a test runs.
 */
#include "support/SessionDriver.h"

#include "net/BegunVersion.h"
#include "net/NotesStoreName.h"
#include "net/OverlapProof.h"
#include "single/SegmentPlan.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

namespace bm::test {

namespace {

// The switch has no default, so a compiler that warns on unhandled enumerators points here when a
// state is added; a value outside the enum gives "?".
const char* QueueStateName(QueueState s) {
    switch (s) {
    case QueueState::Waiting:
        return "waiting";
    case QueueState::Busy:
        return "busy";
    case QueueState::Retrying:
        return "retrying";
    case QueueState::Complete:
        return "complete";
    case QueueState::Failed:
        return "failed";
    case QueueState::Stopped:
        return "stopped";
    }
    return "?";
}

// A split download has five segments, each with a connection of its own.
constexpr int kSegments = 5;
// Long enough for any step of a session on a loaded machine; a session
// that waits this long has stalled.
constexpr int kSettleLimitMs = 30000;

} // namespace

int SessionClockRule(int period) {
    // This test comes first so that a retry-length period is held until Advance moves the clock,
    // instead of falling into the shortening below. Under that limit a period of 1000 becomes 5,
    // while 999 is kept as it is.
    if (period >= kSessionRetryMs)
        return rt::TimerTestClock::kHeld;
    if (period >= 1000)
        return 5;
    return period;
}

// random_ is seeded from the plan, so a replayed plan draws the same choices. The constant keeps
// this sequence from starting at the same seed as a generator seeded with plan.seed itself.
SessionDriver::SessionDriver(const SessionPlan& plan, SessionServer& server, std::string folder,
                             std::function<std::string()> history)
    : plan_(plan), server_(server), folder_(std::move(folder)), history_(std::move(history)),
      clock_(SessionClockRule), random_(plan.seed ^ 0x5E55104D21u) {
    const char* verbose = std::getenv("BM_SESSION_VERBOSE");
    // Unset, empty and anything beginning with '0' leave the verbose trace off, so "01" does too.
    verbose_ = verbose && *verbose && *verbose != '0';
}

// The body runs before any member is destroyed, so held connections are let go while the windows
// still exist.
SessionDriver::~SessionDriver() {
    server_.LetEverythingGo();
}

// The order of calls gives a window its index, which is what SessionItem::window refers to.
// started_ grows alongside windows_ so that one index serves both.
void SessionDriver::AddWindow(std::unique_ptr<SessionWindow> window) {
    windows_.push_back(std::move(window));
    started_.push_back(false);
}

void SessionDriver::note(const std::string& text) {
    trace_ += "  " + text + "\n";
}

// Reads every regular file whose name belongs to the item's family, and for a redirected item the
// family it is redirected to as well. It looks one level into matching folders, so a segment
// file's key is "folder/file" while a plain file's key has no slash; committed tells them apart by
// that slash.
std::map<std::string, std::string> SessionDriver::familyFiles(const SessionItem& item) const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    const auto ours = [&item](const std::string& name) {
        const int family = FamilyOfName(name);
        return family == item.family ||
               (item.answer == Answer::Redirect && family == item.redirectFamily);
    };
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (!ours(name))
            continue;
        if (e.is_regular_file()) {
            out[name] = readFileBytes(e.path().string());
        } else if (e.is_directory()) {
            for (const auto& s : fs::directory_iterator(e.path(), ec))
                if (s.is_regular_file())
                    out[name + "/" + s.path().filename().string()] =
                        readFileBytes(s.path().string());
        }
    }
    return out;
}

// Each part way connection has to be accounted for by a file: one that changed and is long enough,
// or an unchanged one whose bytes the download is still comparing. One part without such a file
// makes the whole answer false, and settled then waits on.
bool SessionDriver::committed(const SessionItem& item,
                              const std::vector<SessionServer::PartWay>& parts) const {
    // Every other transfer is held while the item runs: whatever of its
    // name's files changed since it was let go, it wrote (into a file of
    // its own or, where the program errs, into another item's). A held
    // download has written what it received once its file reaches the byte
    // where the hold began, short of what the window's write buffer keeps.
    const auto before = before_.find(item.id);
    std::map<std::string, std::uintmax_t> changed;
    // Files as they were when the item was let go: a continue that compares
    // the bytes before their end receives bytes such a file holds already,
    // and writes nothing until the comparison is done.
    std::map<std::string, std::uintmax_t> unchanged;
    // Sorts the family's files by whether their hash differs from the one Run took just before
    // letting the item go. A file new since then counts as changed, and so does every file when no
    // such hashes were taken. Empty files show no progress and are left out.
    for (const auto& [path, bytes] : familyFiles(item)) {
        if (bytes.empty())
            continue;
        if (before != before_.end()) {
            const auto was = before->second.find(path);
            if (was != before->second.end() && was->second == std::hash<std::string>{}(bytes)) {
                unchanged[path] = bytes.size();
                continue;
            }
        }
        changed[path] = bytes.size();
    }
    const SegmentPlan segments = SegmentPlan::For(static_cast<double>(item.size));
    constexpr std::size_t kKept = kSessionWriteBufferKB * 1024;
    for (const SessionServer::PartWay& part : parts) {
        if (part.look)
            continue;
        const bool segment = part.segment >= 0;
        // A segment file starts at the segment's first byte, not at byte 0 of the whole file, so
        // positions from the server must be shifted by it.
        const std::size_t offset =
            segment
                ? static_cast<std::size_t>(segments.first[static_cast<std::size_t>(part.segment)])
                : 0;
        // How long the part's own file should be by now. A segment beginning at byte 1000, asked
        // for from byte 1200 with 300 bytes sent, gives 200 + 300 = 500. The min stops the
        // unsigned subtraction from wrapping if from lies before the segment.
        const std::size_t reached = part.from - std::min(part.from, offset) + part.sent;
        const std::string name = "segment" + std::to_string(part.segment);
        // A whole-file part matches files directly in the folder; a segment matches a file inside
        // a subfolder, and there just the one with its own number.
        const auto ofPart = [&](const std::string& path) {
            const std::size_t slash = path.find('/');
            const bool inFolder = slash != std::string::npos;
            return inFolder == segment && (!segment || path.substr(slash + 1) == name);
        };
        // The file may lag by as much as the write buffer holds. With a 4 KB buffer, a part that
        // reached byte 10000 is satisfied by a file of 5904 bytes or more.
        const auto written = std::find_if(changed.begin(), changed.end(), [&](const auto& file) {
            return ofPart(file.first) && file.second + kKept >= reached;
        });
        if (written != changed.end()) {
            // A file accounts for one part only; left in the map, it could also vouch for a second
            // part that has written nothing yet.
            changed.erase(written);
            continue;
        }
        // There is no allowance for the write buffer here, since an unchanged file's bytes were on
        // disk before the item was let go.
        const bool heldForComparing =
            std::any_of(unchanged.begin(), unchanged.end(), [&](const auto& file) {
                return ofPart(file.first) && file.second >= reached;
            });
        if (!heldForComparing)
            return false;
    }
    return true;
}

// Tells whether nothing moves until the driver acts. It changes nothing and stops at the first
// reason against, which goes to why unless that is null. The server's view and the windows' queues
// are read one after the other, so they can disagree for a moment; such a mismatch counts as not
// settled.
bool SessionDriver::settled(std::string* why) const {
    const auto no = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    const SessionServer::Now now = server_.Look();
    if (!now.allHeld)
        return no("a connection is being answered");
    if (now.strangers > 0)
        return no("a request for no item is held");
    std::map<int, QueueState> states;
    std::vector<std::map<std::string, QueueState>> queues;
    for (const auto& w : windows_) {
        queues.push_back(w->Queued());
        for (const auto& [url, state] : queues.back())
            if (const SessionItem* item = plan_.ItemOfURL(url))
                states[item->id] = state;
    }
    for (const auto& [id, held] : now.items) {
        // Ids in letGo_ and released_ have been told to go on. If the server still shows them
        // held, it has not caught up, and acting now would count the same hold twice.
        if (held.waiting > 0 && letGo_.count(id))
            return no("item " + std::to_string(id) + " is being let go");
        if (held.partWay > 0 && released_.count(id))
            return no("item " + std::to_string(id) + " is being released");
        const auto it = states.find(id);
        if (it == states.end() || it->second != QueueState::Busy)
            return no("item " + std::to_string(id) + " is held but not busy");
        // Item ids start at 1 and follow the order of plan_.items, so item 3 is found at index 2.
        // Run relies on the same rule.
        if (held.partWay > 0 &&
            !committed(plan_.items[static_cast<std::size_t>(id - 1)], held.parts))
            return no("item " + std::to_string(id) +
                      "'s held download has not yet written what it received");
    }
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        int busy = 0;
        int retrying = 0;
        int waiting = 0;
        for (const auto& [url, state] : queues[w]) {
            busy += state == QueueState::Busy;
            retrying += state == QueueState::Retrying;
            waiting += state == QueueState::Waiting;
            if (state != QueueState::Busy)
                continue;
            const SessionItem* item = plan_.ItemOfURL(url);
            const auto held = item ? now.items.find(item->id) : now.items.end();
            if (held == now.items.end())
                return no("a busy item is not held: " + url);
            // A split download opens its connections one by one. Until all five are held, whether
            // waiting or part way, more requests are still on their way.
            if (windows_[w]->Single() && held->second.segment &&
                held->second.waiting + held->second.partWay < kSegments)
                return no("a split download's segments are not all held: " + url);
        }
        if (windows_[w]->Pausing())
            return no("window " + std::to_string(w) + " is between two steps");
        // An idle window may keep waiting, stopped or failed items and still be at rest; a busy
        // one means that its stop has not finished.
        if (!windows_[w]->Running()) {
            if (busy > 0)
                return no("an idle window has a busy item");
            continue;
        }
        // A multi-download window can rest with an item in Retrying until Run moves the clock, but
        // the single-download window goes on from that state by itself.
        if (windows_[w]->Single() && retrying > 0)
            return no("the single-download window is about to try again");
        if (busy == 0 && retrying == 0)
            return no("a running window has nothing under way");
        // Retrying items do not fill a slot in this count. With 3 slots, 2 busy and 1 waiting,
        // another download is about to start; with 2 busy, 1 retrying and none waiting, the window
        // is at rest.
        if (!windows_[w]->Single() && busy < windows_[w]->Slots() && waiting > 0)
            return no("a free slot has items waiting");
    }
    return true;
}

bool SessionDriver::waitSettled() {
    // Settled twice, with every event pending in between handled: nothing
    // was on its way at the first look. A second look that finds something
    // under way after all waits again.
    QElapsedTimer waited;
    waited.start();
    // The limit is counted anew on each call, so it bounds one step of Run and not the whole
    // session.
    while (waited.elapsed() < kSettleLimitMs) {
        if (settled(nullptr)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (settled(nullptr))
                return true;
        }
        runEventsOnce();
    }
    return false;
}

// Calls settled just for its reason, so the first line is blank when the session is at rest. In
// the lists that follow, item 0 stands for a queued URL that matches no planned item.
std::string SessionDriver::stateText() const {
    std::ostringstream out;
    std::string why;
    settled(&why);
    out << why << "\n";
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        out << "    window " << w << (windows_[w]->Running() ? " running:" : " idle:");
        for (const auto& [url, state] : windows_[w]->Queued()) {
            const SessionItem* item = plan_.ItemOfURL(url);
            out << " " << (item ? item->id : 0) << "=" << QueueStateName(state);
        }
        out << "\n";
    }
    const SessionServer::Now now = server_.Look();
    out << "    server: " << now.open << " open,";
    for (const auto& [id, held] : now.items)
        out << " " << id << " held (" << held.waiting << " waiting, " << held.partWay
            << " part way)";
    out << "\n    folder:";
    std::error_code ec;
    // The error_code forms make a folder that changes or cannot be read end the listing early,
    // where the plain iterator would throw.
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out << " " << std::filesystem::relative(it->path(), folder_).string() << " "
                << it->file_size();
    out << "\n";
    return out.str();
}

bool SessionDriver::allIdle() const {
    return std::none_of(windows_.begin(), windows_.end(),
                        [](const auto& w) { return w->Running(); });
}

// Failed and stopped items count as unfinished too. An item that has left the window's queue does
// not.
bool SessionDriver::unfinished(std::size_t w) const {
    for (const auto& [url, state] : windows_[w]->Queued())
        if (state != QueueState::Complete)
            return true;
    return false;
}

// Items are queued in plan order before the start button is pressed. started_ keeps Run from
// starting the second window twice.
void SessionDriver::startWindow(std::size_t w) {
    note("window " + std::to_string(w) + " queues its items and starts");
    for (const SessionItem& item : plan_.items)
        if (static_cast<std::size_t>(item.window) == w)
            windows_[w]->Queue(server_.Url(item), item.policy);
    windows_[w]->PressStart();
    started_[w] = true;
}

// before holds the states from ahead of the reopening. Walking the plan instead of that map
// restores the plan's queue order, since the map is sorted by URL.
void SessionDriver::queueUnfinished(std::size_t w,
                                    const std::map<std::string, QueueState>& before) {
    for (const SessionItem& item : plan_.items) {
        const auto it = before.find(server_.Url(item));
        if (it != before.end() && it->second != QueueState::Complete)
            windows_[w]->Queue(server_.Url(item), item.policy);
    }
}

// Carries out what follows a stop or the end of a run; AfterRun::Nothing falls through both
// branches and does nothing.
void SessionDriver::afterRun(std::size_t w, AfterRun what) {
    const std::string name = "window " + std::to_string(w);
    if (what == AfterRun::StartAgain) {
        note(name + " starts again");
        windows_[w]->PressStart();
    } else if (what == AfterRun::Restart) {
        const bool saved = plan_.windows[w].savedQueue;
        if (!Views.empty()) {
            // viewTurn_ is raised before use and shared by all windows. From 0 with three views,
            // successive restarts take Views[1], Views[2] and Views[0].
            windows_[w]->SaveInto(Views[++viewTurn_ % Views.size()]);
            note(name + " saves through view " + std::to_string(viewTurn_ % Views.size()) +
                 " from now on");
        }
        note(name + " is closed and opened again" +
             (saved ? " with its saved queue" : ", its unfinished items queued anew"));
        // The states must be copied before Reopen: without a saved queue, this copy is what tells
        // queueUnfinished which items to add again.
        const auto before = windows_[w]->Queued();
        windows_[w]->Reopen(saved, BetweenRuns);
        if (!saved)
            queueUnfinished(w, before);
        windows_[w]->PressStart();
    }
}

// Picks a stopped part at random and moves it to a name that another family could save under, then
// records its bytes in renamedParts_, which outcome passes on as a user's file. renamed_ is set at
// once, so a session makes one attempt even if it finds nothing to rename.
void SessionDriver::renameStoppedPart() {
    namespace fs = std::filesystem;
    renamed_ = true;
    const std::string history = history_();
    std::set<int> families;
    for (const SessionItem& item : plan_.items)
        families.insert(item.family);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_, ec))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    // Directory order is up to the file system; sorting lets the same seed pick the same part on
    // every machine.
    std::sort(names.begin(), names.end());
    std::vector<std::string> parts;
    for (const std::string& name : names) {
        const int family = FamilyOfName(name);
        // Leaves out files of no family, files named by an "OK" line and thus finished, and files
        // that already count as the user's.
        if (family < 0 || history.find("\tOK\t" + name + "\t") != std::string::npos ||
            renamedParts_.count(name))
            continue;
        // The user's own file stays where the user put it, continued or not.
        if (name == FamilyName(family) && plan_.userFiles.count(family))
            continue;
        if (readFileBytes(folder_ + "/" + name).empty())
            continue;
        parts.push_back(name);
    }
    if (parts.empty()) {
        note("no stopped part to rename");
        return;
    }
    const std::string part =
        parts[static_cast<std::size_t>(random_.Between(0, static_cast<int>(parts.size()) - 1))];
    // The name another family's next item saves under: its own, or the
    // first numbered one free.
    std::vector<std::string> free;
    for (const int family : families) {
        if (family == FamilyOfName(part))
            continue;
        // The number goes in after the first character, so a family name "x.bin" would be tried as
        // "x.bin", "x1.bin" and so on up to "x9.bin". A name is also taken when its "~" folder
        // exists. A family with all ten taken offers none.
        for (int k = 0; k < 10; ++k) {
            std::string name = FamilyName(family);
            if (k > 0)
                name.insert(1, std::to_string(k));
            if (!fs::exists(folder_ + "/" + name) && !fs::exists(folder_ + "/~" + name)) {
                free.push_back(name);
                break;
            }
        }
    }
    if (free.empty()) {
        note("no free name to rename " + part + " to");
        return;
    }
    const std::string to =
        free[static_cast<std::size_t>(random_.Between(0, static_cast<int>(free.size()) - 1))];
    note("the user renames the stopped part " + part + " to " + to);
    fs::rename(folder_ + "/" + part, folder_ + "/" + to, ec);
    if (ec) {
        failures_.push_back("the stopped part " + part + " could not be renamed: " + ec.message());
        return;
    }
    renamedParts_[to] = readFileBytes(folder_ + "/" + to);
    // A file written at the old name from now on is a new one, whatever
    // bytes it begins with.
    for (auto& [id, hashes] : before_)
        hashes.erase(part);
}

// Does to the held transfer what the plan says and then releases it. The action comes first so
// that it meets the download while it is still half way.
void SessionDriver::actOnSlow(const SessionItem& item) {
    note("item " + std::to_string(item.id) + " held half way: " + SlowEndName(item.slowEnd));
    // The store is deleted once per session, at the first held transfer, while that download is
    // still under way.
    if (FolderEvents && plan_.deleteStore && !storeDeleted_) {
        storeDeleted_ = true;
        std::error_code ec;
        note("the folder's notes store is deleted");
        std::filesystem::remove(folder_ + "/" + FileNotes::kStoreFileName, ec);
    }
    const auto w = static_cast<std::size_t>(item.window);
    switch (item.slowEnd) {
    case SlowEnd::Release:
        break;
    case SlowEnd::StopItem:
        if (!windows_[w]->StopItem(server_.Url(item)))
            note("  (no slot downloads it)");
        break;
    // Stops every running window, not just this item's. Run picks up pendingAfterStop_ once all
    // are idle and starts the unfinished ones again.
    case SlowEnd::StopAll:
        for (const auto& window : windows_)
            if (window->Running())
                window->PressStop();
        pendingAfterStop_ = AfterRun::StartAgain;
        break;
    case SlowEnd::TimeOut:
        clock_.Advance(kSessionTimeOutSeconds * 1000);
        break;
    case SlowEnd::Restart:
        afterRun(w, AfterRun::Restart);
        break;
    }
    // The id stays in released_ for the rest of the session, so Run acts on an item's half-way
    // hold once.
    released_.insert(item.id);
    server_.ReleaseSlow(item.id);
}

SessionOutcome SessionDriver::outcome() const {
    SessionOutcome out;
    out.folder = folder_;
    out.history = history_();
    out.renamed = renamedParts_;
    for (const auto& w : windows_)
        for (const auto& [url, state] : w->Queued()) {
            const SessionItem* item = plan_.ItemOfURL(url);
            if (!item)
                continue;
            // Retrying is folded into Busy, so both show up as an item that has not come to an
            // end. An item in no window's queue gets no entry at all.
            ItemEnd end = ItemEnd::Busy;
            switch (state) {
            case QueueState::Waiting:
                end = ItemEnd::Waiting;
                break;
            case QueueState::Busy:
            case QueueState::Retrying:
                end = ItemEnd::Busy;
                break;
            case QueueState::Complete:
                end = ItemEnd::Complete;
                break;
            case QueueState::Failed:
                end = ItemEnd::Failed;
                break;
            case QueueState::Stopped:
                end = ItemEnd::Stopped;
                break;
            }
            out.ends[item->id] = end;
        }
    return out;
}

// Called through the hook that Run installs, with the file a download is checking. It acts once
// per session, and only on a user's file that still holds exactly the bytes placed; a file already
// continued, replaced or renamed is left alone.
void SessionDriver::changeDuringCheck(const rt::FolderItem& file) {
    namespace fs = std::filesystem;
    if (changed_ || plan_.changeDuringCheck == ChangeDuringCheck::None)
        return;
    const std::string path = file.Path().string();
    const std::string name = file.Path().filename().string();
    const int family = FamilyOfName(name);
    // A user's file as the user placed it, in the folder (or a view of it).
    if (family < 0 || name != FamilyName(family) || !plan_.userFiles.count(family) ||
        renamedParts_.count(name) || readFileBytes(path) != plan_.UserFile(family))
        return;
    changed_ = true;
    std::error_code ec;
    switch (plan_.changeDuringCheck) {
    case ChangeDuringCheck::None:
        return;
    case ChangeDuringCheck::Grow:
        writeFileBytes(path, readFileBytes(path) + "grown by the user");
        break;
    case ChangeDuringCheck::Cut:
        // Integer division rounds down: a file of 1001 bytes is cut to 500.
        fs::resize_file(path, fs::file_size(path, ec) / 2, ec);
        break;
    // The length stays the same and just the last byte differs, as XOR with a nonzero value cannot
    // give the same byte back. The write time is set two seconds past the old one so that the edit
    // shows there even where file times are coarse.
    case ChangeDuringCheck::Edit: {
        std::string bytes = readFileBytes(path);
        bytes.back() = static_cast<char>(bytes.back() ^ 0x33);
        const auto time = fs::last_write_time(path, ec);
        writeFileBytes(path, bytes);
        fs::last_write_time(path, time + std::chrono::seconds(2), ec);
        break;
    }
    }
    note("the user's file " + name + " " + ChangeDuringCheckName(plan_.changeDuringCheck) +
         " while a download checks it");
    // The user's from now on, as the change left it.
    renamedParts_[name] = readFileBytes(path);
}

// Returns one text for each thing that went wrong, none when the session held. The user's files
// have to be in place before the first window starts, as they are part of what its downloads meet.
std::vector<std::string> SessionDriver::Run() {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    for (const auto& [family, length] : plan_.userFiles) {
        const std::string path = folder_ + "/" + FamilyName(family);
        writeFileBytes(path, plan_.UserFile(family));
        if (plan_.userFileNoted.count(family) &&
            !BegunVersion::Mark(rt::FolderItem(path), "\"an older release's\""))
            failures_.push_back("the user's file " + FamilyName(family) + " took no note");
    }
    // The hook refers to this driver, so the destructor takes it away however Run is left;
    // otherwise a later append would call into a driver that may be gone.
    struct Seam {
        explicit Seam(SessionDriver& d) {
            OverlapProof::SetBeforeAppendForTests(
                [&d](const rt::FolderItem& file) { d.changeDuringCheck(file); });
        }
        ~Seam() { OverlapProof::SetBeforeAppendForTests(nullptr); }
    } seam(*this);
    startWindow(0);
    if (windows_.size() > 1 && plan_.secondWindowAfter == 0)
        startWindow(1);
    bool stopAllDone = false;
    bool atEndDone = false;
    // The bound ends a session that keeps finding another step to take, such as endless retries.
    for (int step = 0; step < 20000; ++step) {
        if (!waitSettled()) {
            failures_.push_back("the session stalled: " + stateText());
            break;
        }
        // The idle test matters when the first window ends before secondWindowAfter releases: that
        // count would then not be reached and the second window would not start.
        if (windows_.size() > 1 && !started_[1] &&
            (releases_ >= plan_.secondWindowAfter || allIdle())) {
            startWindow(1);
            continue;
        }
        if (allIdle()) {
            // A stop's follow-up comes before the end-of-session one. The rename waits until here
            // because no window is running, and pendingAfterStop_ is cleared before acting so that
            // a later stop can set it again.
            if (pendingAfterStop_ != AfterRun::Nothing) {
                if (FolderEvents && plan_.renameStoppedPart && !renamed_)
                    renameStoppedPart();
                const AfterRun what = pendingAfterStop_;
                pendingAfterStop_ = AfterRun::Nothing;
                for (std::size_t w = 0; w < windows_.size(); ++w)
                    if (unfinished(w))
                        afterRun(w, what);
                continue;
            }
            // The plan's atEnd action is taken once. If it starts a window, the loop goes on; when
            // everything is idle again, the session is over.
            if (!atEndDone) {
                atEndDone = true;
                bool any = false;
                for (std::size_t w = 0; w < windows_.size(); ++w)
                    if (plan_.atEnd != AfterRun::Nothing && unfinished(w)) {
                        afterRun(w, plan_.atEnd);
                        any = true;
                    }
                if (any)
                    continue;
            }
            break;
        }
        // An item let go had one try: its next one waits to be let go
        // again, so that tries never run side by side in an order the
        // system picks.
        std::set<int> busy;
        for (const auto& w : windows_)
            for (const auto& [url, state] : w->Queued())
                if (const SessionItem* item = plan_.ItemOfURL(url);
                    item && state == QueueState::Busy)
                    busy.insert(item->id);
        for (auto it = letGo_.begin(); it != letGo_.end();) {
            if (busy.count(*it)) {
                ++it;
                continue;
            }
            server_.Hold(*it);
            it = letGo_.erase(it);
        }
        if (verbose_)
            note("  " + stateText());
        const SessionServer::Now now = server_.Look();
        std::vector<const SessionItem*> slow;
        std::vector<const SessionItem*> waiting;
        for (const auto& [id, held] : now.items) {
            const SessionItem& item = plan_.items[static_cast<std::size_t>(id - 1)];
            if (held.partWay > 0 && !released_.count(id))
                slow.push_back(&item);
            if (held.waiting > 0 && !letGo_.count(id))
                waiting.push_back(&item);
        }
        // Higher priority goes first and the lower id breaks ties, so the order does not depend on
        // which request reached the server first.
        std::sort(waiting.begin(), waiting.end(), [](const SessionItem* a, const SessionItem* b) {
            return a->priority != b->priority ? a->priority > b->priority : a->id < b->id;
        });
        // delays_ counts how many items were let go while this one was held. With a slowDelay of 2
        // it is acted on after two others, or sooner when nothing else is waiting, as the count
        // could then not grow.
        const auto due = std::find_if(slow.begin(), slow.end(), [&](const SessionItem* s) {
            return delays_[s->id] >= s->slowDelay || waiting.empty();
        });
        if (due != slow.end()) {
            actOnSlow(**due);
            continue;
        }
        // A stopAllAfter of 0 means no such stop. The flag is needed because releases_ stays at or
        // above the limit afterwards.
        if (plan_.stopAllAfter > 0 && !stopAllDone && releases_ >= plan_.stopAllAfter) {
            stopAllDone = true;
            note("every window's stop button");
            for (const auto& w : windows_)
                if (w->Running())
                    w->PressStop();
            pendingAfterStop_ = plan_.afterStop;
            continue;
        }
        bool retrying = false;
        for (const auto& w : windows_)
            for (const auto& [url, state] : w->Queued())
                retrying = retrying || state == QueueState::Retrying;
        // With nothing waiting to be let go, a held retry timer is what can bring the session on.
        // Otherwise a draw sometimes lets a retry come in ahead of waiting items; it is made only
        // while something is retrying.
        if (waiting.empty() || (retrying && random_.Chance(20))) {
            note("the clock moves on by the retry interval");
            clock_.Advance(kSessionRetryMs);
            continue;
        }
        const SessionItem& next = *waiting.front();
        std::string others;
        for (std::size_t k = 1; k < waiting.size(); ++k)
            others += " " + std::to_string(waiting[k]->id);
        for (const SessionItem* h : slow)
            others += " " + std::to_string(h->id) + "/half";
        note("item " + std::to_string(next.id) + " let go" +
             (others.empty() ? "" : " (before" + others + ")"));
        letGo_.insert(next.id);
        if (next.answer == Answer::Slow && !released_.count(next.id)) {
            // The hashes must be taken before LetGo, or bytes the item writes at once would look
            // as if they had been there before. They are cleared first because an earlier try may
            // have left its own.
            auto& hashes = before_[next.id];
            hashes.clear();
            for (const auto& [path, bytes] : familyFiles(next))
                hashes[path] = std::hash<std::string>{}(bytes);
        }
        server_.LetGo(next.id);
        ++releases_;
        for (const SessionItem* s : slow)
            ++delays_[s->id];
    }
    std::vector<std::string> failures = failures_;
    // CheckSession judges a finished session. After a stall or a failed setup its findings would
    // only add noise to the failure already recorded.
    if (failures.empty()) {
        const std::vector<std::string> found = CheckSession(plan_, outcome());
        failures.insert(failures.end(), found.begin(), found.end());
    }
    return failures;
}

// Seeds named in BM_SESSION_SEED replace the fixed ones, for replaying a failure; otherwise
// BM_SESSION_RUNS adds that many random ones after them.
std::vector<std::uint64_t> SessionSeeds(const std::vector<std::uint64_t>& fixed) {
    if (const char* named = std::getenv("BM_SESSION_SEED"); named && *named) {
        // "7", "7,9,12" or "1-200".
        std::vector<std::uint64_t> seeds;
        std::stringstream list(named);
        std::string part;
        while (std::getline(list, part, ',')) {
            const std::size_t dash = part.find('-');
            const std::uint64_t first = std::strtoull(part.c_str(), nullptr, 10);
            const std::uint64_t last = dash == std::string::npos
                                           ? first
                                           : std::strtoull(part.c_str() + dash + 1, nullptr, 10);
            // Both ends are included: "1-3,7" gives 1, 2, 3 and 7, while a range written
            // backwards, such as "9-7", gives none.
            for (std::uint64_t seed = first; seed <= last; ++seed)
                seeds.push_back(seed);
        }
        return seeds;
    }
    std::vector<std::uint64_t> seeds = fixed;
    const char* more = std::getenv("BM_SESSION_RUNS");
    // Text that is not a number reads as 0 and, like a negative count, adds no seeds.
    const long runs = more ? std::strtol(more, nullptr, 10) : 0;
    if (runs > 0) {
        // Only new seeds are drawn so; a replay names its seed.
        std::random_device device;
        // random_device yields an unsigned int per call, so two calls are joined to fill the
        // 64-bit seed. The seeds drawn from it stay below 1000000000, nine digits at most.
        std::mt19937_64 draw((static_cast<std::uint64_t>(device()) << 32) ^ device());
        for (long i = 0; i < runs; ++i)
            seeds.push_back(draw() % 1000000000ull);
    }
    return seeds;
}

} // namespace bm::test
