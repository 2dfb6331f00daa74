#include "net/SplitFolders.h"

#include "net/NameSafety.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

SplitFolders::PointHook& pointHook() {
    static SplitFolders::PointHook hook;
    return hook;
}

// What the look off the window's thread found: the folders whose notes name
// the item, and the first name of the file's own that held no folder then.
struct Found {
    std::vector<rt::FolderItem> own;
    int firstFree = 0;
};

Found lookFor(const SplitFolders::Split& split, const std::atomic<bool>& stop) {
    Found found;
    found.own = OwnFile::NotedSegmentFolders(split.folder, split.forName, split.owner.key, &stop);
    for (int n = 0; n <= NameSafety::NumberedNameLimit() && !stop; ++n) {
        const std::string base = n == 0 ? split.name : NameSafety::NumberedName(split.name, n);
        struct stat st {};
        if (::lstat((split.folder.Path() / NameSafety::SegmentFolderName(base)).c_str(), &st) !=
            0) {
            found.firstFree = n;
            break;
        }
    }
    return found;
}

} // namespace

void SplitFolders::SetPointHook(PointHook hook) {
    pointHook() = std::move(hook);
}

void SplitFolders::Passing(Point point, int segment) {
    if (pointHook())
        pointHook()(point, segment);
}

rt::FolderItem SplitFolders::confirmed(const Split& split, const rt::FolderItem& candidate) const {
    // Only the folder's own note makes it the item's: a kept choice or a
    // name alone proves nothing.
    if (OwnFile::IsItemsSegmentFolder(candidate, split.folder, split.owner.key, split.owner.holder))
        return candidate;
    return {};
}

void SplitFolders::Decide(const Split& split, std::function<void(const rt::FolderItem&)> then) {
    const unsigned asked = ++decisions_;
    asked_[split.index] = asked;
    Passing(Point::Looking);
    const auto decided = [this, index = split.index, then](const rt::FolderItem& folder) {
        if (folder.IsValid())
            kept_[index] = folder;
        Passing(Point::Decided);
        then(folder);
    };
    // Where the item's folder most likely is: the one it chose before, and
    // the one its file's name gives (a start after a restart of the program).
    const auto kept = kept_.find(split.index);
    for (const rt::FolderItem& candidate :
         {kept == kept_.end() ? rt::FolderItem() : kept->second,
          NameSafety::FileInFolder(split.folder, split.folder,
                                   NameSafety::SegmentFolderName(split.name))})
        if (const rt::FolderItem folder = confirmed(split, candidate); folder.IsValid()) {
            decided(folder);
            return;
        }
    looks_.Run<Found>(
        [split](const std::atomic<bool>& stop) { return lookFor(split, stop); },
        [this, split, asked, decided](Found found) {
            const auto it = asked_.find(split.index);
            if (it == asked_.end() || it->second != asked)
                return;
            Passing(Point::Looked);
            // The look is a moment old: each folder it found
            // is asked again, and a new one is made only
            // where its name is still free.
            for (const rt::FolderItem& candidate : found.own)
                if (const rt::FolderItem folder = confirmed(split, candidate); folder.IsValid()) {
                    decided(folder);
                    return;
                }
            decided(OwnFile::SegmentFolder(split.folder, split.folder, split.name, split.owner.key,
                                           split.owner.holder, true, found.firstFree));
        });
}

void SplitFolders::Forget(const std::string& index) {
    kept_.erase(index);
    asked_.erase(index);
}

void SplitFolders::Settle(const rt::FolderItem& folder, const OwnFile::Owner& owner,
                          const rt::FolderItem& kept, const std::string& forName,
                          std::function<void()> then) {
    looks_.Run<OwnFile::Leftovers>(
        [folder, key = owner.key, kept, forName](const std::atomic<bool>& stop) {
            return OwnFile::NotedLeftovers(folder, key, kept, forName, &stop);
        },
        [owner, then](OwnFile::Leftovers found) {
            Passing(Point::Settling);
            OwnFile::RemoveLeftovers(found, owner.key, owner.holder);
            then();
        });
}
