#include "net/FileNotes.h"

#include "common/LogModule.h"
#include "net/FileSight.h"
#include "net/NameSafety.h"
#include "net/NotesLog.h"
#include "runtime/Timer.h"
#include "settings/PrefFile.h"
#include "settings/SettingsFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileNotes {

namespace {

namespace fs = std::filesystem;
using detail::Changes;
using detail::Entry;
using detail::NotesLog;
using FileSight::Sight;

// The store of an older version of the program: one file in the settings
// folder for every folder. Still read, never written again.
constexpr const char* kOldStoreName = "FileNotes";
// The names of the notes: extended attributes of the program's own.
constexpr std::string_view kNotePrefix = "user.brackenmoore.";
// A part that has grown from fewer bytes than this since it was noted, by a
// writer that ended, is another's unless its birth time says it is the file
// noted: so few bytes tell no file from another.
constexpr std::int64_t kProofFloor = 4096;
// How often the parts written now are looked at, to note the bytes that
// prove them before their writer lets go (a program killed meanwhile): a
// stat each while a part has fewer than 64 KiB noted.
constexpr int kPartLookMs = 250;
// A log another copy left in a folder goes once nothing in it speaks of a
// file there any more, and it has not been written for this long.
constexpr std::int64_t kDeadLogAge = 24LL * 3600 * 1000000000LL;
// The length of a copy's log name: hex digits.
constexpr std::size_t kCopyNameLength = 16;

std::atomic<bool> attributesKept{true};

// Where an item's notes are kept: the store of its folder and its name
// there, as its file system sees it. A segment file's notes go to the
// store of the folder that holds its segment folder, so that the segment
// folder holds nothing but the segments and goes when they go.
struct Place {
    std::string folder;
    std::string name;
    std::string key() const { return folder + '\n' + name; }
    std::string path() const { return folder + '/' + name; }
};

Place placeOf(const rt::FolderItem& item) {
    const fs::path key(NameSafety::FileKey(item));
    Place p;
    p.folder = key.parent_path().string();
    p.name = key.filename().string();
    const fs::path parent = key.parent_path();
    const std::string parentName = parent.filename().string();
    if (parentName.starts_with("~") && p.name.starts_with("segment") && parent.has_parent_path() &&
        parent.parent_path() != parent) {
        p.folder = parent.parent_path().string();
        p.name = parentName + '/' + p.name;
    }
    return p;
}

enum class Match { None, Exact, Grown };

// Whether an entry still speaks of a file there, as far as a look at its
// name tells: an entry goes only once its file is known gone.
bool alive(const std::string& folder, const std::string& name) {
    const Sight s = FileSight::Of(folder + "/" + name);
    return s.exists || s.unknown;
}

bool logName(const std::string& name) {
    return name.size() == kCopyNameLength && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The store of one folder: the logs in its folder kStoreFolderName, one for
// each copy of the program that saved there (this copy appends only to its
// own, named after it, and reads them all), and the single store of the
// versions before. Files and their notes go where the folder goes (a memory
// stick taken out and plugged in again, another computer), and no other
// volume's absence touches them. An entry of a name is believed of a file
// only when the file shows what the entry noted of it (Stores::matchOf); of
// the entries every log holds of a name, the one of the highest turn the
// file confirms speaks of it, and an end hides every entry of its name of
// no higher turn.
class FolderStore {
public:
    FolderStore(const std::string& folder, const std::string& copy)
        : folder_(folder), dir_(folder + "/" + kStoreFolderName), copy_(copy),
          single_(folder + "/" + kStoreFileName, NotesLog::Kind::Single, aliveHere()),
          own_(dir_ + "/" + copy, NotesLog::Kind::Own, aliveHere()) {}
    FolderStore(const FolderStore&) = delete;
    FolderStore& operator=(const FolderStore&) = delete;

    const std::string& Folder() const { return folder_; }
    const std::string& OwnPath() const { return own_.Path(); }

    // Reads what every log gained since (the folder of logs listed again
    // where it changed, or `listAgain`). False while any of them cannot be
    // read.
    bool Refresh(bool listAgain = false) {
        std::map<std::string, Entry> aside;
        bool ok = single_.Refresh(&aside);
        ok = list(listAgain) && ok;
        ok = own_.Refresh() && ok;
        for (auto& [name, log] : others_)
            ok = log.Refresh(&aside) && ok;
        // What a log moved aside still held is this copy's to keep now.
        if (!aside.empty())
            own_.Adopt(aside);
        return ok;
    }

    // What the folder's volume keeps of its files' times and numbers, as the
    // file `seen` there shows it (asked again when the folder is another
    // device's: mounted anew).
    const FileSight::Volume& Volume(const Sight& seen) {
        if (volume_.step == 0 || seen.device != volumeDevice_) {
            volumeDevice_ = seen.device;
            volume_ = FileSight::VolumeOf(folder_);
        }
        return volume_;
    }

    bool HasUnwritten() const { return own_.HasUnwritten(); }
    // Whether the folder holds a folder of logs.
    bool HasLogs() const { return listed_; }

    // The entries every log holds of `name` that no end hides, highest turn
    // first.
    std::vector<const Entry*> Candidates(const std::string& name) const {
        const std::optional<std::uint64_t> ended = endOf(name);
        std::vector<const Entry*> out;
        forLogs([&](const NotesLog& log) {
            const auto it = log.Entries().find(name);
            if (it != log.Entries().end() && !(ended && detail::EndHides(*ended, it->second.turn)))
                out.push_back(&it->second);
        });
        std::stable_sort(out.begin(), out.end(),
                         [](const Entry* a, const Entry* b) { return a->turn > b->turn; });
        return out;
    }

    // Every entry of `length` bytes and a time within `around` of
    // `modified`, with its name, log by log (a name kept in two logs is
    // visited for each, an entry an end hides too: Hidden tells).
    template <typename Visit>
    void ForEachLike(std::int64_t length, std::int64_t modified, std::int64_t around,
                     Visit visit) const {
        forLogs([&](const NotesLog& log) { log.ForEachLike(length, modified, around, visit); });
    }

    // Whether an end of a higher turn hides `e`, an entry of `name`.
    bool Hidden(const std::string& name, const Entry& e) const {
        const std::optional<std::uint64_t> ended = endOf(name);
        return ended && detail::EndHides(*ended, e.turn);
    }

    // The names of the entries kept of `name` and of anything inside it.
    std::vector<std::string> Within(const std::string& name) const {
        std::set<std::string> out;
        const std::string inside = name + '/';
        forLogs([&](const NotesLog& log) {
            if (log.Entries().count(name) > 0)
                out.insert(name);
            for (auto it = log.Entries().lower_bound(inside);
                 it != log.Entries().end() && it->first.starts_with(inside); ++it)
                out.insert(it->first);
        });
        return {out.begin(), out.end()};
    }

    // Appends `changes` to this copy's own log, each record one turn past
    // the highest any log holds of its name; an end `endsAt` names hides the
    // entries of no higher turn than it gives, and leaves any later one.
    // False when nothing could be kept.
    bool Write(Changes changes, const std::map<std::string, std::uint64_t>& endsAt = {}) {
        if (changes.empty() && !own_.HasUnwritten())
            return true;
        std::map<std::string, std::uint64_t> endTurns;
        for (auto& [name, e] : changes) {
            std::uint64_t top = 0;
            forLogs([&](const NotesLog& log) { top = std::max(top, log.TopTurn(name)); });
            const auto at = endsAt.find(name);
            if (e)
                e->turn = top + 1;
            else
                endTurns[name] = at != endsAt.end() ? at->second : top + 1;
        }
        const rt::FolderItem dir(dir_);
        if (!dir.Directory() && !rt::FolderItem(dir).CreateAsFolder(true) && !dir.Directory())
            return false;
        const bool ok =
            own_.Append(changes, endTurns, [this](const std::string& name, std::uint64_t endTurn) {
                return hidesElsewhere(name, endTurn);
            });
        if (!own_.There())
            // A folder of logs with none left goes (another's still there
            // keeps it).
            ::rmdir(dir_.c_str());
        if (own_.Compacted())
            removeDeadLogs();
        return ok;
    }

private:
    std::function<bool(const std::string&, const Entry&)> aliveHere() const {
        const std::string folder = folder_;
        return [folder](const std::string& name, const Entry&) {
            return alive(folder, name);
        };
    }

    // Whether an end of `name` at `endTurn` hides an entry of it that
    // another copy's log or the older versions' store holds.
    bool hidesElsewhere(const std::string& name, std::uint64_t endTurn) const {
        bool hides = false;
        forLogs([&](const NotesLog& log) {
            if (&log == &own_)
                return;
            const auto it = log.Entries().find(name);
            hides =
                hides || (it != log.Entries().end() && detail::EndHides(endTurn, it->second.turn));
        });
        return hides;
    }

    // The highest turn of an end of `name` any log holds; nullopt where
    // none holds one (an end without a turn hid its entries as it was read).
    std::optional<std::uint64_t> endOf(const std::string& name) const {
        std::uint64_t ended = 0;
        forLogs([&](const NotesLog& log) { ended = std::max(ended, log.EndedAt(name)); });
        return ended > 0 ? std::optional<std::uint64_t>(ended) : std::nullopt;
    }

    template <typename Visit> void forLogs(Visit visit) const {
        visit(own_);
        for (const auto& [name, log] : others_)
            visit(log);
        visit(single_);
    }

    // The other copies' logs, as the folder of logs names them now.
    bool list(bool again) {
        struct stat st {};
        if (::stat(dir_.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR)
                return false;
            others_.clear();
            listed_ = false;
            return true;
        }
        if (!S_ISDIR(st.st_mode))
            return false;
        const Listing now{st.st_ino,         st.st_mtim.tv_sec,  st.st_mtim.tv_nsec,
                          st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_size};
        if (listed_ && !again && now == listing_)
            return true;
        DIR* d = ::opendir(dir_.c_str());
        if (!d)
            return false;
        std::set<std::string> names;
        while (const struct dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (logName(name) && name != copy_)
                names.insert(name);
        }
        ::closedir(d);
        for (auto it = others_.begin(); it != others_.end();)
            it = names.count(it->first) > 0 ? std::next(it) : others_.erase(it);
        for (const std::string& name : names)
            if (others_.count(name) == 0)
                others_.emplace(
                    std::piecewise_construct, std::forward_as_tuple(name),
                    std::forward_as_tuple(dir_ + "/" + name, NotesLog::Kind::Other, aliveHere()));
        listed_ = true;
        listing_ = now;
        return true;
    }

    // Another copy's log (or the single store of the versions before) that
    // speaks of no file there any more, unwritten for a day as this copy's
    // own log's times tell (both the share's clock), goes: the logs of a
    // folder stay as many as the copies that save there now.
    void removeDeadLogs() {
        const std::int64_t now = own_.Seen().modified;
        const auto dead = [&](const NotesLog& log) {
            if (!log.There() || log.Seen().modified + kDeadLogAge >= now)
                return false;
            for (const auto& [name, e] : log.Entries())
                if (alive(folder_, name))
                    return false;
            return true;
        };
        for (auto it = others_.begin(); it != others_.end();) {
            if (dead(it->second) && ::unlink(it->second.Path().c_str()) == 0) {
                it = others_.erase(it);
                continue;
            }
            ++it;
        }
        if (dead(single_))
            ::unlink(single_.Path().c_str());
    }

    struct Listing {
        ino_t inode = 0;
        time_t modified = 0;
        long modifiedNs = 0;
        time_t changed = 0;
        long changedNs = 0;
        off_t size = 0;
        bool operator==(const Listing&) const = default;
    };

    std::string folder_;
    std::string dir_;
    std::string copy_;
    NotesLog single_;
    NotesLog own_;
    std::map<std::string, NotesLog> others_;
    bool listed_ = false;
    Listing listing_;
    std::uint64_t volumeDevice_ = 0;
    FileSight::Volume volume_;
};

// This copy's name among the copies that save into a folder: the same
// machine, user and settings folder give the same name, run after run, and
// two machines (or two users, or two homes) two names.
std::string computeCopyName() {
    std::string machine;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        if (in && std::getline(in, machine) && !machine.empty())
            break;
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const SettingsFolder::Resolution r = SettingsFolder::Resolve();
    const std::string settings = r.Folder.IsValid() ? r.Folder.Path().string() : std::string();
    const std::string all =
        machine + '\n' + host + '\n' + std::to_string(::getuid()) + '\n' + settings;
    return QCryptographicHash::hash(QByteArray::fromStdString(all), QCryptographicHash::Sha256)
        .toHex()
        .left(static_cast<qsizetype>(kCopyNameLength))
        .toStdString();
}

// What the stores answer of an item.
struct Found {
    // The entry of the highest turn the file confirms, else the entry of
    // the highest turn at all (`match` None), for a change to start from.
    std::optional<Entry> entry;
    Match match = Match::None;
    // The folder's store cannot be read now.
    bool damaged = false;
};

// This run's writers of items whose notes the stores keep, from a note
// until they let go: the bytes they add are of the noted version.
struct Writer {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A claim holds the file open, so that no other file can have its
    // number meanwhile. False once its writer let go while the store could
    // not be written: noted as it was let go once the store answers.
    bool held = true;
    // Its bytes are of the noted version: it noted the file, or took it on
    // as it was noted. One that took on a part a writer that ended left
    // (its bytes past their note of no known version) writes it anew.
    bool proven = true;
};

// Whether the file `now` is the one `w` writes: a file put in its place
// since, whatever it holds, is not.
bool writes(const Writer& w, const Sight& now) {
    return now.exists && w.device == now.device && w.inode == now.inode;
}

class Stores {
public:
    std::mutex lock;

    void Reset(const rt::FolderItem& oldStore) {
        forTests_ = oldStore;
        folders_.clear();
        old_ = {};
        oldRead_ = false;
        writers_.clear();
        parts_.clear();
        copy_.clear();
        if (timer_)
            timer_->SetMode(rt::Timer::ModeOff);
    }
    void SetCopy(const std::string& copy) {
        Reset(forTests_);
        copyForTests_ = copy;
    }

    FolderStore& Of(const Place& place) {
        auto it = folders_.find(place.folder);
        if (it == folders_.end())
            it = folders_
                     .emplace(std::piecewise_construct, std::forward_as_tuple(place.folder),
                              std::forward_as_tuple(place.folder, copy()))
                     .first;
        return it->second;
    }

    std::string copy() {
        if (!copyForTests_.empty())
            return copyForTests_;
        if (copy_.empty())
            copy_ = computeCopyName();
        return copy_;
    }

    // The entry that speaks of `place` now.
    Found Lookup(const Place& place) {
        Found found;
        FolderStore& f = Of(place);
        if (!f.Refresh()) {
            found.damaged = true;
            return found;
        }
        settle(f);
        const Sight now = FileSight::Of(place.path());
        found = best(f, place, now);
        if (found.match != Match::None)
            return found;
        // Another copy's log, begun since the folder of logs was last
        // listed, may be the one that knows the file.
        if (now.exists && !now.folder && f.HasLogs()) {
            if (!f.Refresh(true)) {
                found.damaged = true;
                return found;
            }
            found = best(f, place, now);
            if (found.match != Match::None)
                return found;
        }
        if (const std::optional<Followed> from = renamed(f, place, now)) {
            // The entry goes with its file, as an attribute would: the one
            // the file confirmed, never a later note of its old name (another
            // file there since, as another copy noted it), which stays.
            Found moved;
            moved.entry = from->entry;
            std::map<std::string, std::uint64_t> endsAt;
            if (from->confirmedTo > 0)
                endsAt[from->name] = from->confirmedTo;
            if (f.Write({{from->name, std::nullopt}, {place.name, moved.entry}}, endsAt)) {
                const std::string fromKey = place.folder + '\n' + from->name;
                if (const auto w = writers_.find(fromKey); w != writers_.end()) {
                    writers_[place.key()] = w->second;
                    writers_.erase(fromKey);
                }
                moved.match = Match::Exact;
                return moved;
            }
        }
        if (!found.entry) {
            if (std::optional<Entry> old = oldEntry(place)) {
                found.entry = std::move(old);
                found.match = matchOf(*found.entry, now, place, f.Volume(now));
            }
        }
        return found;
    }

    // Writes the entry of `place` as `change` makes it of the one found
    // (nullopt: it ends; a change that answers false writes nothing).
    template <typename Change> bool Update(const Place& place, Change change) {
        Found found = Lookup(place);
        if (found.damaged)
            return false;
        std::optional<Entry> e = found.entry;
        const bool had = e.has_value();
        if (!change(e, found.match) || (!had && !e))
            return true;
        return Of(place).Write({{place.name, std::move(e)}});
    }

    // Notes `e` of the file at `place` as it stands now. False where its
    // bytes cannot be read.
    bool NoteAsItIs(Entry& e, const Place& place, const Sight& now) {
        e.length = now.length;
        e.modified = now.modified;
        e.device = now.device;
        e.inode = now.inode;
        e.born = now.born;
        e.step = Of(place).Volume(now).step;
        e.bytes = {};
        e.shown = false;
        if (now.folder)
            return true;
        if (!FileSight::BytesOf(place.path(), now, now.length, e.bytes))
            return false;
        e.shown = true;
        return true;
    }

    // Whether `e` speaks of the file as it is now (`now`, at `place`): the
    // file shows what the entry noted of it, its number on the same volume,
    // its birth time where both views keep one, its length and time (as
    // precisely as the coarser of the two views keeps them, or longer and
    // later where its writer never let go), and the bytes the entry was
    // noted over. A file this run writes now is its writer's as it stands.
    Match matchOf(const Entry& e, const Sight& now, const Place& place,
                  const FileSight::Volume& volume) {
        if (!now.exists)
            return Match::None;
        const bool numbered = e.inode != 0 && now.inode != 0 && e.device == now.device;
        if (numbered && volume.numbersKept && e.inode != now.inode)
            return Match::None;
        const std::int64_t step = std::max(e.step, volume.step);
        if (e.born != 0 && now.born != 0 && !FileSight::SameTime(e.born, now.born, step))
            return Match::None;
        // A folder's time moves with every file made in it: a folder is
        // matched by its place and number alone.
        if (now.folder)
            return Match::Exact;
        const bool exact =
            now.length == e.length && FileSight::SameTime(e.modified, now.modified, step);
        // The writer took the file on where an entry spoke of it (through
        // whichever view this run sees it by).
        const Writer* w = WriterOf(place, now);
        const bool writersOwn = w != nullptr;
        if (writersOwn && w->held)
            return exact ? Match::Exact : Match::Grown;
        // The versions before noted nothing a file shows of itself.
        if (!e.shown)
            return Match::None;
        Match m = Match::None;
        if (exact)
            m = Match::Exact;
        else if (e.writing && now.length >= e.length &&
                 (now.modified >= e.modified ||
                  FileSight::SameTime(e.modified, now.modified, step)))
            m = Match::Grown;
        else
            return Match::None;
        if (m == Match::Grown && !(e.born != 0 && now.born != 0) && e.length < kProofFloor &&
            !writersOwn)
            return Match::None;
        FileSight::Bytes bytes;
        if (!FileSight::BytesOf(place.path(), now, e.length, bytes) || !(bytes == e.bytes))
            return Match::None;
        return m;
    }

    std::map<std::string, Writer>& Writers() { return writers_; }

    // Of the entries of `from`, the one of the highest turn the file `now`
    // at `at` confirms: a file moved from the one place to the other.
    Found ConfirmedAt(const Place& from, const Place& at, const Sight& now) {
        return best(Of(from), from.name, at, now, Of(at).Volume(now));
    }

    // Whether the bytes of the file at `place` (`now`), as `found` confirms
    // it, are of the noted version, so that it may be noted as it stands.
    // Not where it grew since its note otherwise than by a writer of this
    // run that proved its bytes (a writer that ended wrote past the note, or
    // another file took the writer's place): noted so, the bytes past the
    // note would pass for the noted version's; they stay unproven until a
    // resume compares them. A writer that took on such a part and wrote it
    // anew since (the file no longer shows the bytes its note was taken
    // over: cut short of them, or others in their place) holds only its own;
    // a file whose bytes cannot be read now shows nothing of that.
    bool Provable(const Found& found, const Place& place, const Sight& now) const {
        if (found.match != Match::Grown || !found.entry)
            return true;
        const Writer* own = WriterOf(place, now);
        if (!own)
            return false;
        const Entry& e = *found.entry;
        if (own->proven || !e.shown || now.length < e.length)
            return true;
        FileSight::Bytes bytes;
        return FileSight::BytesOf(place.path(), now, e.length, bytes) && !(bytes == e.bytes);
    }
    // This run's writer of `place`, where the file there now (`now`) is
    // still the one it writes; nullptr for none.
    const Writer* WriterOf(const Place& place, const Sight& now) const {
        const auto w = writers_.find(place.key());
        return w != writers_.end() && writes(w->second, now) ? &w->second : nullptr;
    }

    // A writer of this run notes `place`: while its entry proves fewer
    // bytes than a note is taken over, the part is looked at now and then,
    // and noted again once it holds more. A folder holds no bytes to prove:
    // looking at it would only cost the window's thread a look at each tick
    // for as long as the folder stands (a split's segment folder kept for
    // its resume, and every other one begun in this run).
    void Watch(const Place& place, const Entry& e, const Sight& now) {
        if (e.length >= FileSight::kSpan || !e.writing || now.folder) {
            parts_.erase(place.key());
            return;
        }
        parts_[place.key()] = place;
        arm();
    }
    void Unwatch(const Place& place) { parts_.erase(place.key()); }
    std::size_t Watched() const { return parts_.size(); }

    // The timer's look at the parts written now.
    void LookAtParts() {
        for (auto it = parts_.begin(); it != parts_.end();) {
            const Place place = it->second;
            const auto w = writers_.find(it->first);
            const Sight now = FileSight::Of(place.path());
            if (w == writers_.end() || !w->second.held || !writes(w->second, now)) {
                it = parts_.erase(it);
                continue;
            }
            ++it;
            Found found = Lookup(place);
            if (found.damaged || !found.entry || found.match == Match::None ||
                !Provable(found, place, now))
                continue;
            const std::int64_t next =
                found.entry->length < kProofFloor ? kProofFloor : FileSight::kSpan;
            if (now.length < next && now.length >= found.entry->length)
                continue;
            Entry e = *found.entry;
            if (!NoteAsItIs(e, place, now))
                continue;
            e.writing = true;
            if (Of(place).Write({{place.name, e}}) && e.length >= FileSight::kSpan)
                parts_.erase(place.key());
        }
        if (parts_.empty() && timer_)
            timer_->SetMode(rt::Timer::ModeOff);
    }

private:
    // The entry of the highest turn the file confirms.
    Found best(FolderStore& f, const Place& place, const Sight& now) {
        return best(f, place.name, place, now, f.Volume(now));
    }
    // The same of the entries `f` holds of `name`, for the file `now` at
    // `at` (on `volume`).
    Found best(FolderStore& f, const std::string& name, const Place& at, const Sight& now,
               const FileSight::Volume& volume) {
        Found found;
        for (const Entry* e : f.Candidates(name)) {
            const Match m = matchOf(*e, now, at, volume);
            if (m != Match::None) {
                found.entry = *e;
                found.match = m;
                return found;
            }
            if (!found.entry)
                found.entry = *e;
        }
        return found;
    }

    // An entry of another name that the file at a place confirms.
    struct Followed {
        std::string name;
        Entry entry;
        // The highest turn of the name's entries the file confirms (each
        // log's, told by its number or by its bytes): the turn its end
        // speaks of, so that none of them is left at the name.
        std::uint64_t confirmedTo = 0;
    };

    // The name whose entry speaks of the file `now` at `place`, renamed
    // since (by the user: the program's own moves carry their entries), with
    // that entry: the same file as its file system numbers it, no longer at
    // its old name; else the one entry the file confirms whose file is gone.
    // nullopt for none.
    std::optional<Followed> renamed(FolderStore& f, const Place& place, const Sight& now) {
        // A folder is never followed: a new one may have the number of one
        // removed. Nor is an empty file (as the program begins its own).
        if (!now.exists || now.unknown || now.folder || now.length == 0)
            return std::nullopt;
        std::optional<Followed> same;
        std::map<std::string, Entry> alike;
        std::map<std::string, std::uint64_t> confirmedTo;
        // A name kept in two logs is the later note's.
        const auto followed = [&](const std::string& other, const Entry& e) {
            const auto it = alike.find(other);
            return (same && same->name == other && same->entry.turn >= e.turn) ||
                   (it != alike.end() && it->second.turn >= e.turn);
        };
        const std::int64_t stepNow = f.Volume(now).step;
        f.ForEachLike(
            now.length, now.modified, FileSight::kCoarsestStep,
            [&](const std::string& other, const Entry& e) {
                // As it was when its writer let go of it: what a writer that
                // ended left is nobody's to follow. Told by what the entry holds
                // first: a look reads no file for the entries that cannot be it.
                if (other == place.name || other.find('/') != std::string::npos ||
                    e.notes.empty() || !e.shown ||
                    !FileSight::SameTime(e.modified, now.modified, std::max(e.step, stepNow)) ||
                    followed(other, e) || f.Hidden(other, e))
                    return;
                const Sight there = FileSight::Of(place.folder + "/" + other);
                if (there.exists || there.unknown)
                    return;
                if (matchOf(e, now, place, f.Volume(now)) != Match::Exact)
                    return;
                std::uint64_t& top = confirmedTo[other];
                top = std::max(top, e.turn);
                // A driver that numbers a volume's files anew at every mount (a
                // FUSE one for exFAT) gives the same file another number: the
                // number decides where it is the same, else the one entry the
                // file confirms.
                if (e.inode != 0 && e.device == now.device && e.inode == now.inode)
                    same = Followed{other, e};
                else
                    alike[other] = e;
            });
        if (same) {
            same->confirmedTo = confirmedTo[same->name];
            return same;
        }
        if (alike.size() == 1)
            return Followed{alike.begin()->first, alike.begin()->second,
                            confirmedTo[alike.begin()->first]};
        return std::nullopt;
    }

    // The writers of this run that let go of their files while the folder's
    // store could not be written: each file noted as it stands, where it is
    // still the one its writer wrote; and the entries the store lost (it
    // was deleted, written anew) written again, before anything is answered
    // from it.
    void settle(FolderStore& f) {
        for (auto it = writers_.begin(); it != writers_.end();) {
            const Writer w = it->second;
            const std::string key = it->first;
            const std::size_t cut = key.find('\n');
            if (w.held || key.compare(0, cut, f.Folder()) != 0 || cut != f.Folder().size()) {
                ++it;
                continue;
            }
            const Place place{f.Folder(), key.substr(cut + 1)};
            const Sight now = FileSight::Of(place.path());
            if (now.unknown) {
                ++it;
                continue;
            }
            bool done = true;
            if (writes(w, now)) {
                Found found = best(f, place, now);
                Entry e = found.entry ? *found.entry : Entry{};
                if (found.entry && found.match != Match::None && Provable(found, place, now) &&
                    NoteAsItIs(e, place, now)) {
                    e.writing = false;
                    done = f.Write({{place.name, e}});
                }
            }
            if (done)
                it = writers_.erase(it);
            else
                ++it;
        }
        if (f.HasUnwritten())
            f.Write({});
    }

    void arm() {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return;
        if (!timer_) {
            timer_ = new rt::Timer();
            timer_->SetPeriod(kPartLookMs);
            timer_->Action = [this] {
                const std::lock_guard<std::mutex> guard(lock);
                LookAtParts();
            };
            QObject::connect(app, &QObject::destroyed, [this] {
                delete timer_;
                timer_ = nullptr;
            });
        }
        if (timer_->Mode() == rt::Timer::ModeOff)
            timer_->SetMode(rt::Timer::ModeMultiple);
    }

    rt::FolderItem oldStore() const {
        if (forTests_.IsValid())
            return forTests_;
        const SettingsFolder::Resolution r = SettingsFolder::Resolve();
        if (r.Locked || !r.Folder.IsValid())
            return {};
        return r.Folder.Child(kOldStoreName);
    }

    // The older version's entry of the item: "key TAB path TAB length TAB
    // time TAB writing" and pairs of notes, a line each. It noted nothing a
    // file shows of itself: only a folder's entry is believed.
    std::optional<Entry> oldEntry(const Place& place) {
        loadOld();
        const auto it = old_.find(place.path());
        if (it == old_.end())
            return std::nullopt;
        return it->second;
    }

    void loadOld() {
        const rt::FolderItem file = oldStore();
        const std::string path = file.IsValid() ? file.Path().string() : std::string();
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            old_.clear();
            oldRead_ = false;
            return;
        }
        const Sight seen = FileSight::Of(path);
        if (oldRead_ && seen.inode == oldSeen_.inode && seen.length == oldSeen_.length &&
            seen.modified == oldSeen_.modified)
            return;
        oldRead_ = true;
        oldSeen_ = seen;
        old_.clear();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return;
        std::string text;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find('\n', from);
            if (end == std::string::npos)
                return;
            std::vector<std::string> f;
            std::size_t at = from;
            for (;;) {
                const std::size_t tab = text.find('\t', at);
                if (tab == std::string::npos || tab > end) {
                    f.push_back(text.substr(at, end - at));
                    break;
                }
                f.push_back(text.substr(at, tab - at));
                at = tab + 1;
            }
            from = end + 1;
            if (f.size() < 5 || (f.size() - 5) % 2 != 0)
                return;
            Entry e;
            e.writing = f[4] == "1";
            for (std::size_t i = 5; i + 1 < f.size(); i += 2)
                e.notes[PrefFile::Unescape(f[i])] = PrefFile::Unescape(f[i + 1]);
            old_[fs::path(PrefFile::Unescape(f[0])).string()] = std::move(e);
        }
    }

    rt::FolderItem forTests_;
    std::string copyForTests_;
    std::string copy_;
    std::map<std::string, FolderStore> folders_;
    std::map<std::string, Entry> old_;
    Sight oldSeen_;
    bool oldRead_ = false;
    std::map<std::string, Writer> writers_;
    std::map<std::string, Place> parts_;
    rt::Timer* timer_ = nullptr;
};

Stores& stores() {
    static Stores* s = new Stores;
    return *s;
}

// The attribute on the item itself: nullopt when the item's file system
// keeps none (or refuses to say), "" when it has none of that name.
std::optional<std::string> attribute(const rt::FolderItem& item, const std::string& name) {
    if (!attributesKept)
        return std::nullopt;
    const std::string path = item.Path().string();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? std::optional<std::string>("") : std::nullopt;
        std::string text(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(path.c_str(), name.c_str(), text.data(), text.size());
        if (got >= 0) {
            text.resize(static_cast<std::size_t>(got));
            return text;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

bool setAttribute(const rt::FolderItem& item, const std::string& name, const std::string& value) {
    if (!attributesKept)
        return false;
    const std::string path = item.Path().string();
    if (value.empty())
        return ::removexattr(path.c_str(), name.c_str()) == 0 || errno == ENODATA;
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// The store's entry of `item` says whether a writer holds the item now, as
// the item is at this moment.
void markWriting(const rt::FolderItem& item, bool writing) {
    if (!item.IsValid())
        return;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    auto& writers = s.Writers();
    const Found found = s.Lookup(place);
    const Sight now = FileSight::Of(place.path());
    if (!writing) {
        s.Unwatch(place);
        const auto w = writers.find(place.key());
        if (found.damaged || now.unknown) {
            // Noted once the store answers again, if the file is still the
            // one its writer wrote.
            if (w != writers.end())
                w->second.held = false;
            return;
        }
        // Bytes of no known version (a part a writer that ended left, taken
        // on and let go unwritten, or a file put in the writer's place) are
        // never noted as the noted version's.
        if (!found.entry || found.match == Match::None || !s.Provable(found, place, now)) {
            if (w != writers.end())
                writers.erase(w);
            return;
        }
        Entry e = *found.entry;
        const bool noted = s.NoteAsItIs(e, place, now);
        e.writing = false;
        if (noted && s.Of(place).Write({{place.name, e}})) {
            if (w != writers.end())
                writers.erase(w);
        } else if (w != writers.end()) {
            w->second.held = false;
        }
        return;
    }
    if (found.damaged || !found.entry || found.match == Match::None)
        return;
    // From a file as it was noted, what its writer adds is of the noted
    // version; a file grown since a writer that ended stays unproven.
    // The writer holds the file from here: what it does to it is its own,
    // but only a file as it was noted holds bytes of the noted version.
    writers[place.key()] = Writer{now.device, now.inode, true, s.Provable(found, place, now)};
    // Noted again where the file was cut (begun anew in its place) or had
    // its writer let go.
    if (found.entry->writing && now.length >= found.entry->length) {
        s.Watch(place, *found.entry, now);
        return;
    }
    Entry e = *found.entry;
    if (!s.NoteAsItIs(e, place, now))
        return;
    e.writing = true;
    if (s.Of(place).Write({{place.name, e}}))
        s.Watch(place, e, now);
}

void movedInStore(const rt::FolderItem& from, const rt::FolderItem& to);

// The item a test counts the reads of (CountReadsForTests); nothing is
// counted, and only a flag is asked, while none is.
struct ReadCount {
    std::atomic<bool> on{false};
    std::mutex lock;
    std::filesystem::path item;
    std::size_t reads = 0;
};
ReadCount& readCount() {
    static ReadCount count;
    return count;
}
void countRead(const rt::FolderItem& item) {
    ReadCount& c = readCount();
    if (!c.on.load(std::memory_order_relaxed))
        return;
    const std::lock_guard<std::mutex> guard(c.lock);
    if (item.Path() == c.item)
        ++c.reads;
}

} // namespace

std::string Get(const rt::FolderItem& item, const std::string& name) {
    countRead(item);
    if (!item.IsValid() || !item.Exists())
        return {};
    if (const std::optional<std::string> own = attribute(item, name); own && !own->empty())
        return *own;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    const Found found = s.Lookup(place);
    if (!found.entry || found.match == Match::None)
        return {};
    const auto it = found.entry->notes.find(name);
    return it == found.entry->notes.end() ? std::string() : it->second;
}

bool Set(const rt::FolderItem& item, const std::string& name, const std::string& value) {
    if (!item.IsValid() || !item.Exists())
        return false;
    const Place place = placeOf(item);
    const bool onItem = setAttribute(item, name, value);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (onItem) {
        // A note the store kept before (the attribute was refused then) is
        // the item's own now.
        s.Update(place, [&](std::optional<Entry>& e, Match match) {
            return e && match != Match::None && e->notes.erase(name) > 0;
        });
        return true;
    }
    const Found found = s.Lookup(place);
    // A store that cannot be read whole keeps no note: the item's download
    // is not begun as if the folder's files had none.
    if (found.damaged)
        return false;
    const bool confirmed = found.entry && found.match != Match::None;
    if (value.empty() && (!confirmed || found.entry->notes.count(name) == 0))
        return true;
    Entry e = confirmed ? *found.entry : Entry{};
    const Sight now = FileSight::Of(place.path());
    // A file grown since its note by no writer of this run that proved it:
    // its notes change, what it showed when noted stays.
    const bool proven = s.Provable(found, place, now);
    if (proven && !s.NoteAsItIs(e, place, now))
        return false;
    e.writing = true;
    if (value.empty())
        e.notes.erase(name);
    else
        e.notes[name] = value;
    if (!s.Of(place).Write({{place.name, e}}))
        return false;
    s.Writers()[place.key()] = Writer{now.device, now.inode, true, proven};
    s.Watch(place, e, now);
    return true;
}

bool Proven(const rt::FolderItem& item) {
    if (!item.IsValid())
        return true;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    const Found found = s.Lookup(place);
    if (found.damaged)
        return false;
    // What this run's own writer added since its note is of the noted
    // version, while the file is still the one it writes (Provable); what a
    // writer that ended left is unknown.
    return s.Provable(found, place, FileSight::Of(place.path()));
}

void Writing(const rt::FolderItem& item) {
    markWriting(item, true);
}

void LetGo(const rt::FolderItem& item) {
    markWriting(item, false);
}

void Paused(const rt::FolderItem& item) {
    if (!item.IsValid())
        return;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    const auto w = s.Writers().find(place.key());
    if (w == s.Writers().end() || !w->second.held)
        return;
    const Sight now = FileSight::Of(place.path());
    if (now.unknown || !writes(w->second, now))
        return;
    const Found found = s.Lookup(place);
    if (found.damaged || !found.entry || found.match == Match::None ||
        !s.Provable(found, place, now))
        return;
    Entry e = *found.entry;
    if (!s.NoteAsItIs(e, place, now))
        return;
    e.writing = true;
    s.Of(place).Write({{place.name, e}});
}

Carried Take(const rt::FolderItem& item) {
    Carried carried;
    if (!attributesKept || !item.IsValid())
        return carried;
    const std::string path = item.Path().string();
    std::string names(4096, '\0');
    ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0 && errno == ERANGE) {
        const ssize_t needed = ::listxattr(path.c_str(), nullptr, 0);
        if (needed > 0) {
            names.resize(static_cast<std::size_t>(needed));
            size = ::listxattr(path.c_str(), names.data(), names.size());
        }
    }
    for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (!name.starts_with(kNotePrefix))
            continue;
        if (const std::optional<std::string> value = attribute(item, name);
            value && !value->empty())
            carried.notes.emplace(name, *value);
    }
    return carried;
}

void Moved(const rt::FolderItem& from, const rt::FolderItem& to, const Carried& carried) {
    if (!from.IsValid() || !to.IsValid())
        return;
    movedInStore(from, to);
    // What the move dropped is written again: a file whose notes went on the
    // way would be taken for the user's own, or for no known version.
    for (const auto& [name, value] : carried.notes)
        if (Get(to, name) != value)
            Set(to, name, value);
}

namespace {

void movedInStore(const rt::FolderItem& from, const rt::FolderItem& to) {
    const Place fromPlace = placeOf(from);
    const Place toPlace = placeOf(to);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    const Found left = s.Lookup(fromPlace);
    if (left.damaged || !left.entry)
        return;
    auto& writers = s.Writers();
    if (const auto w = writers.find(fromPlace.key()); w != writers.end()) {
        writers[toPlace.key()] = w->second;
        writers.erase(fromPlace.key());
    }
    // Only an entry the file confirms where it is now goes with it: the
    // name's latest may be another copy's note of another file there since.
    const Sight seen = FileSight::Of(toPlace.path());
    Found moved = s.ConfirmedAt(fromPlace, toPlace, seen);
    // The older versions' store keeps an entry of a folder alone (the name
    // has no entry of this store's): believed the same way.
    if (!moved.entry) {
        moved.entry = left.entry;
        moved.match = s.matchOf(*left.entry, seen, toPlace, s.Of(toPlace).Volume(seen));
    }
    Changes there;
    if (moved.match != Match::None)
        there.emplace(toPlace.name, moved.entry);
    if (fromPlace.folder == toPlace.folder) {
        there.emplace(fromPlace.name, std::nullopt);
        s.Of(fromPlace).Write(std::move(there));
        return;
    }
    s.Of(toPlace).Write(std::move(there));
    s.Of(fromPlace).Write({{fromPlace.name, std::nullopt}});
}

} // namespace

void Dropped(const rt::FolderItem& item) {
    if (!item.IsValid())
        return;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.Writers().erase(place.key());
    s.Unwatch(place);
    FolderStore& store = s.Of(place);
    if (!store.Refresh())
        return;
    // A segment folder's segments go with it.
    Changes ends;
    for (const std::string& name : store.Within(place.name))
        ends.emplace(name, std::nullopt);
    if (!ends.empty())
        store.Write(std::move(ends));
}

rt::FolderItem StoreFileOf(const rt::FolderItem& item) {
    if (!item.IsValid())
        return {};
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    return rt::FolderItem(s.Of(place).OwnPath());
}

void SetStoreForTests(const rt::FolderItem& file) {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.Reset(file);
}

void SetCopyForTests(const std::string& copy) {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.SetCopy(copy);
}

std::size_t WatchedForTests() {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.Watched();
}

void SetAttributesKeptForTests(bool kept) {
    attributesKept = kept;
}

void CountReadsForTests(const rt::FolderItem& item) {
    ReadCount& c = readCount();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.item = item.IsValid() ? item.Path() : std::filesystem::path();
    c.reads = 0;
    c.on = item.IsValid();
}

std::size_t ReadsForTests() {
    ReadCount& c = readCount();
    const std::lock_guard<std::mutex> guard(c.lock);
    return c.reads;
}

void SetBeforeAppendForTests(std::function<void(const std::string& store)> hook) {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    detail::BeforeAppend() = std::move(hook);
}

} // namespace FileNotes
