#include "net/FileNotes.h"

#include "common/LogModule.h"
#include "net/NameSafety.h"
#include "runtime/SaveFile.h"
#include "runtime/WriteAll.h"
#include "settings/PrefFile.h"
#include "settings/SettingsFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileNotes {

namespace {

namespace fs = std::filesystem;

// The store of an older version of the program: one file in the settings
// folder for every folder. Still read, never written again.
constexpr const char* kOldStoreName = "FileNotes";
constexpr std::string_view kHeader = "brackenmoore notes 1";
constexpr std::string_view kHeaderStart = "brackenmoore notes ";
// The pair of a record that names the file itself (device:inode).
constexpr std::string_view kIdentityPair = "=file";
// A torn last record longer than this is no record the program wrote.
constexpr std::size_t kTornLimit = 64 * 1024;

// The names of the notes: extended attributes of the program's own.
constexpr std::string_view kNotePrefix = "user.brackenmoore.";

std::atomic<bool> attributesKept{true};
std::function<void(const std::string&)> beforeAppend;

// What the store knows of one item.
struct Entry {
    std::int64_t length = 0;
    std::int64_t modified = 0;
    // The file itself as its file system numbers it (0: not known), so that
    // the notes follow it through a rename, as attributes would.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Its writer had not let go of it when this was noted.
    bool writing = false;
    std::map<std::string, std::string> notes;
};

struct Stat {
    bool exists = false;
    // The stat failed otherwise than by the item's absence: nothing known.
    bool unknown = false;
    bool folder = false;
    std::int64_t length = 0;
    std::int64_t modified = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Stat statOf(const std::string& path) {
    Stat s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        s.unknown = errno != ENOENT && errno != ENOTDIR;
        return s;
    }
    s.exists = true;
    s.folder = S_ISDIR(st.st_mode);
    s.length = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

// The finest step a modification time can have been kept to, as its value
// shows: a file system keeps nanoseconds (ext4, tmpfs), 100 ns (SMB and
// NTFS), 10 ms (exFAT), whole seconds (sshfs and other network views) or
// 2 s (FAT).
std::int64_t precisionOf(std::int64_t time) {
    for (const std::int64_t step : {2000000000LL, 1000000000LL, 10000000LL, 100LL})
        if (time % step == 0)
            return step;
    return 1;
}

// Whether two modification times name the same moment, each as precise as
// the view that gave it: the file noted through one view (SMB) and seen
// through another (sshfs, the server's own disk, a FAT stick) keeps its
// time only to the coarser of the two, cut or rounded.
bool sameTime(std::int64_t noted, std::int64_t now) {
    const std::int64_t step = std::max(precisionOf(noted), precisionOf(now));
    return now > noted ? now - noted < step : noted - now < step;
}

// Whether `now` is past `noted`, or as late as far as the views can tell.
bool notBefore(std::int64_t noted, std::int64_t now) {
    return now >= noted || sameTime(noted, now);
}

enum class Match { None, Exact, Grown };

// Whether `e` still speaks of the item as it is now.
Match matchOf(const Entry& e, const Stat& now) {
    if (!now.exists)
        return Match::None;
    // A folder's time moves with every file made in it: a folder is matched
    // by its place alone.
    if (now.folder || (now.length == e.length && sameTime(e.modified, now.modified)))
        return Match::Exact;
    // A writer that never let go (the program ended) may have added bytes,
    // to that file: another file the name has taken since (the user renamed
    // one to it) is longer and later too. Where the volume numbers its files
    // as it did then, the number tells; a volume mounted anew may number
    // them anew, and its device with them.
    const bool otherFile =
        e.inode != 0 && now.inode != 0 && e.device == now.device && e.inode != now.inode;
    if (e.writing && !otherFile && now.length >= e.length && notBefore(e.modified, now.modified))
        return Match::Grown;
    return Match::None;
}

// The entry notes the item as it stands now.
void noteAsItIs(Entry& e, const Stat& now) {
    e.length = now.length;
    e.modified = now.modified;
    e.device = now.device;
    e.inode = now.inode;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? line.npos : tab - from));
        if (tab == std::string_view::npos)
            return out;
        from = tab + 1;
    }
}

bool number(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 19)
        return false;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t h = 2166136261u;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string hex8(std::uint32_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

// One record of a folder's store: the entry of `name` as it is now, or its
// end (`e` null).
std::string recordOf(const std::string& name, const Entry* e) {
    std::string body = PrefFile::Escape(name);
    if (!e) {
        body += "\t-";
    } else {
        body += "\t+\t" + std::to_string(e->length) + '\t' + std::to_string(e->modified) + '\t' +
                (e->writing ? "1" : "0");
        // Kept as a pair of its own that no note's name can be, so that a
        // store written so is still read by the versions before it.
        if (e->inode != 0)
            body += "\t" + std::string(kIdentityPair) + '\t' + std::to_string(e->device) + ':' +
                    std::to_string(e->inode);
        for (const auto& [note, value] : e->notes)
            body += '\t' + PrefFile::Escape(note) + '\t' + PrefFile::Escape(value);
    }
    return hex8(checksum(body)) + '\t' + body + '\n';
}

// Reads one whole record into `entries`; false when it is not one.
bool applyRecord(std::string_view line, std::map<std::string, Entry>& entries,
                 std::string* named = nullptr) {
    if (line.size() < 10 || line[8] != '\t')
        return false;
    const std::string_view body = line.substr(9);
    if (hex8(checksum(body)) != line.substr(0, 8))
        return false;
    const std::vector<std::string_view> f = fields(body);
    if (f.size() < 2 || f[0].empty())
        return false;
    const std::string name = PrefFile::Unescape(f[0]);
    if (named)
        *named = name;
    if (f[1] == "-" && f.size() == 2) {
        entries.erase(name);
        return true;
    }
    if (f[1] != "+" || f.size() < 5 || (f.size() - 5) % 2 != 0)
        return false;
    Entry e;
    if (!number(f[2], e.length) || !number(f[3], e.modified) || (f[4] != "0" && f[4] != "1"))
        return false;
    e.writing = f[4] == "1";
    for (std::size_t i = 5; i + 1 < f.size(); i += 2) {
        if (f[i] == kIdentityPair) {
            const std::string_view id = f[i + 1];
            const std::size_t colon = id.find(':');
            std::int64_t device = 0;
            std::int64_t inode = 0;
            if (colon != std::string_view::npos && number(id.substr(0, colon), device) &&
                number(id.substr(colon + 1), inode)) {
                e.device = static_cast<std::uint64_t>(device);
                e.inode = static_cast<std::uint64_t>(inode);
            }
            continue;
        }
        e.notes[PrefFile::Unescape(f[i])] = PrefFile::Unescape(f[i + 1]);
    }
    entries[name] = std::move(e);
    return true;
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// The error log is the window thread's: a store first read by a look off
// that thread (a search through a folder's names) has its line written
// there.
void errorLogLine(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        LogModule::MG_ErrorLogPrint(text);
    else
        QMetaObject::invokeMethod(
            app, [text] { LogModule::MG_ErrorLogPrint(text); }, Qt::QueuedConnection);
}

void report(const std::string& path, const std::string& problem) {
    const std::string text = "Notes store not read (" + problem + "), kept as it is: " + path;
    qWarning("brackenmoore: %s", text.c_str());
    errorLogLine(text);
}

// Reads the whole of a file that must be a regular one, never blocking on
// what is not (a FIFO, a device). nullopt and `problem` when it cannot be
// read whole; "" in `problem` and nullopt when there is no file.
std::optional<std::string> readRegular(const std::string& path, std::size_t from,
                                       Identity& identity, std::string& problem) {
    problem.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            problem = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    identity = identityOf(st);
    std::string text;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    if (size > from) {
        text.resize(size - from);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n =
                ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = std::strerror(errno);
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return text;
}

// Whether `line`, which is no record, is what is left of one: a record cut
// by a writer that ended (the next writer's record begins on a line of its
// own), or nothing at all.
bool cutRecord(std::string_view line) {
    if (line.size() >= kTornLimit || line.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < line.size() && i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i])))
            return false;
    return line.size() <= 8 || line[8] == '\t';
}

void logOnce(const std::string& text) {
    qWarning("brackenmoore: %s", text.c_str());
    errorLogLine(text);
}

// The store of one folder: a file of the program's own in the folder, so
// that the notes go where the folder goes (a memory stick taken out and
// plugged in again, another computer) and no other volume's absence touches
// them. It is a log: a record per change of an entry, appended at the end
// the file has (one write each, so that writers on two machines sharing the
// folder, whom no lock reaches, never cut each other's records), the last
// record of a name its entry; it is written anew without the ended records
// once most of them are, so that a note costs the same whatever the store
// holds. Every whole record carries its checksum; a cut record (the program
// or the machine ended while it was written) is no record. A store with
// anything else in it is damaged: it is moved aside under a name that says
// so, once, and a new one begun with every record of it that still reads,
// so that the folder's later downloads are noted again. One that cannot be
// read at all, or is no regular file, or is of another version of the
// program, is reported and kept as it is, and keeps no note.
//
// The entries of this run outlive their file: a store deleted (or written
// anew empty) while the program notes its files is written again from
// what the program held, for the files still as noted.
class FolderStore {
public:
    FolderStore(std::string folder, std::string path)
        : folder_(std::move(folder)), path_(std::move(path)) {}

    const std::string& Folder() const { return folder_; }
    const std::string& Path() const { return path_; }

    // Reads what was appended since, or all again when the file is another.
    // False when the store is damaged.
    bool Refresh() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                lost();
                keepUnwritten();
                return true;
            }
            return damaged(std::strerror(errno), Identity{});
        }
        const Identity now = identityOf(st);
        if (read_ && now == identity_)
            return problem_.empty();
        const bool appended = read_ && problem_.empty() && now.device == identity_.device &&
                              now.inode == identity_.inode && now.size >= identity_.size;
        if (!appended)
            lost();
        Identity seen;
        std::string problem;
        const std::optional<std::string> text = readRegular(path_, validEnd_, seen, problem);
        if (!text) {
            if (problem.empty()) {
                lost();
                keepUnwritten();
                return true;
            }
            return damaged(problem, now);
        }
        read_ = true;
        identity_ = seen;
        const Parse parsed = parse(*text);
        if (parsed == Parse::Read) {
            if (!appended)
                keepUnwritten();
            return true;
        }
        if (parsed == Parse::Corrupt)
            return moveAside(seen);
        return false;
    }

    bool Damaged() const { return !problem_.empty(); }

    // Entries this run holds that the file has lost: written at the next
    // update.
    bool HasUnwritten() const { return !unwritten_.empty(); }

    // Whether it keeps the entry of `name` or of anything inside it.
    bool Keeps(const std::string& name) const {
        if (entries_.count(name) > 0)
            return true;
        const auto it = entries_.lower_bound(name + '/');
        return it != entries_.end() && it->first.starts_with(name + '/');
    }

    const Entry* Find(const std::string& name) const {
        const auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }

    // The name whose entry speaks of the file `now` at `name`, renamed since
    // (by the user: the program's own moves carry their entries): the same
    // file as its file system numbers it, with its length and time, and no
    // longer at its old name; else the one entry of such a length and time
    // whose file is gone. nullopt for none.
    std::optional<std::string> Renamed(const std::string& name, const Stat& now) const {
        // A folder is never followed: a new one may have the number of one
        // removed.
        if (!now.exists || now.unknown || now.folder)
            return std::nullopt;
        std::optional<std::string> same;
        std::vector<std::string> alike;
        for (const auto& [other, e] : entries_) {
            // As it was when its writer let go of it: what a writer that
            // ended left is nobody's to follow.
            if (other == name || e.notes.empty() || matchOf(e, now) != Match::Exact)
                continue;
            const Stat there = statOf(folder_ + "/" + other);
            if (there.exists || there.unknown)
                continue;
            // A driver that numbers a volume's files anew at every mount (a
            // FUSE one for exFAT) gives the same file another number: the
            // number decides where it is the same, else the one entry of
            // that length and time does.
            if (e.inode != 0 && e.device == now.device && e.inode == now.inode)
                same = other;
            else
                alike.push_back(other);
        }
        if (same)
            return same;
        if (alike.size() == 1)
            return alike.front();
        return std::nullopt;
    }

    // Writes the entries of `changes` (nullopt: the entry ends) under the
    // store's lock, with what other copies of the program wrote before.
    // `change` sees the entries as they are then and answers the records to
    // write. False when nothing could be kept.
    template <typename Change> bool Update(Change change) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            bool again = false;
            const int fd = openLocked(again);
            if (fd < 0) {
                if (again)
                    continue;
                return false;
            }
            const Written done = updateLocked(fd, change);
            ::flock(fd, LOCK_UN);
            ::close(fd);
            if (done != Written::Again)
                return done == Written::Ok;
            // The file was moved aside or written anew meanwhile, or the
            // record did not land whole: read it again, and write anew.
            reread();
        }
        return false;
    }

private:
    enum class Parse { Read, Corrupt, Unknown };
    enum class Written { Ok, Failed, Again };

    // The store opened and locked; -1 when it cannot be (`again`: another
    // copy of the program wrote it anew meanwhile).
    int openLocked(bool& again) {
        again = false;
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            damaged("not a regular file", identityOf(st));
            return -1;
        }
        const int fd = ::open(
            path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd < 0) {
            if (!(errno == ENOENT || errno == EROFS || errno == EACCES || errno == ENOSPC))
                damaged(std::strerror(errno), Identity{});
            return -1;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            damaged("not a regular file", Identity{});
            return -1;
        }
        ::flock(fd, LOCK_EX);
        if (!named(fd)) {
            ::close(fd);
            again = true;
            return -1;
        }
        return fd;
    }

    // Whether the store's name still names the file `fd` is open on.
    bool named(int fd) const {
        struct stat st {};
        struct stat there {};
        return ::fstat(fd, &st) == 0 && ::stat(path_.c_str(), &there) == 0 &&
               st.st_dev == there.st_dev && st.st_ino == there.st_ino;
    }

    template <typename Change> Written updateLocked(int fd, Change& change) {
        if (!Refresh())
            return Written::Failed;
        if (!named(fd))
            return Written::Again;
        const std::map<std::string, std::optional<Entry>> changes = change(entries_);
        if (changes.empty() && unwritten_.empty()) {
            // Made for nothing: a folder keeps no empty store.
            struct stat st {};
            if (validEnd_ == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
                ::unlink(path_.c_str());
            return Written::Ok;
        }
        return write(fd, changes);
    }

    void clear() {
        read_ = false;
        identity_ = {};
        validEnd_ = 0;
        records_ = 0;
        entries_.clear();
        problem_.clear();
        reported_ = {};
    }

    // The file read is gone or another: the entries this run read or wrote
    // are held, for the files still as noted, until the file has them again.
    void lost() {
        for (auto& [name, e] : entries_)
            if (!e.notes.empty() && matchOf(e, statOf(folder_ + "/" + name)) != Match::None)
                unwritten_.insert_or_assign(name, e);
        clear();
    }

    // After the file was read from its start: what it lacks of what this run
    // held is kept, to be written again.
    void keepUnwritten() {
        for (auto it = unwritten_.begin(); it != unwritten_.end();) {
            if (entries_.count(it->first) > 0) {
                it = unwritten_.erase(it);
                continue;
            }
            entries_[it->first] = it->second;
            ++it;
        }
    }

    bool damaged(const std::string& problem, const Identity& identity) {
        if (!(problem_ == problem && reported_ == identity))
            report(path_, problem);
        entries_.clear();
        problem_ = problem;
        identity_ = identity;
        reported_ = identity;
        read_ = identity.inode != 0;
        return false;
    }

    // Reads the records of `text`, which begins at validEnd_.
    Parse parse(std::string_view text) {
        std::size_t from = 0;
        while (from < text.size()) {
            const std::size_t end = text.find('\n', from);
            const std::size_t at = validEnd_;
            if (end == std::string_view::npos) {
                // A cut last record: the program or the machine ended while
                // it was written, or another copy writes it now.
                const std::string_view torn = text.substr(from);
                const bool header = at == 0 && kHeader.starts_with(torn);
                if (header || (at > 0 && cutRecord(torn)))
                    return Parse::Read;
                problem_ = "damaged at byte " + std::to_string(at);
                return Parse::Corrupt;
            }
            const std::string_view line = text.substr(from, end - from);
            if (at == 0 && line != kHeader) {
                // Another version's store is its own, not damaged.
                if (line.starts_with(kHeaderStart) && line.size() < 64) {
                    damaged("written by another version", identity_);
                    return Parse::Unknown;
                }
                problem_ = "damaged at byte 0";
                return Parse::Corrupt;
            }
            if (at > 0) {
                std::string name;
                if (applyRecord(line, entries_, &name)) {
                    ++records_;
                    unwritten_.erase(name);
                } else if (!cutRecord(line)) {
                    problem_ = "damaged at byte " + std::to_string(at);
                    return Parse::Corrupt;
                }
            }
            validEnd_ += static_cast<off_t>(end + 1 - from);
            from = end + 1;
        }
        return Parse::Read;
    }

    // The damaged store goes aside, under a name that says so, and a new one
    // is begun with whatever of it still reads; false (the store kept as it
    // is, no note kept in it) when it cannot be.
    bool moveAside(const Identity& seen) {
        const std::string problem = problem_;
        problem_.clear();
        Identity ignored;
        std::string unread;
        const std::optional<std::string> text = readRegular(path_, 0, ignored, unread);
        std::map<std::string, Entry> readable;
        if (text) {
            std::size_t from = 0;
            while (from < text->size()) {
                std::size_t end = text->find('\n', from);
                if (end == std::string::npos)
                    end = text->size();
                if (from > 0)
                    applyRecord(std::string_view(*text).substr(from, end - from), readable);
                from = end + 1;
            }
        }
        std::string aside;
        for (int n = 1; n < 100 && aside.empty(); ++n) {
            const std::string name = path_ + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
            struct stat st {};
            if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
                aside = name;
        }
        if (!text || aside.empty() || ::rename(path_.c_str(), aside.c_str()) != 0)
            return damaged(problem, seen);
        logOnce("Notes store damaged (" + problem + "): moved aside to " + aside +
                ", a new one begun with the " + std::to_string(readable.size()) +
                " entries that still read");
        clear();
        entries_ = std::move(readable);
        keepUnwritten();
        // Written as a new store at the next update.
        for (const auto& [name, e] : entries_)
            unwritten_.emplace(name, e);
        return true;
    }

    Written write(int fd, const std::map<std::string, std::optional<Entry>>& changes) {
        for (const auto& [name, e] : changes) {
            unwritten_.erase(name);
            if (e)
                entries_[name] = *e;
            else
                entries_.erase(name);
        }
        for (const auto& [name, e] : unwritten_)
            entries_.emplace(name, e);
        if (entries_.empty())
            return forget() ? Written::Ok : Written::Failed;
        if (records_ + changes.size() + unwritten_.size() > 2 * entries_.size() + 256)
            return compact() ? Written::Ok : Written::Failed;
        if (beforeAppend)
            beforeAppend(path_);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return Written::Again;
        std::string text;
        if (validEnd_ == 0) {
            // A header cut by a writer that ended is all there is.
            if (st.st_size > 0 && ::ftruncate(fd, 0) != 0)
                return Written::Again;
            text = std::string(kHeader) + '\n';
        } else if (st.st_size != validEnd_) {
            // What follows the last whole record is one cut, or one another
            // writer adds now: this begins on a line of its own.
            text = "\n";
        }
        for (const auto& [name, e] : unwritten_)
            if (changes.count(name) == 0)
                text += recordOf(name, &e);
        for (const auto& [name, e] : changes)
            text += recordOf(name, e ? &*e : nullptr);
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) != text.size() || !landed(fd, text))
            return Written::Again;
        unwritten_.clear();
        if (!named(fd))
            return Written::Again;
        return Written::Ok;
    }

    // Whether the bytes just appended lie whole at the file's end.
    static bool landed(int fd, const std::string& text) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end < static_cast<off_t>(text.size()))
            return false;
        std::string back(text.size(), '\0');
        const ssize_t got =
            ::pread(fd, back.data(), back.size(), end - static_cast<off_t>(text.size()));
        return got == static_cast<ssize_t>(text.size()) && back == text;
    }

    // No entry is left: the folder keeps no store.
    bool forget() {
        ::unlink(path_.c_str());
        clear();
        unwritten_.clear();
        return true;
    }

    // Writes the store anew with its live entries, without those whose file
    // is known gone: its folder here (the store is in it), the file not.
    bool compact() {
        std::string text = std::string(kHeader) + '\n';
        std::size_t kept = 0;
        for (auto it = entries_.begin(); it != entries_.end();) {
            const Stat now = statOf(folder_ + "/" + it->first);
            if (it->second.notes.empty() || (!now.exists && !now.unknown)) {
                it = entries_.erase(it);
                continue;
            }
            text += recordOf(it->first, &it->second);
            ++kept;
            ++it;
        }
        unwritten_.clear();
        if (kept == 0)
            return forget();
        // The store keeps the mode it was made with (owner-only); a file
        // system that keeps no modes (FAT) refuses a change of them.
        if (!rt::WriteWholeFile(rt::FolderItem(path_), text, false)) {
            reread();
            return false;
        }
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            reread();
            return false;
        }
        identity_ = identityOf(st);
        validEnd_ = static_cast<off_t>(text.size());
        records_ = kept;
        return true;
    }

    // After a failed write: read the file again at the next look, holding
    // what this run wrote until the file has it.
    void reread() { lost(); }

    std::string folder_;
    std::string path_;
    bool read_ = false;
    Identity identity_;
    off_t validEnd_ = 0;
    std::size_t records_ = 0;
    std::map<std::string, Entry> entries_;
    // Entries the file lost (deleted, written anew without them) while this
    // run held them: written again at the next update.
    std::map<std::string, Entry> unwritten_;
    std::string problem_;
    Identity reported_;
};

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

class Stores {
public:
    std::mutex lock;

    void SetOldStore(const rt::FolderItem& file) {
        forTests_ = file;
        folders_.clear();
        old_ = {};
        oldIdentity_ = {};
        oldRead_ = false;
        writingNow_.clear();
    }

    FolderStore& Of(const Place& place) {
        auto it = folders_.find(place.folder);
        if (it == folders_.end())
            it = folders_
                     .emplace(place.folder,
                              FolderStore(place.folder, place.folder + "/" + kStoreFileName))
                     .first;
        return it->second;
    }

    // The entry of `place` as the stores have it, matching the item or not:
    // its folder's own, else the one an older version of the program kept.
    // Null with `damaged` when the folder's store cannot be read whole.
    std::optional<Entry> Current(const Place& place, bool& damaged) {
        FolderStore& s = Of(place);
        damaged = !s.Refresh();
        if (damaged)
            return std::nullopt;
        // The store lost what this run held (deleted, written anew): the
        // facts are written again before anything is answered from them.
        if (s.HasUnwritten())
            s.Update([](const std::map<std::string, Entry>&) {
                return std::map<std::string, std::optional<Entry>>();
            });
        const Entry* e = s.Find(place.name);
        const Stat now = statOf(place.path());
        if (e && matchOf(*e, now) != Match::None)
            return *e;
        if (const std::optional<std::string> from = s.Renamed(place.name, now)) {
            // The entry goes with its file, as an attribute would.
            std::optional<Entry> moved;
            s.Update([&](const std::map<std::string, Entry>& entries) {
                std::map<std::string, std::optional<Entry>> out;
                const auto it = entries.find(*from);
                if (it == entries.end())
                    return out;
                moved = it->second;
                out.emplace(*from, std::nullopt);
                out.emplace(place.name, moved);
                return out;
            });
            if (moved) {
                const std::string fromKey = place.folder + '\n' + *from;
                if (writingNow_.erase(fromKey) > 0)
                    writingNow_.insert(place.key());
                return moved;
            }
        }
        if (e)
            return *e;
        return oldEntry(place);
    }

    // The entry as it speaks of the item now; nullopt for none.
    std::optional<Entry> Find(const Place& place, Match& match, bool& damaged) {
        std::optional<Entry> e = Current(place, damaged);
        match = Match::None;
        if (!e)
            return std::nullopt;
        match = matchOf(*e, statOf(place.path()));
        if (match == Match::None)
            return std::nullopt;
        return e;
    }

    // Sets the entry of `place` to what `change` makes of it (nullopt: it
    // ends; a change that answers false writes nothing).
    template <typename Change> bool Update(const Place& place, Change change) {
        return Of(place).Update([&](const std::map<std::string, Entry>& entries) {
            std::map<std::string, std::optional<Entry>> out;
            std::optional<Entry> e;
            if (const auto it = entries.find(place.name); it != entries.end())
                e = it->second;
            else
                e = oldEntry(place);
            const bool had = e.has_value();
            if (change(e) && (had || e))
                out.emplace(place.name, std::move(e));
            return out;
        });
    }

    // This run's writers of items whose notes the stores keep, from a note
    // until they let go: the bytes they add are of the noted version.
    std::set<std::string>& WritingNow() { return writingNow_; }

private:
    rt::FolderItem oldStore() const {
        if (forTests_.IsValid())
            return forTests_;
        const SettingsFolder::Resolution r = SettingsFolder::Resolve();
        if (r.Locked || !r.Folder.IsValid())
            return {};
        return r.Folder.Child(kOldStoreName);
    }

    // The older version's entry of the item, read once: "key TAB path TAB
    // length TAB time TAB writing" and pairs of notes, a line each.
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
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            old_.clear();
            oldRead_ = false;
            return;
        }
        if (oldRead_ && identityOf(st) == oldIdentity_)
            return;
        oldRead_ = true;
        old_.clear();
        std::string problem;
        const std::optional<std::string> text = readRegular(path, 0, oldIdentity_, problem);
        if (!text) {
            oldIdentity_ = identityOf(st);
            if (!problem.empty())
                report(path, problem);
            return;
        }
        std::size_t from = 0;
        while (from < text->size()) {
            const std::size_t end = text->find('\n', from);
            if (end == std::string::npos) {
                // Every line it wrote ended: the rest was cut.
                report(path, "cut short");
                return;
            }
            const std::vector<std::string_view> f =
                fields(std::string_view(*text).substr(from, end - from));
            from = end + 1;
            Entry e;
            if (f.size() < 5 || (f.size() - 5) % 2 != 0 || !number(f[2], e.length) ||
                !number(f[3], e.modified)) {
                report(path, "damaged at byte " + std::to_string(from));
                return;
            }
            e.writing = f[4] == "1";
            for (std::size_t i = 5; i + 1 < f.size(); i += 2)
                e.notes[PrefFile::Unescape(f[i])] = PrefFile::Unescape(f[i + 1]);
            // Keyed by the file as its file system saw it: its real folder.
            const fs::path key(PrefFile::Unescape(f[0]));
            old_[key.string()] = std::move(e);
        }
    }

    rt::FolderItem forTests_;
    std::map<std::string, FolderStore> folders_;
    std::map<std::string, Entry> old_;
    Identity oldIdentity_;
    bool oldRead_ = false;
    std::set<std::string> writingNow_;
};

Stores& stores() {
    static Stores s;
    return s;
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
    Match match = Match::None;
    bool damaged = false;
    const std::optional<Entry> found = s.Find(place, match, damaged);
    if (!found)
        return;
    // From a file as it was noted, what its writer adds is of the noted
    // version; a file grown since a writer that ended stays unproven.
    if (writing && match == Match::Exact)
        s.WritingNow().insert(place.key());
    else if (!writing)
        s.WritingNow().erase(place.key());
    if (writing && found->writing)
        return;
    s.Update(place, [&](std::optional<Entry>& e) {
        if (!e)
            return false;
        const Stat now = statOf(place.path());
        if (matchOf(*e, now) == Match::None)
            return false;
        noteAsItIs(*e, now);
        e->writing = writing;
        return true;
    });
}

void movedInStore(const rt::FolderItem& from, const rt::FolderItem& to);

} // namespace

std::string Get(const rt::FolderItem& item, const std::string& name) {
    if (!item.IsValid() || !item.Exists())
        return {};
    if (const std::optional<std::string> own = attribute(item, name); own && !own->empty())
        return *own;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    Match match = Match::None;
    bool damaged = false;
    const std::optional<Entry> e = s.Find(place, match, damaged);
    if (!e)
        return {};
    const auto it = e->notes.find(name);
    return it == e->notes.end() ? std::string() : it->second;
}

bool Set(const rt::FolderItem& item, const std::string& name, const std::string& value) {
    if (!item.IsValid() || !item.Exists())
        return false;
    const Place place = placeOf(item);
    const bool onItem = setAttribute(item, name, value);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    bool damaged = false;
    const std::optional<Entry> current = s.Current(place, damaged);
    if (onItem) {
        // A note the store kept before (the attribute was refused then) is
        // the item's own now.
        if (!current || current->notes.count(name) == 0)
            return true;
        s.Update(place, [&](std::optional<Entry>& e) { return e && e->notes.erase(name) > 0; });
        return true;
    }
    // A store that cannot be read whole keeps no note: the item's download
    // is not begun as if the folder's files had none.
    if (damaged)
        return false;
    if (value.empty() && (!current || current->notes.count(name) == 0))
        return true;
    const bool ok = s.Update(place, [&](std::optional<Entry>& e) {
        const Stat now = statOf(place.path());
        if (!e || matchOf(*e, now) == Match::None)
            e = Entry{};
        noteAsItIs(*e, now);
        e->writing = true;
        if (value.empty())
            e->notes.erase(name);
        else
            e->notes[name] = value;
        return true;
    });
    if (ok)
        s.WritingNow().insert(place.key());
    return ok;
}

bool Proven(const rt::FolderItem& item) {
    if (!item.IsValid())
        return true;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    Match match = Match::None;
    bool damaged = false;
    s.Find(place, match, damaged);
    if (damaged)
        return false;
    // What this run's own writer added since its note is of the noted
    // version; only what a writer that ended left is unknown.
    return match != Match::Grown || s.WritingNow().count(place.key()) > 0;
}

void Writing(const rt::FolderItem& item) {
    markWriting(item, true);
}

void LetGo(const rt::FolderItem& item) {
    markWriting(item, false);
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
    bool damaged = false;
    std::optional<Entry> moved = s.Current(fromPlace, damaged);
    bool toDamaged = false;
    const std::optional<Entry> there = s.Current(toPlace, toDamaged);
    if (!moved && !there)
        return;
    if (s.WritingNow().erase(fromPlace.key()) > 0)
        s.WritingNow().insert(toPlace.key());
    if (fromPlace.folder == toPlace.folder) {
        s.Of(fromPlace).Update([&](const std::map<std::string, Entry>& entries) {
            std::map<std::string, std::optional<Entry>> out;
            const auto it = entries.find(fromPlace.name);
            if (it != entries.end())
                moved = it->second;
            if (it != entries.end())
                out.emplace(fromPlace.name, std::nullopt);
            if (moved || entries.count(toPlace.name) > 0)
                out[toPlace.name] = moved;
            return out;
        });
        return;
    }
    s.Update(toPlace, [&](std::optional<Entry>& e) {
        e = moved;
        return true;
    });
    s.Update(fromPlace, [&](std::optional<Entry>& e) {
        e.reset();
        return true;
    });
}

} // namespace

void Dropped(const rt::FolderItem& item) {
    if (!item.IsValid())
        return;
    const Place place = placeOf(item);
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.WritingNow().erase(place.key());
    FolderStore& store = s.Of(place);
    if (!store.Refresh() || !store.Keeps(place.name))
        return;
    // A segment folder's segments go with it.
    const std::string inside = place.name + '/';
    store.Update([&](const std::map<std::string, Entry>& entries) {
        std::map<std::string, std::optional<Entry>> out;
        if (entries.count(place.name) > 0)
            out.emplace(place.name, std::nullopt);
        for (auto it = entries.lower_bound(inside);
             it != entries.end() && it->first.starts_with(inside); ++it)
            out.emplace(it->first, std::nullopt);
        return out;
    });
}

rt::FolderItem StoreFileOf(const rt::FolderItem& item) {
    if (!item.IsValid())
        return {};
    const Place place = placeOf(item);
    return rt::FolderItem(place.folder + "/" + kStoreFileName);
}

void SetStoreForTests(const rt::FolderItem& file) {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.SetOldStore(file);
}

void SetAttributesKeptForTests(bool kept) {
    attributesKept = kept;
}

void SetBeforeAppendForTests(std::function<void(const std::string& store)> hook) {
    Stores& s = stores();
    const std::lock_guard<std::mutex> guard(s.lock);
    beforeAppend = std::move(hook);
}

} // namespace FileNotes
