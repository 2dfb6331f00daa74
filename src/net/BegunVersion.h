#pragma once
#include "net/FileNotes.h"
#include "net/FtpVersion.h"
#include "net/JoinedSegments.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The version of the server's file (its RangeValidator) that a download file
// was begun for, kept with the file (FileNotes), so that a later start, in
// this run or another, can tell whether the bytes on disk may be continued:
// a file is never continued with bytes of another version, nor for a version
// its notes cannot prove.
namespace BegunVersion {

inline constexpr const char* kAttribute = "user.brackenmoore.version";

// Notes the version a file is begun for; an empty validator (the server named
// none) clears an older note, as a file written anew may carry one. False
// when the note could not be kept.
inline bool Mark(const rt::FolderItem& file, const std::string& validator) {
    return FileNotes::Set(file, kAttribute, validator);
}

// The version noted on `file`, and whether its bytes are known to be of it
// (false where the program ended while writing a file whose notes only its
// store keeps: bytes past the last note may be of any version).
struct Noted {
    std::string version;
    bool proven = true;
};
inline Noted NotedOn(const rt::FolderItem& file) {
    return {FileNotes::Get(file, kAttribute), FileNotes::Proven(file)};
}

// Whether an answer whose RangeValidator is `answered` is of another version
// than `named`: false while either is unknown, and when one is an entity tag
// and the other a date (a server may name a part otherwise than its whole,
// and neither then tells). An ftp server's version (FtpVersion) and an HTTP
// validator are named by two servers: never one version.
inline bool OtherVersion(const std::string& answered, const std::string& named) {
    if (answered.empty() || named.empty())
        return false;
    if (FtpVersion::Is(answered) != FtpVersion::Is(named))
        return true;
    return (answered.front() == '"') == (named.front() == '"') && answered != named;
}

// The version the bytes of `file` are continued for, when a download goes on
// with them: the one that every name known for it agrees on (`known`, what
// the owner knows the file holds; `answer`, the server's version now; the
// file's own note), "" when none is known; nullopt when two of them are
// known and differ, as Continues decides: the file is of another version
// than the server's and is written anew, as is a file whose bytes its notes
// cannot vouch for. The range request that continues the file names this
// version in If-Range, and a part of another version (OtherVersion) is never
// appended to it. An ftp server's version (FtpVersion: its file's time and
// size) is only ever confirmed by the very same: a file is continued for one
// only when its note and the server's answer both name it, never when either
// names none or an HTTP validator.
inline std::optional<std::string> ContinuedFor(const rt::FolderItem& file, const std::string& known,
                                               const std::string& answer) {
    const Noted noted = NotedOn(file);
    if (!noted.proven)
        return std::nullopt;
    auto differ = [](const std::string& a, const std::string& b) {
        return !a.empty() && !b.empty() && a != b;
    };
    if (differ(known, answer) || differ(known, noted.version) || differ(noted.version, answer))
        return std::nullopt;
    if ((FtpVersion::Is(known) || FtpVersion::Is(noted.version) || FtpVersion::Is(answer)) &&
        (noted.version.empty() || noted.version != answer))
        return std::nullopt;
    return !known.empty() ? known : !answer.empty() ? answer : noted.version;
}

// A segment of a split download: the first byte of its range in the file
// (counted from 0) and the range's length.
struct SegmentRange {
    double first = 0;
    double length = 0;
};

// How many bytes of a split download's segment file a run of the item `key`
// (claiming as `holder`) for the version `validator` goes on from, the
// segment being `range` (both engines ask for the rest of the range after
// them, and take a file that holds them all as a whole segment, asking
// nothing). Only a segment the item itself began, whose note names that
// very version and whose bytes its notes vouch for, is continued: any other
// may hold bytes of another item, or of a file the server no longer sends,
// and a segment is cheap to fetch again, so it is written anew from its
// first byte (0). A segment the join has appended to segment 0 and removed
// (JoinedSegments::Appended) is whole, and so is segment 0 grown past its
// range by the join, where its notes vouch for what it holds with the strong
// version asked for (the join takes back an append cut off midway); any
// other file longer than its range has the bytes past it cut off (with
// `cut`; without, it is only looked at): the range's own come first, and
// the segments appended to a segment 0 no strong version vouches for are
// fetched again. nullopt when they cannot be cut: the file cannot be used.
inline std::optional<double> SegmentHeld(const rt::FolderItem& file, const std::string& key,
                                         const std::string& holder, const std::string& validator,
                                         const SegmentRange& range, bool cut = true) {
    if (!file.IsValid() || file.Directory())
        return 0.0;
    if (JoinedSegments::Appended(file, key, holder, validator, range.first + range.length))
        return range.length;
    if (!file.Exists())
        return 0.0;
    if (!OwnFile::Pending(file, key, holder))
        return 0.0;
    const Noted noted = NotedOn(file);
    if (!noted.proven || noted.version != validator)
        return 0.0;
    const auto held = static_cast<double>(file.Length());
    if (range.length <= 0 || held <= range.length)
        return held;
    if (range.first == 0 && JoinedSegments::IndexOf(file) == 0 &&
        JoinedSegments::ZeroVouches(file, key, holder, validator))
        return range.length;
    if (!cut)
        return range.length;
    std::error_code ec;
    std::filesystem::resize_file(file.Path(), static_cast<std::uintmax_t>(range.length), ec);
    if (ec)
        return std::nullopt;
    return range.length;
}

} // namespace BegunVersion
