#include "net/OwnFile.h"

#include "net/FileClaims.h"
#include "net/FileNotes.h"
#include "net/HttpExchange.h"
#include "net/NameSafety.h"
#include "net/WriteAside.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace OwnFile {

namespace {

constexpr std::string_view kWhole = " whole";

// A file system in user space keeps a file unlinked while something still
// holds it open under such a name in its folder, until its last descriptor
// is closed (which it learns of a moment after the close).
constexpr std::string_view kHiddenByFuse = ".fuse_hidden";
constexpr auto kHiddenWait = std::chrono::seconds(2);

// The items of `folder`, files or folders, in name order, so that the same
// one is found each time.
std::vector<rt::FolderItem> itemsOf(const rt::FolderItem& folder, bool folders) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder.Path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        if (it->is_symlink(typeError) || typeError)
            continue;
        if (folders ? isFolder : it->is_regular_file(typeError))
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<rt::FolderItem> out;
    out.reserve(paths.size());
    for (const auto& p : paths)
        out.emplace_back(p);
    return out;
}

rt::FolderItem numbered(const rt::FolderItem& root, const rt::FolderItem& folder,
                        const std::string& name, Choice& choice, int from = 1) {
    const FileClaims::Free free = FileClaims::FirstFree(root, folder, name, false, from);
    if (free.unusable)
        choice.kind = Choice::Kind::Unusable;
    else if (!free.item.IsValid())
        choice.kind = Choice::Kind::NoFreeName;
    else
        choice.kind = Choice::Kind::New;
    return free.item;
}

// A run of this many free names ends the look at a name's numbered names.
// A part is given the first free numbered name, but names before it may
// come free since (a part written aside took its file's place, the user
// removed a file): a short gap is looked past, never the whole range.
constexpr int kFreeRun = 32;

std::function<void(const std::string&)>& lookHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Whether `folder` holds an item of the name `name` (cleaned as files are
// named); one stat, nothing else asked.
bool there(const rt::FolderItem& folder, const std::string& name) {
    const std::string clean = NameSafety::CleanName(name);
    if (clean.empty())
        return false;
    // Joined as text (a cleaned name holds no "/"): a start and an end ask
    // this of a few hundred names, and a path object's parsing of each
    // costs more than the look itself.
    std::string path = folder.Path().native();
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += clean;
    if (lookHook())
        lookHook()(clean);
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The answers of `there` for one look at a folder, each name asked of the
// folder once. The walks of a look ask many names twice (a numbered name is
// a file's and a segment folder's base; a segment folder numbered past
// another is also the folder of a higher numbered name), and a name not
// there costs the most: a search of the folder's entries on a disk, a round
// trip to the server on a share, whose client keeps no answer of "not
// there".
class Names {
public:
    explicit Names(const rt::FolderItem& folder) : folder_(folder) {}
    bool There(const std::string& name) {
        const auto [at, added] = seen_.try_emplace(name, false);
        if (added)
            at->second = there(folder_, name);
        return at->second;
    }

private:
    const rt::FolderItem& folder_;
    std::unordered_map<std::string, bool> seen_;
};

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// Whether the notes of `item` say the item `key` began it and has not
// finished it: Pending without asking who writes it now, for any thread.
bool noted(const rt::FolderItem& item, const std::string& key) {
    if (key.empty() || !item.Exists())
        return false;
    const Note note = Read(item);
    return note.owner == key && !note.whole;
}

// `name` and its numbered names as FileClaims::FirstFree gives them, in
// order, each passed to `visit` when `present` says it is there, until
// `visit` answers true or kFreeRun names in a row are not there (or `stop`
// rises). Only these are asked for their notes, so that the work of an
// item's start or end does not grow with what else its folder holds.
template <typename Present, typename Visit>
void forNumbered(const std::string& name, Present present, Visit visit,
                 const std::atomic<bool>* stop = nullptr) {
    int free = 0;
    for (int n = 0; n <= NameSafety::NumberedNameLimit() && !stopped(stop); ++n) {
        const std::string base = n == 0 ? name : NameSafety::NumberedName(name, n);
        if (!present(base)) {
            if (n > 0 && ++free >= kFreeRun)
                return;
            continue;
        }
        free = 0;
        if (visit(base))
            return;
    }
}

// A run of this many free names ends the look at a numbered name's own
// numbered segment folders: a split's folder takes one only past the
// segment folders being written at the time, and the one it was numbered
// past may be gone since. (Those of the name itself are the folders of its
// numbered names, which the look past gaps among those finds.) Each more
// is a name not there at nearly every end, asked of the folder for each of
// its numbered names.
constexpr int kSegmentFolderRun = 2;

// The segment folders in `folder` a split of a file begun for `name` may
// have begun, each passed to `visit` until it answers true: the folder of
// the name and of each of its numbered names (the name its file takes), and
// of their numbered names in turn (taken while another item's segments were
// written under the first). The folder a numbered one was numbered past may
// be gone since, and the file named after it too: gaps are looked past, as
// forNumbered does, never the whole range.
template <typename Visit>
void forSegmentFolders(const rt::FolderItem& folder, Names& names, const std::string& name,
                       Visit visit, const std::atomic<bool>* stop = nullptr) {
    const int limit = NameSafety::NumberedNameLimit();
    int free = 0;
    for (int n = 0; n <= limit && !stopped(stop); ++n) {
        const std::string base = n == 0 ? name : NameSafety::NumberedName(name, n);
        bool any = false;
        int none = 0;
        for (int m = 0; m <= limit && none < kSegmentFolderRun; ++m) {
            const std::string segments =
                NameSafety::SegmentFolderName(m == 0 ? base : NameSafety::NumberedName(base, m));
            if (!names.There(segments)) {
                ++none;
                continue;
            }
            none = 0;
            any = true;
            const rt::FolderItem item = NameSafety::FileInFolder(folder, folder, segments);
            if (item.IsValid() && item.Directory() && visit(item))
                return;
        }
        if (any || names.There(base))
            free = 0;
        else if (n > 0 && ++free >= kFreeRun)
            return;
    }
}

// The item's own unfinished file begun for `name` in `folder`: `target`
// itself when it is one, else the first other (of those `looked` found).
rt::FolderItem ownPart(const rt::FolderItem& root, const rt::FolderItem& folder,
                       const rt::FolderItem& target, const std::string& name,
                       const std::string& key, const std::string& holder, const Look* looked) {
    const auto mine = [&](const rt::FolderItem& file) {
        if (!file.Exists() || file.Directory() || !Pending(file, key, holder))
            return false;
        return Read(file).forName == name;
    };
    if (mine(target))
        return target;
    if (looked) {
        for (const rt::FolderItem& file : looked->parts)
            if (!(file == target) && mine(file))
                return file;
        return {};
    }
    rt::FolderItem found;
    forNumbered(
        name, [&](const std::string& base) { return there(folder, base); },
        [&](const std::string& base) {
            const rt::FolderItem file = NameSafety::FileInFolder(root, folder, base);
            if (file.IsValid() && !(file == target) && mine(file))
                found = file;
            return found.IsValid();
        });
    return found;
}

} // namespace

std::string KeyOf(const std::string& url) {
    const std::string plain = HttpExchange::WithoutCredentials(url);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(plain), QCryptographicHash::Sha256);
    return digest.toHex().left(32).toStdString();
}

void Owner::Default(const std::string& url, const void* engine) {
    if (key.empty())
        key = KeyOf(url);
    if (holder.empty())
        holder = "engine:" + std::to_string(reinterpret_cast<std::uintptr_t>(engine));
}

Note Read(const rt::FolderItem& item) {
    Note note;
    std::string owner = FileNotes::Get(item, kItemNote);
    if (owner.ends_with(kWhole)) {
        owner.resize(owner.size() - kWhole.size());
        note.whole = true;
    }
    note.owner = owner;
    if (!note.owner.empty() && !note.whole)
        note.forName = FileNotes::Get(item, kForNote);
    return note;
}

bool Begin(const rt::FolderItem& file, const std::string& key, const std::string& forName) {
    if (key.empty())
        return false;
    const Note now = Read(file);
    if (now.owner == key && !now.whole && now.forName == forName) {
        FileNotes::Writing(file);
        return true;
    }
    return FileNotes::Set(file, kItemNote, key) && FileNotes::Set(file, kForNote, forName);
}

void Finished(const rt::FolderItem& file, const std::string& key,
              const std::optional<rt::FolderItem::Date>& date) {
    if (!file.IsValid() || !file.Exists())
        return;
    if (date)
        rt::FolderItem(file).SetModificationDate(*date);
    if (key.empty())
        return;
    FileNotes::Set(file, kForNote, "");
    FileNotes::Set(file, kItemNote, key + std::string(kWhole));
    FileNotes::LetGo(file);
}

bool Pending(const rt::FolderItem& item, const std::string& key, const std::string& holder) {
    if (key.empty() || !item.Exists())
        return false;
    const Note note = Read(item);
    return note.owner == key && !note.whole && !FileClaims::ClaimedByOther(item, holder);
}

Look LookAt(const rt::FolderItem& root, const rt::FolderItem& folder, const std::string& name,
            const std::string& key, const std::atomic<bool>* stop) {
    Look look;
    const rt::FolderItem target = NameSafety::FileInFolder(root, folder, name);
    if (!target.IsValid())
        return look;
    const std::string clean = target.Name();
    look.name = clean;
    Names names(folder);
    forNumbered(
        clean, [&](const std::string& base) { return names.There(base); },
        [&](const std::string& base) {
            const rt::FolderItem file = NameSafety::FileInFolder(root, folder, base);
            if (file.IsValid() && !(file == target) && !file.Directory() && noted(file, key) &&
                Read(file).forName == clean)
                look.parts.push_back(file);
            return false;
        },
        stop);
    for (int n = 1; n <= NameSafety::NumberedNameLimit() && !stopped(stop); ++n)
        if (!names.There(NameSafety::NumberedName(clean, n))) {
            look.firstAbsent = n;
            break;
        }
    look.made = !stopped(stop);
    return look;
}

Choice Choose(const rt::FolderItem& root, const rt::FolderItem& folder, const std::string& name,
              const std::string& key, const std::string& holder, int policy, const Look* looked) {
    Choice choice;
    const rt::FolderItem target = NameSafety::FileInFolder(root, folder, name);
    if (!target.IsValid())
        return choice;
    choice.forName = target.Name();
    if (looked && (!looked->made || looked->name != target.Name()))
        looked = nullptr;
    const int from = looked ? looked->firstAbsent : 1;
    // A retry, a start after a stop or after a restart goes on with the
    // item's own part, under whatever name the policy first gave it.
    if (const rt::FolderItem part =
            ownPart(root, folder, target, target.Name(), key, holder, looked);
        part.IsValid()) {
        choice.kind = Choice::Kind::GoOn;
        choice.file = part;
        choice.own = true;
        choice.replaces = FileNotes::Get(part, WriteAside::kReplacesAttribute);
        return choice;
    }
    if (!FileClaims::Taken(target)) {
        choice.kind = Choice::Kind::New;
        choice.file = target;
        return choice;
    }
    // Written by another item or process now: neither continued nor
    // replaced, whatever the policy but "don't download".
    if (FileClaims::ClaimedByOther(target, holder)) {
        if (policy == 1) {
            choice.kind = Choice::Kind::Skip;
            return choice;
        }
        choice.file = numbered(root, folder, target.Name(), choice, from);
        return choice;
    }
    const Note note = Read(target);
    const bool anothers = !note.owner.empty() && note.owner != key;
    switch (policy) {
    case 1:
        choice.kind = Choice::Kind::Skip;
        return choice;
    case 0:
        // Resuming continues the item's own bytes or the user's file; a file
        // another item finished or began is not that.
        if (!anothers && !target.Directory()) {
            choice.kind = Choice::Kind::GoOn;
            choice.file = target;
            return choice;
        }
        [[fallthrough]];
    case 3:
        choice.file = numbered(root, folder, target.Name(), choice, from);
        return choice;
    default:
        // Overwriting, as any value but the four the settings offer: written
        // aside, and put in the place of the old file once whole; a folder
        // of that name stays.
        choice.file = numbered(root, folder, target.Name(), choice, from);
        if (!target.Directory())
            choice.replaces = target.Name();
        return choice;
    }
}

Choice ChooseOnce(std::optional<Choice>& handed, const rt::FolderItem& root,
                  const rt::FolderItem& folder, const std::string& name, const std::string& key,
                  const std::string& holder, int policy) {
    std::optional<Choice> given = std::exchange(handed, std::nullopt);
    // Only a choice of a file to write stands (the others end the item
    // before an engine starts), for the name and folder it was made for,
    // and while it still holds: a new file's name still free, a file gone on
    // with still there (and still the item's own part). A name the answer
    // changed, or a folder changed meanwhile, is chosen anew.
    const auto holds = [&](const Choice& c) {
        switch (c.kind) {
        case Choice::Kind::New:
            return !FileClaims::Taken(c.file);
        case Choice::Kind::GoOn:
            return c.file.Exists() && !FileClaims::ClaimedByOther(c.file, holder) &&
                   (!c.own || Pending(c.file, key, holder));
        default:
            return false;
        }
    };
    if (given && given->file.IsValid() && given->file.Parent() == folder &&
        given->forName == NameSafety::CleanName(name) && holds(*given))
        return *given;
    return Choose(root, folder, name, key, holder, policy);
}

rt::FolderItem SegmentFolder(const rt::FolderItem& root, const rt::FolderItem& folder,
                             const std::string& name, const std::string& key,
                             const std::string& holder, bool make, int from) {
    // The folders are told apart by the name their segments are joined
    // into, as the first folder's name gives it.
    const std::string forName = NameSafety::SegmentFolderName(name);
    for (int n = std::max(0, from); n <= NameSafety::NumberedNameLimit(); ++n) {
        const std::string base = n == 0 ? name : NameSafety::NumberedName(name, n);
        rt::FolderItem candidate =
            NameSafety::FileInFolder(root, folder, NameSafety::SegmentFolderName(base));
        if (!candidate.IsValid())
            return {};
        if (!candidate.Exists() && !FileClaims::Claimed(candidate)) {
            if (!make)
                return candidate;
            if (!candidate.CreateAsFolder() || !Begin(candidate, key, forName)) {
                candidate.Delete();
                return {};
            }
            return candidate;
        }
        if (candidate.Directory() && Pending(candidate, key, holder) &&
            Read(candidate).forName == forName)
            return candidate;
    }
    return {};
}

bool IsItemsSegmentFolder(const rt::FolderItem& segments, const rt::FolderItem& folder,
                          const std::string& key, const std::string& holder) {
    if (key.empty() || !segments.IsValid() || !(segments.Parent() == folder) ||
        !segments.Directory())
        return false;
    // The folder's notes read once: on a share without attributes each read
    // is a look at the folder's store, and the engines ask this at each
    // segment's start. A finished folder names no file to join into.
    const Note note = Read(segments);
    return note.owner == key && !note.whole && !note.forName.empty() &&
           !FileClaims::ClaimedByOther(segments, holder);
}

std::vector<rt::FolderItem> NotedSegmentFolders(const rt::FolderItem& folder,
                                                const std::string& forName, const std::string& key,
                                                const std::atomic<bool>* stop) {
    std::vector<rt::FolderItem> found;
    if (!folder.IsValid() || key.empty() || NameSafety::CleanName(forName).empty())
        return found;
    Names names(folder);
    forSegmentFolders(
        folder, names, NameSafety::CleanName(forName),
        [&](const rt::FolderItem& segments) {
            if (noted(segments, key) && !Read(segments).forName.empty())
                found.push_back(segments);
            return false;
        },
        stop);
    return found;
}

bool HoldReplaced(const rt::FolderItem& root, const rt::FolderItem& folder,
                  const std::string& replaces, const std::string& holder,
                  FileClaims::Claim& claim) {
    const rt::FolderItem old = NameSafety::FileInFolder(root, folder, replaces);
    if (!old.Exists() || claim.Holds(old))
        return true;
    claim = FileClaims::Take(old, holder);
    return claim.Held();
}

void Settle(const rt::FolderItem& folder, const std::string& key, const std::string& holder,
            const rt::FolderItem& kept, const std::string& forName) {
    RemoveLeftovers(NotedLeftovers(folder, key, kept, forName), key, holder);
}

Leftovers NotedLeftovers(const rt::FolderItem& folder, const std::string& key,
                         const rt::FolderItem& kept, const std::string& forName,
                         const std::atomic<bool>* stop) {
    Leftovers found;
    if (!folder.IsValid() || key.empty() || forName.empty())
        return found;
    // Everything is looked at before anything goes: a numbered name that
    // goes would count as a gap.
    Names names(folder);
    forNumbered(
        forName, [&](const std::string& base) { return names.There(base); },
        [&](const std::string& base) {
            const rt::FolderItem file = NameSafety::FileInFolder(folder, folder, base);
            if (file.IsValid() && !(file == kept) && !file.Directory() && noted(file, key))
                found.files.push_back(file);
            return false;
        },
        stop);
    // The segment folders of the name and of its numbered names (a split's
    // file takes a numbered name before it is there), and of theirs.
    forSegmentFolders(
        folder, names, forName,
        [&](const rt::FolderItem& segments) {
            if (std::find(found.folders.begin(), found.folders.end(), segments) ==
                    found.folders.end() &&
                noted(segments, key))
                found.folders.push_back(segments);
            return false;
        },
        stop);
    return found;
}

void RemoveLeftovers(const Leftovers& found, const std::string& key, const std::string& holder) {
    // Only what is still the item's own and no one else writes now: another
    // item of the same URL may have taken a folder up since the look.
    for (const rt::FolderItem& file : found.files) {
        if (!Pending(file, key, holder))
            continue;
        rt::FolderItem gone = file;
        if (gone.Delete())
            FileNotes::Dropped(file);
    }
    for (const rt::FolderItem& segments : found.folders)
        if (segments.Directory() && Pending(segments, key, holder))
            RemoveFolder(segments);
}

void RemoveFolder(const rt::FolderItem& folder) {
    if (!folder.IsValid() || !folder.Directory())
        return;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        bool onlyHidden = true;
        for (const rt::FolderItem& item : itemsOf(folder, false)) {
            rt::FolderItem gone = item;
            gone.Delete();
            FileNotes::Dropped(item);
        }
        std::error_code ec;
        for (const auto& left : std::filesystem::directory_iterator(folder.Path(), ec))
            onlyHidden = onlyHidden && left.path().filename().string().starts_with(kHiddenByFuse);
        if (rt::FolderItem(folder).Delete() || !folder.Exists() || !onlyHidden ||
            std::chrono::steady_clock::now() - start >= kHiddenWait)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FileNotes::Dropped(folder);
}

void SetLookHookForTests(std::function<void(const std::string& name)> hook) {
    lookHook() = std::move(hook);
}

} // namespace OwnFile
