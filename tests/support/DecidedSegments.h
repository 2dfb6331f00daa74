#pragma once
#include "net/OwnFile.h"
#include "net/SplitFolders.h"
#include "runtime/FolderItem.h"
#include "support/Spin.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bm::test {

// The segment folder the single-download window decides for a split of the
// file `name` in `folder` (begun for `forName`, "" for `name`) before any
// segment starts, by the same decider (SplitFolders), for the item `owner`.
// An engine started on a segment is handed it, as the window hands it on;
// invalid when no folder could be had.
inline rt::FolderItem DecidedSegmentFolder(const rt::FolderItem& folder, const std::string& name,
                                           const OwnFile::Owner& owner,
                                           const std::string& forName = "") {
    SplitFolders folders;
    std::optional<rt::FolderItem> decided;
    folders.Decide({"decided", owner, folder, name, forName.empty() ? name : forName},
                   [&](const rt::FolderItem& segments) { decided = segments; });
    spinUntil([&] { return decided.has_value(); });
    return decided.value_or(rt::FolderItem());
}

// Hands the segment engine `e` (the segment socket or a curl shell on a
// segment) the folder decided for the split of its file in `folder`, for the
// item of `url` it is about to start on, as the window hands it on: after the
// engine's reset, before its start.
template <typename Engine>
void HandDecided(Engine& e, const std::string& url, const rt::FolderItem& folder) {
    e.Owner.Default(url, &e);
    e.SegmentFolderDecided = DecidedSegmentFolder(
        folder, e.SaveFileName.empty() ? e.TrueFileName : e.SaveFileName, e.Owner);
}

// What a segment engine is handed before its start, in the rows that show
// that it writes only into the folder decided for it: nothing, a folder
// decided for the item and taken up by another item since, the item's own.
enum class Handed { Nothing, AnotherItemsNow, TheItems };
struct HandedRow {
    const char* name;
    Handed handed;
};
inline constexpr HandedRow kHandedRows[] = {
    {"NoFolderDecided", Handed::Nothing},
    {"TheDecidedFolderIsAnotherItemsNow", Handed::AnotherItemsNow},
    {"TheItemsDecidedFolder", Handed::TheItems},
};

// What a segment engine handed `handed` leaves under the download folder,
// as MadeUnder lists it: nothing where it was handed no folder, the decided
// folder `segments` ("/~f.bin") alone where another item has taken that up
// since, and in the item's own folder its segment file `segment` too.
inline std::vector<std::string> MadeFor(Handed handed, const std::string& segments,
                                        const std::string& segment) {
    switch (handed) {
    case Handed::Nothing:
        return {};
    case Handed::AnotherItemsNow:
        return {segments};
    case Handed::TheItems:
        break;
    }
    return {segments, segments + "/" + segment};
}

// Everything under `root`, folders and files, as paths from it ("/a/b").
inline std::vector<std::string> MadeUnder(const std::string& root) {
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        made.push_back(e.path().string().substr(root.size()));
    return made;
}

} // namespace bm::test
