#pragma once
#include "runtime/FolderItem.h"
#include "runtime/TimerTestClock.h"
#include "support/SessionChecks.h"
#include "support/SessionPlan.h"
#include "support/SessionServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Drives a session's windows through what their user sees and does (the
// queue, the start and stop buttons, closing and opening a window) against
// the session's server, one step at a time: it waits until nothing can
// happen any more without it (every transfer held by the server, or waiting
// for its retry on the test clock), then lets one item go, acts on a slow
// item, moves the clock on or stops, starts or restarts a window, as the
// plan and the seed's draws say. What each step finds is the same at every
// run of a seed, so the whole run is; the properties of SessionChecks are
// checked at the end.
namespace bm::test {

// Where a queued item stands, as its window shows it.
enum class QueueState { Waiting, Busy, Retrying, Complete, Failed, Stopped };

// One download window as the session drives it.
class SessionWindow {
public:
    virtual ~SessionWindow() = default;
    // Queues `url` with the item's own same-name policy (-1 for none).
    virtual void Queue(const std::string& url, int policy) = 0;
    // The window's start and stop button, pressed while idle or running.
    virtual void PressStart() = 0;
    virtual void PressStop() = 0;
    virtual bool Running() const = 0;
    // The stop button of the slot that downloads `url`; false for none.
    virtual bool StopItem(const std::string& url) = 0;
    // The items queued now, by URL.
    virtual std::map<std::string, QueueState> Queued() const = 0;
    // Closed as the user closes it and another opened in its place: with
    // the queue the closed one saved, or empty; `between` runs while it is
    // closed.
    virtual void Reopen(bool savedQueue, const std::function<void()>& between) = 0;
    // Where the window opened next saves (another view of its folder).
    virtual void SaveInto(const std::string& folder) = 0;
    virtual bool Single() const = 0;
    virtual int Slots() const = 0;
    // Between two steps of its own that no one waits for: a slot's pause
    // before its next item, a failure about to be settled, a dispatch under
    // way. A session lets it get there before it looks again.
    virtual bool Pausing() const = 0;
};

// The retry interval and the time-out the session's windows are given:
// both on the test clock, so a retry of the multi-download window comes only
// as the session moves the clock on, and a time-out only when it moves it by
// the time-out.
inline constexpr int kSessionRetryMs = 3000;
// The single-download window's retries run on their own, at once: the
// window has one item under way at a time.
inline constexpr int kSingleRetryMs = 10;
// The windows write what they receive a kilobyte at a time, so a transfer
// held part way has its bytes on disk.
inline constexpr int kSessionWriteBufferKB = 1;
inline constexpr int kSessionTimeOutSeconds = 600;
// How the session's timers wait: from the retry interval on, for the test
// clock; the pauses of a second or two that only pace a window, 5 ms;
// shorter ones as they are.
int SessionClockRule(int period);

class SessionDriver {
public:
    SessionDriver(const SessionPlan& plan, SessionServer& server, std::string folder,
                  std::function<std::string()> history);
    ~SessionDriver();

    // The window of the plan's window at the same index.
    void AddWindow(std::unique_ptr<SessionWindow> window);
    SessionWindow& Window(std::size_t i) { return *windows_[i]; }

    // Places the user's files, runs the session and checks it: every
    // property that fails (and a session that stalls), as texts.
    std::vector<std::string> Run();
    // What the session did, step by step.
    const std::string& Trace() const { return trace_; }

    // Runs while a window is closed for its restart, before it opens again.
    std::function<void()> BetweenRuns;
    // The views of the folder a window saves into, each restart through the
    // next (empty: the folder itself).
    std::vector<std::string> Views;
    // The plan's own events over its folder take place: a stopped part
    // renamed, the notes store deleted.
    bool FolderEvents = false;

private:
    bool settled(std::string* why) const;
    // The files a download of the item may write (its name's family, or its
    // redirect's, in the folder and in segment folders), by path: bytes.
    std::map<std::string, std::string> familyFiles(const SessionItem& item) const;
    // Whether the item's downloads held part way have each written what
    // they received (a file each) since the item was let go: the client has
    // taken their heads and goes on with them (rather than closing them, as
    // a download it skips does), so nothing more happens without the server.
    bool committed(const SessionItem& item, const std::vector<SessionServer::PartWay>& parts) const;
    bool waitSettled();
    std::string stateText() const;
    void note(const std::string& text);
    void startWindow(std::size_t w);
    void queueUnfinished(std::size_t w, const std::map<std::string, QueueState>& before);
    void afterRun(std::size_t w, AfterRun what);
    void actOnSlow(const SessionItem& item);
    void renameStoppedPart();
    // Held between a download's check of a file and its first byte
    // appended: the plan's change of a user's file, once.
    void changeDuringCheck(const rt::FolderItem& file);
    bool allIdle() const;
    bool unfinished(std::size_t w) const;
    SessionOutcome outcome() const;

    const SessionPlan& plan_;
    SessionServer& server_;
    std::string folder_;
    std::function<std::string()> history_;
    rt::TimerTestClock clock_;
    SessionRandom random_;
    std::vector<std::unique_ptr<SessionWindow>> windows_;
    std::vector<bool> started_;
    std::set<int> letGo_;
    std::set<int> released_;
    std::map<int, int> delays_;
    // By slow item: the hashes of its family's files as it was let go.
    std::map<int, std::map<std::string, std::size_t>> before_;
    int releases_ = 0;
    // BM_SESSION_VERBOSE: the trace shows what every step found.
    bool verbose_ = false;
    // What the user does once every window has come to a stop.
    AfterRun pendingAfterStop_ = AfterRun::Nothing;
    bool renamed_ = false;
    bool storeDeleted_ = false;
    bool changed_ = false;
    std::size_t viewTurn_ = 0;
    // The parts the user renamed: their new names, and their bytes then.
    std::map<std::string, std::string> renamedParts_;
    std::string trace_;
    std::vector<std::string> failures_;
};

// The seeds a session test runs: those BM_SESSION_SEED names when it is set
// ("7", "7,9,12", "1-200": a replay, or a sweep), else `fixed` and as many
// more drawn at random as BM_SESSION_RUNS says.
std::vector<std::uint64_t> SessionSeeds(const std::vector<std::uint64_t>& fixed);

} // namespace bm::test
