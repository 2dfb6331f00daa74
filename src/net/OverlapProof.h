#pragma once
#include "runtime/FolderItem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The check that the bytes on disk are of the version a server sends now,
// before a download appends to them: a continue that the file's own notes
// cannot vouch for (the item's own note naming the very version, a strong
// validator) asks from kBytes before the file's end (from its first byte when
// it is shorter), and the first bytes of the answer are compared with the
// file's last ones. Only when they are equal does the rest go on the file;
// otherwise the file holds another version than the server's, and nothing of
// the answer is appended. The one owner of that decision for every engine.
class OverlapProof {
public:
    static constexpr std::int64_t kBytes = 64 * 1024;

    enum class State { Off, Comparing, Equal, Different };

    // Whether a continue of `file` for `version` by the item `key` is proven
    // without the overlap: the item began the file, its notes vouch for its
    // bytes, and they name that version with a strong entity tag, the very
    // one the server names now (`answered`, its validator).
    static bool Proven(const rt::FolderItem& file, const std::string& key,
                       const std::string& version, const std::string& answered);

    // Whether `version` is a strong entity tag.
    static bool StrongTag(const std::string& version);

    // The version a continue of `file` by the item `key` goes on for
    // (BegunVersion::ContinuedFor), believing only the item's own notes: a
    // file the item did not begin (the user's, one an older release left
    // with a version note and no item note, a copy that took its notes
    // along) is the user's own whatever version its notes name, and only
    // its bytes tell (the overlap), as for a file with no note. nullopt
    // when the versions known differ.
    static std::optional<std::string> ContinuedFor(const rt::FolderItem& file,
                                                   const std::string& key, const std::string& known,
                                                   const std::string& answer);

    // Where a continue of a file `held` bytes long asks from.
    static std::int64_t From(std::int64_t held) { return held > kBytes ? held - kBytes : 0; }

    // Where a segment of a split download that goes on from its own `held`
    // bytes asks from, counted from the segment's first byte: from their end
    // only when its notes vouch for them with the strong version every
    // segment asks for (`version`), else from the overlap before their end,
    // never before the segment's first byte. A whole segment asks for its
    // last bytes alike; one whose answer is `held` asks for nothing.
    static std::int64_t SegmentFrom(const rt::FolderItem& file, const std::string& key,
                                    const std::string& version, std::int64_t held);

    // The If-Range of a continue of `file` by the item `key` for
    // `continuedFor` (ContinuedFor): only a version the file is known to
    // hold (`known`, what the owner knows of it, or the item's own note on
    // it); the server's answer now says nothing of the bytes on disk, and
    // then none is sent.
    static std::string IfRange(const rt::FolderItem& file, const std::string& key,
                               const std::string& known, const std::string& continuedFor);

    // What becomes of a download whose file's last bytes are not the
    // server's: the item's own part (`ownedBefore`: its notes named the item
    // before this start) is begun anew in its place; a file the item does
    // not own is never written over in place: the download chooses its file
    // again, under the policy `ChosenAgainUnder` gives.
    enum class Otherwise { BeginAnew, ChooseAgain };
    static Otherwise WhenDifferent(bool ownedBefore) {
        return ownedBefore ? Otherwise::BeginAnew : Otherwise::ChooseAgain;
    }
    // The same-name policy that choice goes under: the resuming one (0)
    // takes the first free numbered name, as policy 3 does, and both files
    // stay whole; the others choose as they do (the overwriting one writes
    // aside and takes the old file's place once the download is whole).
    static int ChosenAgainUnder(int policy) { return policy == 0 ? 3 : policy; }
    // What becomes of a continue the server answers with its whole file (a
    // 200, with or without a length, or a part from the first byte): no
    // part of the file on disk, and nothing proven of it. The item's own
    // part is written anew from it in its place; a file the item does not
    // own gets it under the name chosen again, as when the overlap differs.
    static Otherwise WhenWhole(bool ownedBefore) { return WhenDifferent(ownedBefore); }

    // What a file shows of itself that a change moves: its length, its
    // time and which file it is (device and inode). Looked at as a continue
    // reads the file's length, and again just before its first byte goes
    // on the file (Unmoved): a file that grew, shrank or was written in
    // between (the user's editor, another program) is not the file the
    // check was made on, and nothing is appended to it.
    struct Look {
        bool found = false;
        std::int64_t length = 0;
        std::int64_t modifiedNs = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const Look&) const = default;
    };
    static Look LookAt(const rt::FolderItem& file);
    // Given the bytes a check compared (`compared`, from byte `from`), they
    // are read from the file again too.
    static bool Unmoved(const rt::FolderItem& file, const Look& seen, std::int64_t from = 0,
                        std::string_view compared = {});
    // Test seam: runs inside Unmoved before it looks, at the point between
    // the check and the first byte appended, so that a test holds the
    // engine there and changes the file; empty for none.
    static void SetBeforeAppendForTests(std::function<void(const rt::FolderItem&)> hook);

    // The verdict on `answer`, the server's bytes from `from` on, for the
    // bytes of `file` from there to `held`: Equal only when the answer holds
    // them all and they are the file's (bytes past them are no part of the
    // comparison).
    static State Compare(const rt::FolderItem& file, std::int64_t from, std::int64_t held,
                         std::string answer);

    // Begins comparing the answer to a request from `from` with `file`,
    // `held` bytes long; Off (nothing to compare) when from is not below held.
    void Begin(const rt::FolderItem& file, std::int64_t from, std::int64_t held);
    void Reset() { *this = OverlapProof(); }

    // Takes the overlap's bytes from the front of `data` (which then holds
    // only what follows them) and compares them; the state tells the verdict
    // once all are in (Different at once when one differs, or when the file
    // cannot be read).
    void Take(std::string& data);

    // What a download does with a piece of its answer's body, `data`: the
    // overlap's bytes are taken off its front and compared (an answer that
    // is `answerDone` before they all came differs). NotHeld: nothing was
    // being compared, the piece goes on the file; Proven: the overlap has
    // just proved equal, what is left of the piece goes on the file;
    // Waiting: more of the overlap is to come, nothing is written; Differs:
    // the file is not this version, nothing of the answer is written.
    enum class Step { NotHeld, Proven, Waiting, Differs };
    Step Pass(std::string& data, bool answerDone);

    State state() const { return state_; }
    bool Comparing() const { return state_ == State::Comparing; }
    // Nothing of the answer may go on the file yet, or ever.
    bool Holding() const { return state_ == State::Comparing || state_ == State::Different; }
    // The bytes of the overlap still to come.
    std::int64_t Remaining() const { return state_ == State::Comparing ? end_ - at_ : 0; }
    // Once Equal: the file's bytes the answer was compared with, from
    // ComparedFrom() on (kept for Unmoved until ForgetCompared or the
    // reset).
    std::string_view Compared() const {
        return state_ == State::Equal ? std::string_view(expected_) : std::string_view();
    }
    std::int64_t ComparedFrom() const { return from_; }
    // The compared bytes are needed no more (looked at again just before
    // the first append): their room goes.
    void ForgetCompared() { std::string().swap(expected_); }

private:
    State state_ = State::Off;
    std::string expected_;
    std::int64_t at_ = 0;
    std::int64_t end_ = 0;
    std::int64_t from_ = 0;
};
