#pragma once
#include "net/FtpVersion.h"
#include "runtime/FolderItem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

// The version of the server's file (its RangeValidator) that a download file
// was begun for, kept with the file in an extended attribute, so that a later
// start, in this run or another, can tell whether the bytes on disk may be
// continued: a file is never continued with bytes of another version.
namespace BegunVersion {

inline constexpr const char* kAttribute = "user.brackenmoore.version";

// Notes the version a file is begun for; an empty validator (the server named
// none) clears an older note, as a file written anew may carry one.
inline void Mark(rt::FolderItem file, const std::string& validator) {
    file.SetAttribute(kAttribute, validator);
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
// than the server's and is written anew. The range request that continues
// the file names this version in If-Range, and a part of another version
// (OtherVersion) is never appended to it. An ftp server's version
// (FtpVersion: its file's time and size) is only ever confirmed by the very
// same: a file is continued for one only when its note and the server's
// answer both name it, never when either names none or an HTTP validator.
inline std::optional<std::string> ContinuedFor(const rt::FolderItem& file, const std::string& known,
                                               const std::string& answer) {
    const std::string noted = file.Attribute(kAttribute);
    auto differ = [](const std::string& a, const std::string& b) {
        return !a.empty() && !b.empty() && a != b;
    };
    if (differ(known, answer) || differ(known, noted) || differ(noted, answer))
        return std::nullopt;
    if ((FtpVersion::Is(known) || FtpVersion::Is(noted) || FtpVersion::Is(answer)) &&
        (noted.empty() || noted != answer))
        return std::nullopt;
    return !known.empty() ? known : !answer.empty() ? answer : noted;
}

// How many bytes of a split download's segment file a run for the version
// `validator` goes on from, the segment being `length` bytes long (both
// engines ask for the rest of the range after them, and take a file that
// holds them all as a whole segment, asking nothing). Only a file whose note
// names that very version is continued: one that names another or none
// (begun where no version was known, or by a program that named none) may
// hold bytes of a file the server no longer sends, and a segment is cheap
// to fetch again, so it is written anew from its first byte (0). Where the
// server names no version either, nothing tells two versions apart and the
// file is continued as it stands. Bytes past the range (a join that the
// program's end cut off appended them) are cut off: the range's own come
// first; a `length` of 0 looks at the file without cutting it. nullopt when
// they cannot be cut: the file cannot be used.
inline std::optional<double> SegmentHeld(const rt::FolderItem& file, const std::string& validator,
                                         double length) {
    if (!file.IsValid() || !file.Exists() || file.Directory())
        return 0.0;
    if (file.Attribute(kAttribute) != validator)
        return 0.0;
    const auto held = static_cast<double>(file.Length());
    if (length > 0 && held > length) {
        std::error_code ec;
        std::filesystem::resize_file(file.Path(), static_cast<std::uintmax_t>(length), ec);
        if (ec)
            return std::nullopt;
        return length;
    }
    return held;
}

} // namespace BegunVersion
