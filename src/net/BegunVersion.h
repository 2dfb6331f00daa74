#pragma once
#include "runtime/FolderItem.h"

#include <optional>
#include <string>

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

// Whether the bytes of `file` may be continued for the version `validator`:
// false only when both are known and differ. A file that names no version
// (begun by an older program or where the file system keeps no attributes)
// is continued as before.
inline bool Continues(const rt::FolderItem& file, const std::string& validator) {
    if (validator.empty())
        return true;
    const std::string begunFor = file.Attribute(kAttribute);
    return begunFor.empty() || begunFor == validator;
}

// Whether an answer whose RangeValidator is `answered` is of another version
// than `named`: false while either is unknown, and when one is an entity tag
// and the other a date (a server may name a part otherwise than its whole,
// and neither then tells).
inline bool OtherVersion(const std::string& answered, const std::string& named) {
    if (answered.empty() || named.empty())
        return false;
    return (answered.front() == '"') == (named.front() == '"') && answered != named;
}

// The version the bytes of `file` are continued for, when a download goes on
// with them: the one that every name known for it agrees on (`known`, what
// the owner knows the file holds; `answer`, the server's version now; the
// file's own note), "" when none is known; nullopt when two of them are
// known and differ, as Continues decides: the file is of another version
// than the server's and is written anew. The range request that continues
// the file names this version in If-Range, and a part of another version
// (OtherVersion) is never appended to it.
inline std::optional<std::string> ContinuedFor(const rt::FolderItem& file, const std::string& known,
                                               const std::string& answer) {
    const std::string noted = file.Attribute(kAttribute);
    auto differ = [](const std::string& a, const std::string& b) {
        return !a.empty() && !b.empty() && a != b;
    };
    if (differ(known, answer) || differ(known, noted) || differ(noted, answer))
        return std::nullopt;
    return !known.empty() ? known : !answer.empty() ? answer : noted;
}

} // namespace BegunVersion
