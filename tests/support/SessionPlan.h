#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A whole download session drawn from one seed: the items a window queues
// (their URLs, how the server answers each, their own same-name policies and
// bytes), the windows' settings, the user's files already in the folder, and
// what the user does meanwhile (stops, starts again, a restart, a second
// window). The same seed gives the same plan; nothing here reads a clock or
// std::random_device.
namespace bm::test {

// A small generator whose draws are the same on every platform (std's
// distributions are not): the seed alone decides every draw.
class SessionRandom {
public:
    explicit SessionRandom(std::uint64_t seed);
    std::uint64_t Next();
    // A whole number from lo to hi, both included.
    int Between(int lo, int hi);
    // True `percent` times in a hundred.
    bool Chance(int percent);

private:
    std::uint64_t state_;
};

// How the server answers an item's requests.
enum class Answer {
    // Whole, or the range asked for; with the validators the item names.
    Ok,
    // The same, with neither ETag nor Last-Modified.
    NoValidators,
    // Version 1 in the item's first `changeAfter` tries, version 2 (other
    // bytes, other validators) after.
    Changed,
    // In the item's first `cutTries` tries, every download is cut half way
    // through its body (but the one that goes on with a segment of a split
    // download where a cut left it).
    Cut,
    NotFound,
    // A 302 to a path of the item's own, whose file name may be another.
    Redirect,
    // Every download sends half its body, then holds the rest until the
    // session has done with it what `slowEnd` says.
    Slow,
};

// What the session does with a slow item while the server holds it.
enum class SlowEnd {
    // Lets the rest of the body go.
    Release,
    // The stop button of the item's slot (multi-download window).
    StopItem,
    // The window's stop button.
    StopAll,
    // The time-out passes (the test clock moves on by it).
    TimeOut,
    // The window is closed and opened again.
    Restart,
};

// How the server answers a range request of an item (a continue, the
// check of a file's last bytes, a segment), whatever else it does.
enum class RangeAnswer {
    // As it is asked.
    Honoured,
    // With its whole file (200), with a length, or ended by its close.
    Whole,
    WholeByClose,
    // A range from the first byte as asked; any other refused with 416 and
    // the file's length, though it lies inside the file.
    RefusedInside,
    // A part shorter than asked (at most 1000 bytes), naming the file's
    // length.
    Short,
};

// What the user's editor or another program does to a user's file while a
// download checks its bytes (between the check and the first byte
// appended): nothing, or it grows, is cut to half, or is written within the
// bytes compared.
enum class ChangeDuringCheck { None, Grow, Cut, Edit };

const char* AnswerName(Answer a);
const char* SlowEndName(SlowEnd e);
const char* RangeAnswerName(RangeAnswer a);
const char* ChangeDuringCheckName(ChangeDuringCheck c);

struct SessionItem {
    // 1 and on, unique in the session.
    int id = 0;
    Answer answer = Answer::Ok;
    // The file name's letter: items of one family share their file name.
    int family = 0;
    // The item's own same-name policy; -1 for none (the window's).
    int policy = -1;
    std::size_t size = 0;
    // The validators named: bit 1 ETag, bit 2 Last-Modified.
    int validators = 0;
    int cutTries = 0;
    int changeAfter = 0;
    int redirectFamily = 0;
    SlowEnd slowEnd = SlowEnd::Release;
    // How many other items are let go while the server holds a slow item
    // before the session acts on it.
    int slowDelay = 0;
    // The window that queues it (0 the first, 1 the second).
    int window = 0;
    // Among the items waiting for their first answer, the one with the
    // highest priority is answered first.
    int priority = 0;
    // How its range requests are answered (never a slow item's).
    RangeAnswer ranges = RangeAnswer::Honoured;

    // "/<kind><id>/<name>", unique in the session.
    std::string Path() const;
    // A redirect's target path, "" for other items.
    std::string TargetPath() const;
    // The name the URL gives, and a redirect's target's.
    std::string Name() const;
    std::string TargetName() const;
    // The number of versions of its file the server sends (2 when changed).
    int Versions() const { return answer == Answer::Changed ? 2 : 1; }
};

// The file name of a family: "a.bin", "b.bin", ...; numbered names add
// digits before the extension, so a name's family is its letters.
std::string FamilyName(int family);
// The family of a file or segment folder name ("c12.bin", "~c.bin"); -1 for
// a name that belongs to none.
int FamilyOfName(const std::string& name);

struct SessionWindowPlan {
    bool single = false;
    bool curl = false;
    // Parallel slotCount of the multi-download window; 1 in the single one.
    int slotCount = 1;
    int retries = 0;
    // The window's same-name policy.
    int policy = 0;
    // The single-download window splits big files.
    bool split = false;
    // A restart reads the queue the window saved (else the items not yet
    // complete are queued anew).
    bool savedQueue = true;
};

// What the user does once a run has ended.
enum class AfterRun { Nothing, StartAgain, Restart };
const char* AfterRunName(AfterRun a);

// The kind of folder the session saves into, where the session runs over a
// folder drawn from its seed: the test's own (its file system keeps
// attributes), a FUSE share that refuses them, one that loses them on a
// rename, or two views of one share without them, the second with times of
// whole seconds, each restart saving through the other view.
enum class SessionFolder { Local, NoAttributes, LostOnRename, SecondView };
const char* SessionFolderName(SessionFolder f);

struct SessionPlan {
    std::uint64_t seed = 0;
    std::vector<SessionWindowPlan> windows;
    std::vector<SessionItem> items;
    // The user's files in the folder before the session: by family, how many
    // bytes of the family's common first bytes it holds (a download begun
    // earlier, by hand or by another program).
    std::map<int, std::size_t> userFiles;
    // After this many items let go, the user presses every window's stop
    // button (0: never), and then does `afterStop`.
    int stopAllAfter = 0;
    AfterRun afterStop = AfterRun::Nothing;
    // Once, when a run ends with items left that did not complete.
    AfterRun atEnd = AfterRun::Nothing;
    // The second window starts after this many items of the first were let go.
    int secondWindowAfter = 0;
    // Drawn from the seed, used where the session runs over such a folder.
    SessionFolder folder = SessionFolder::Local;
    // Once every window has come to a stop after its stop button, the user
    // renames a part left there to the name another family's items save
    // under (a file that is then the user's, not theirs).
    bool renameStoppedPart = false;
    // The folder's notes store is deleted as the first slow item is held
    // half way.
    bool deleteStore = false;
    // The families whose user's file carries a note of a version and none
    // of an item (an older release's file, a copy that took its notes
    // along): its bytes are then no first bytes of any of the family's
    // files, and nothing may continue it.
    std::set<int> userFileNoted;
    // The first user's file whose bytes a download checks is changed so,
    // once, between the check and the first byte appended.
    ChangeDuringCheck changeDuringCheck = ChangeDuringCheck::None;

    // Every item's bytes as the server sends them, by version (1 or 2).
    std::string Body(const SessionItem& item, int version) const;
    // The user's file of a family as placed before the session.
    std::string UserFile(int family) const;
    // The item whose path (or redirect's target) a URL or path names;
    // nullptr for none.
    const SessionItem* ItemOfPath(const std::string& path) const;
    const SessionItem* ItemOfURL(const std::string& url) const;
    // The item's effective same-name policy.
    int PolicyOf(const SessionItem& item) const;

    // The plan as a person reads it: settings, items, events.
    std::string Describe() const;
};

// The length of the first bytes that every file of a family shares.
inline constexpr std::size_t kFamilyHead = 1024;

// Multi: multi-download windows; Single: one single-download window; Both:
// one of each; TwoSingle: two single-download windows, both splitting big
// files, their items' names colliding across the two.
enum class SessionKind { Multi, Single, Both, TwoSingle };
SessionPlan MakeSessionPlan(std::uint64_t seed, SessionKind kind);

} // namespace bm::test
