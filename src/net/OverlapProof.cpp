/*
 * Decides whether a resumed download may append to the bytes already on disk, either from the
 * file's notes or by comparing an overlap. The static functions read the notes afresh on each call
 * and settle the version, the starting offset and the If-Range value. An instance carries one
 * comparison: Begin loads the expected bytes from the file, then Pass or Take consumes the answer
 * piece by piece, in order, until the state settles. LookAt and Unmoved bracket that work, so a
 * file changed in between is refused.
 */
#include "net/OverlapProof.h"

#include "net/BegunVersion.h"
#include "net/OwnFile.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace {

// Handed out by reference so the setter and Unmoved share the one function-local object.
std::function<void(const rt::FolderItem&)>& beforeAppend() {
    static std::function<void(const rt::FolderItem&)> hook;
    return hook;
}

} // namespace

bool OverlapProof::Proven(const rt::FolderItem& file, const std::string& key,
                          const std::string& version, const std::string& answered) {
    // Only a strong entity tag names one version's bytes: a server that
    // names none, a weak tag and a date (whole seconds, blind to a change
    // within one) leave the bytes on disk to be compared.
    if (!StrongTag(version) || answered != version)
        return false;
    const BegunVersion::Noted noted = BegunVersion::NotedOn(file);
    if (!noted.proven || noted.version != version)
        return false;
    return !key.empty() && OwnFile::Read(file).owner == key;
}

bool OverlapProof::StrongTag(const std::string& version) {
    // A weak tag starts with W and fails the first test; the length test keeps a lone quote from
    // counting as both ends.
    return version.size() >= 2 && version.front() == '"' && version.back() == '"';
}

std::int64_t OverlapProof::SegmentFrom(const rt::FolderItem& file, const std::string& key,
                                       const std::string& version, std::int64_t held) {
    // The same version is passed twice, so only its strength and the file's notes decide.
    // Otherwise 100000 held bytes give 34464, and 50000 give 0.
    return Proven(file, key, version, version) ? held : From(held);
}

std::optional<std::string> OverlapProof::ContinuedFor(const rt::FolderItem& file,
                                                      const std::string& key,
                                                      const std::string& known,
                                                      const std::string& answer) {
    if (!key.empty() && OwnFile::Read(file).owner == key)
        return BegunVersion::ContinuedFor(file, known, answer);
    // Two versions conflict only when both are named. With neither known the result is an empty
    // string, which is distinct from nullopt.
    if (!known.empty() && !answer.empty() && known != answer)
        return std::nullopt;
    return !known.empty() ? known : answer;
}

std::string OverlapProof::IfRange(const rt::FolderItem& file, const std::string& key,
                                  const std::string& known, const std::string& continuedFor) {
    if (!known.empty())
        return continuedFor;
    const bool own = !key.empty() && OwnFile::Read(file).owner == key;
    return own && !BegunVersion::NotedOn(file).version.empty() ? continuedFor : std::string();
}

OverlapProof::Look OverlapProof::LookAt(const rt::FolderItem& file) {
    Look look;
    struct stat st {};
    if (!file.IsValid() || ::stat(file.Path().c_str(), &st) != 0)
        return look;
    look.found = true;
    look.length = static_cast<std::int64_t>(st.st_size);
    // Widened before multiplying, so the nanosecond total is computed in 64 bits.
    look.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    look.device = static_cast<std::uint64_t>(st.st_dev);
    look.inode = static_cast<std::uint64_t>(st.st_ino);
    return look;
}

bool OverlapProof::Unmoved(const rt::FolderItem& file, const Look& seen, std::int64_t from,
                           std::string_view compared) {
    // Runs before the look, so a change the hook makes is seen by the checks below.
    if (const auto& hook = beforeAppend())
        hook(file);
    // Two failed looks compare equal, hence the separate test of found.
    if (!seen.found || !(LookAt(file) == seen))
        return false;
    if (compared.empty())
        return true;
    // Where a volume keeps coarse times (whole seconds, two), a write
    // within the same second moves no time: the bytes compared are read
    // again.
    auto in = file.OpenAsBinaryFile(false);
    // A short read gives a shorter string, which compares unequal and so refuses the append.
    return in && in->SetPosition(from) &&
           in->Read(static_cast<std::int64_t>(compared.size())) == compared;
}

void OverlapProof::SetBeforeAppendForTests(std::function<void(const rt::FolderItem&)> hook) {
    beforeAppend() = std::move(hook);
}

OverlapProof::State OverlapProof::Compare(const rt::FolderItem& file, std::int64_t from,
                                          std::int64_t held, std::string answer) {
    // Begin would leave the state Off here, which the last line would report as Different.
    if (from >= held)
        return State::Equal;
    OverlapProof proof;
    proof.Begin(file, from, held);
    proof.Take(answer);
    // An answer that ends inside the overlap is still Comparing, and counts as Different.
    return proof.state() == State::Equal ? State::Equal : State::Different;
}

OverlapProof::Step OverlapProof::Pass(std::string& data, bool answerDone) {
    if (!Holding())
        return Step::NotHeld;
    Take(data);
    if (Comparing() && answerDone)
        Reset();
    if (state_ == State::Equal)
        return Step::Proven;
    return Comparing() ? Step::Waiting : Step::Differs;
}

void OverlapProof::Begin(const rt::FolderItem& file, std::int64_t from, std::int64_t held) {
    Reset();
    if (from >= held)
        return;
    from_ = from;
    at_ = from;
    end_ = held;
    state_ = State::Comparing;
    auto in = file.OpenAsBinaryFile(false);
    if (!in || !in->SetPosition(from)) {
        state_ = State::Different;
        return;
    }
    expected_ = in->Read(held - from);
    // A file now shorter than held cannot supply the whole overlap; stopping here also keeps
    // Take's offsets within expected_.
    if (static_cast<std::int64_t>(expected_.size()) != held - from)
        state_ = State::Different;
}

void OverlapProof::Take(std::string& data) {
    if (state_ == State::Different)
        data.clear();
    if (state_ != State::Comparing)
        return;
    // With from 34464 and held 100000, a 40000-byte piece is used whole and moves at_ to 74464;
    // from a next piece of 30000, 25536 bytes complete the overlap and 4464 stay in data for the
    // file.
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(end_ - at_, static_cast<std::int64_t>(data.size())));
    const std::size_t offset = static_cast<std::size_t>(at_ - from_);
    if (std::string_view(data).substr(0, n) != std::string_view(expected_).substr(offset, n)) {
        state_ = State::Different;
        data.clear();
        return;
    }
    data.erase(0, n);
    at_ += static_cast<std::int64_t>(n);
    if (at_ == end_)
        state_ = State::Equal;
}
