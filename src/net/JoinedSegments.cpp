/*
 * Judges the progress of a join from file names, existence and lengths alone, and asks the notes
 * on segment 0 whether its bytes can be relied on. Through measures the whole set at once, while
 * Appended answers for one segment and finds its neighbours through the parent folder. Nothing
 * here changes a file.
 */
#include "net/JoinedSegments.h"

#include "net/OverlapProof.h"
#include "net/OwnFile.h"

#include <string_view>

namespace JoinedSegments {

namespace {

constexpr std::string_view kSegmentNamePrefix = "segment";

rt::FolderItem segmentZeroBeside(const rt::FolderItem& segment) {
    return segment.Parent().Child(std::string(kSegmentNamePrefix) + "0");
}

} // namespace

int IndexOf(const rt::FolderItem& file) {
    if (!file.IsValid())
        return -1;
    const std::string name = file.Name();
    // Exactly one character may follow the prefix, so "segment12" gives -1, as does "segment5",
    // whose digit is out of range.
    if (name.size() != kSegmentNamePrefix.size() + 1 || !name.starts_with(kSegmentNamePrefix))
        return -1;
    const char digit = name.back();
    return digit >= '0' && digit < '0' + kSegments ? digit - '0' : -1;
}

bool Gone(const rt::FolderItem& file) {
    // A folder of that name is not gone, whatever its length.
    return !file.Exists() || (!file.Directory() && file.Length() == 0);
}

int Through(const std::array<rt::FolderItem, kSegments>& segments,
            const std::array<std::int64_t, kSegments>& lengths) {
    for (const std::int64_t length : lengths)
        if (length < 0)
            return 0;
    const rt::FolderItem& zero = segments[0];
    if (!zero.Exists() || zero.Directory())
        return 0;
    const std::int64_t held = zero.Length();
    std::int64_t end = lengths[0];
    int through = 0;
    // With five lengths of 100, segments 1 and 2 gone and 250 bytes in segment 0, the end at 200
    // is reached but 300 is not, so the result is 1.
    for (int i = 1; i < kSegments; ++i) {
        end += lengths[static_cast<std::size_t>(i)];
        if (!Gone(segments[static_cast<std::size_t>(i)]) || held < end)
            break;
        through = i;
    }
    return through;
}

bool ZeroVouches(const rt::FolderItem& segment, const std::string& key, const std::string& holder,
                 const std::string& validator) {
    const rt::FolderItem zero = segmentZeroBeside(segment);
    return zero.Exists() && !zero.Directory() && OwnFile::Pending(zero, key, holder) &&
           OverlapProof::Proven(zero, key, validator, validator);
}

bool Appended(const rt::FolderItem& segment, const std::string& key, const std::string& holder,
              const std::string& validator, double end) {
    const int index = IndexOf(segment);
    // Segment 0 is the target of the join, so it never counts as appended itself.
    if (index < 1 || !Gone(segment))
        return false;
    // An earlier segment still present means the join has not come this far: segment 3 missing
    // beside a filled segment 1 was not appended.
    for (int i = 1; i < index; ++i)
        if (!Gone(segment.Parent().Child(std::string(kSegmentNamePrefix) + std::to_string(i))))
            return false;
    const rt::FolderItem zero = segmentZeroBeside(segment);
    return zero.Exists() && static_cast<double>(zero.Length()) >= end &&
           ZeroVouches(segment, key, holder, validator);
}

} // namespace JoinedSegments
