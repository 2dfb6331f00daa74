#pragma once
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"

#include <string>

// Files on disk as an item's download leaves them: noted as the item's own
// (OwnFile), as a stop, an end or a crash of the program left them, for the
// tests that lay out such files before a start.
namespace bm::test {

// `path` as a file the item of `url` began for the name `forName`.
inline bool NoteAsItems(const std::string& path, const std::string& url,
                        const std::string& forName) {
    return OwnFile::Begin(rt::FolderItem(path), OwnFile::KeyOf(url), forName);
}

// `folder` as the segment folder of the item of `url`, for `fileName`, and
// each file in it as one of its segments.
inline bool NoteAsItemsSegments(const std::string& folder, const std::string& url,
                                const std::string& fileName) {
    const std::string key = OwnFile::KeyOf(url);
    const rt::FolderItem f(folder);
    if (!OwnFile::Begin(f, key, NameSafety::SegmentFolderName(fileName)))
        return false;
    for (int i = 1; i <= f.Count(); ++i)
        if (!f.Item(i).Directory() && !OwnFile::Begin(f.Item(i), key, ""))
            return false;
    return true;
}

} // namespace bm::test
