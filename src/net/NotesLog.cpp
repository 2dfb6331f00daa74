/*
 * Keeps notes about files in an append-only text log, one checksummed record a line, and mirrors
 * it in memory by name, by length and time, and by the turns of ended notes. A look goes through
 * Refresh, which reads what is new and hands it to parse. A change goes through Append, which
 * locks the file, refreshes under the lock and then lets write add records or compact rewrite the
 * log. validEnd_ marks the end of the last whole line read, and unwritten_ holds entries the file
 * has lost until a write brings them back. A damaged log is renamed by moveAside, which carries
 * over the records that still read. Only the file is locked: the members in memory have no mutex
 * here.
 */
#include "net/NotesLog.h"

#include "common/LogModule.h"
#include "runtime/SaveFile.h"
#include "runtime/WriteAll.h"
#include "settings/PrefFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileNotes::detail {

namespace {

// The pairs of a record that are no note: no note's name can be one.
constexpr std::string_view kIdentityPair = "=file";
constexpr std::string_view kShownPair = "=shown";
constexpr std::string_view kTurnPair = "=turn";
constexpr std::string_view kHeaderStart = "brackenmoore notes ";
// A torn last record longer than this is no record the program wrote.
constexpr std::size_t kTornLimit = 64 * 1024;
// How many bytes before the end read are kept to tell an append.
constexpr std::size_t kLastBytes = 64;

// Splits at tabs and keeps empty fields, so "a\t\tb" gives three fields and "" gives one. The
// views point into `line` and must not outlive it.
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

// Takes digits alone, with no sign or blank, and leaves `out` as it was on failure. The limit of
// 19 digits keeps the sum from overflowing: 9999999999999999999 is still below 2^64.
template <typename Number> bool number(std::string_view text, Number& out) {
    if (text.empty() || text.size() > 19)
        return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = static_cast<Number>(n);
    return true;
}

// An empty text passes, so a caller that needs at least one digit checks for that itself, as
// ReadRecord does for the head.
bool hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The product wraps at 32 bits by design. Each byte goes through unsigned char so that the sum
// does not depend on whether char is signed. Changing a constant or the order of the two steps
// would make the records already on disk fail their check.
std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t h = 2166136261u;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Fills from the right and keeps leading zeros, so 0xab gives "000000ab". ReadRecord counts on
// this fixed width: it looks for the first tab at index 8.
std::string hex8(std::uint32_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = digits[v & 15];
    return s;
}

// The seconds are widened before the multiplication, so a narrower time type cannot overflow
// there. Size and time in nanoseconds let Refresh notice a change without opening the file.
NotesLog::Identity identityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// Reads the file from `from` on, where it must be a regular one, never
// blocking on what is not (a FIFO, a device). nullopt and `problem` when it
// cannot be read whole; "" in `problem` and nullopt when there is no file.
std::optional<std::string> readRegular(const std::string& path, off_t from,
                                       NotesLog::Identity& identity, std::string& problem) {
    problem.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            problem = std::strerror(errno);
        return std::nullopt;
    }
    // Looked at before the open, so that a device or FIFO is not even opened; the check after the
    // open covers a path that was exchanged in between.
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
    // Taken from the open descriptor, so it describes the very file whose bytes are read below.
    identity = identityOf(st);
    std::string text;
    const auto size = static_cast<off_t>(st.st_size);
    // A file no longer than `from` gives an empty text, not a failure. Bytes added after the fstat
    // are left for the next look, which sees a larger size.
    if (size > from) {
        text.resize(static_cast<std::size_t>(size - from));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n =
                ::pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = std::strerror(errno);
                ::close(fd);
                return std::nullopt;
            }
            // The file became shorter while it was read; what was got is returned.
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
// by a writer that ended (the next record begins on a line of its own), or
// nothing at all.
bool cutRecord(std::string_view line) {
    // For example "3fa2" and "3fa2b1c0\tname" pass as cut records, while "hello" fails at its
    // first letter and "3fa2b1c0x" for want of the tab. Damage that looks like this is skipped;
    // anything else makes parse call the log corrupt.
    if (line.size() >= kTornLimit || line.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < line.size() && i < 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i])))
            return false;
    return line.size() <= 8 || line[8] == '\t';
}

// The error log is the window thread's: a store first read by a look off
// that thread (a search through a folder's names) has its line written
// there.
void logText(const std::string& text) {
    qWarning("brackenmoore: %s", text.c_str());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Off that thread the text is captured by value, because this function returns before the
    // queued call runs.
    if (QThread::currentThread() == app->thread())
        LogModule::MG_ErrorLogPrint(text);
    else
        QMetaObject::invokeMethod(
            app, [text] { LogModule::MG_ErrorLogPrint(text); }, Qt::QueuedConnection);
}

} // namespace

// Gives a line without its line break, which callers add. An entry is "name + length modified
// writing" followed by pairs, and an end is "name -" with its turn when above 0, all parted by
// tabs. The format depends on Escape leaving no raw tab or line break in names and values. The
// checksum covers what follows its own tab.
std::string RecordOf(const std::string& name, const Entry* e, std::uint64_t endTurn) {
    std::string body = PrefFile::Escape(name);
    if (!e) {
        body += "\t-";
        if (endTurn > 0)
            body += '\t' + std::to_string(endTurn);
    } else {
        body += "\t+\t" + std::to_string(e->length) + '\t' + std::to_string(e->modified) + '\t' +
                (e->writing ? "1" : "0");
        // Pairs without a value to tell are left out; on reading, a missing pair leaves what a new
        // Entry starts with.
        if (e->inode != 0)
            body += "\t" + std::string(kIdentityPair) + '\t' + std::to_string(e->device) + ':' +
                    std::to_string(e->inode);
        if (e->shown)
            body += "\t" + std::string(kShownPair) + '\t' + std::to_string(e->step) + ':' +
                    std::to_string(e->born) + ':' + e->bytes.head + ':' + e->bytes.tail;
        if (e->turn > 0)
            body += "\t" + std::string(kTurnPair) + '\t' + std::to_string(e->turn);
        for (const auto& [note, value] : e->notes)
            body += '\t' + PrefFile::Escape(note) + '\t' + PrefFile::Escape(value);
    }
    return hex8(checksum(body)) + '\t' + body;
}

// Returns true for an entry (`entry` set) or an end (`entry` empty, `endTurn` 0 when none is
// given). On false `entry` is untouched, but `name` may already have been written, so it counts
// only on true.
bool ReadRecord(std::string_view line, std::string& name, std::optional<Entry>& entry,
                std::uint64_t& endTurn) {
    // Eight digits, the tab and at least one byte of body make ten.
    if (line.size() < 10 || line[8] != '\t')
        return false;
    const std::string_view body = line.substr(9);
    if (hex8(checksum(body)) != line.substr(0, 8))
        return false;
    const std::vector<std::string_view> f = fields(body);
    if (f.size() < 2 || f[0].empty())
        return false;
    name = PrefFile::Unescape(f[0]);
    endTurn = 0;
    if (f[1] == "-" && (f.size() == 2 || (f.size() == 3 && number(f[2], endTurn)))) {
        entry.reset();
        return true;
    }
    // Five fixed fields come first and the rest are pairs, so seven fields are one pair and six
    // are refused.
    if (f[1] != "+" || f.size() < 5 || (f.size() - 5) % 2 != 0)
        return false;
    Entry e;
    if (!number(f[2], e.length) || !number(f[3], e.modified) || (f[4] != "0" && f[4] != "1"))
        return false;
    e.writing = f[4] == "1";
    // The checksum has already matched, so an identity, shown or turn pair that does not parse
    // costs only that pair and not the record.
    for (std::size_t i = 5; i + 1 < f.size(); i += 2) {
        const std::string_view value = f[i + 1];
        if (f[i] == kIdentityPair) {
            const std::size_t colon = value.find(':');
            if (colon != std::string_view::npos && number(value.substr(0, colon), e.device) &&
                number(value.substr(colon + 1), e.inode))
                continue;
            // The device may have been read before the inode failed; both go back to 0 so that no
            // half identity stays.
            e.device = e.inode = 0;
            continue;
        }
        if (f[i] == kShownPair) {
            // Split as fields does, but at colons: "3:120:ab12:ff00" gives step 3, born 120, head
            // "ab12" and tail "ff00".
            const std::vector<std::string_view> parts = [&] {
                std::vector<std::string_view> out;
                std::size_t from = 0;
                for (;;) {
                    const std::size_t colon = value.find(':', from);
                    out.push_back(
                        value.substr(from, colon == value.npos ? value.npos : colon - from));
                    if (colon == value.npos)
                        return out;
                    from = colon + 1;
                }
            }();
            // The head must hold something, while the tail may be empty. When the pair is refused,
            // `shown` stays false and RecordOf will not write the pair again.
            e.shown = parts.size() == 4 && number(parts[0], e.step) &&
                      (parts[1] == "0" || number(parts[1], e.born)) && !parts[2].empty() &&
                      hex(parts[2]) && hex(parts[3]);
            if (e.shown) {
                e.bytes.head = std::string(parts[2]);
                e.bytes.tail = std::string(parts[3]);
            }
            continue;
        }
        if (f[i] == kTurnPair) {
            number(value, e.turn);
            continue;
        }
        // Any other pair is a note; of two with the same name the later one stays.
        e.notes[PrefFile::Unescape(f[i])] = PrefFile::Unescape(value);
    }
    entry = std::move(e);
    return true;
}

// The old entry leaves byShape_ first, because its key is the old length and time, which are gone
// once it is overwritten. The new key is likewise read before `e` is moved from.
void NotesLog::put(const std::string& name, Entry e) {
    if (const auto it = entries_.find(name); it != entries_.end())
        unindex(name, it->second);
    byShape_.emplace(std::make_pair(e.length, e.modified), name);
    entries_[name] = std::move(e);
}

void NotesLog::drop(const std::string& name) {
    if (const auto it = entries_.find(name); it != entries_.end()) {
        unindex(name, it->second);
        entries_.erase(it);
    }
}

// An end removes an entry only where EndHides says so for the two turns, so an end read late need
// not take away a newer note.
void NotesLog::dropEnded(const std::string& name, std::uint64_t endTurn) {
    if (const auto it = entries_.find(name);
        it != entries_.end() && EndHides(endTurn, it->second.turn))
        drop(name);
}

// Several names can share one length and time, so the name is compared too. `e` must still hold
// the values it was indexed under.
void NotesLog::unindex(const std::string& name, const Entry& e) {
    const auto [from, to] = byShape_.equal_range(std::make_pair(e.length, e.modified));
    for (auto it = from; it != to; ++it)
        if (it->second == name) {
            byShape_.erase(it);
            return;
        }
}

void NotesLog::clearEntries() {
    entries_.clear();
    byShape_.clear();
}

NotesLog::NotesLog(std::string path, Kind kind,
                   std::function<bool(const std::string&, const Entry&)> alive)
    : path_(std::move(path)), kind_(kind), alive_(std::move(alive)) {}

// 0 means either no end known or an end without a turn.
std::uint64_t NotesLog::EndedAt(const std::string& name) const {
    const auto it = ended_.find(name);
    return it == ended_.end() ? 0 : it->second;
}

// The highest turn this log knows for the name, from its last end or its present entry.
std::uint64_t NotesLog::TopTurn(const std::string& name) const {
    const auto it = entries_.find(name);
    return std::max(EndedAt(name), it == entries_.end() ? 0 : it->second.turn);
}

// One problem is logged once, however often the file is looked at; a Refresh that succeeds clears
// reported_, so the same problem is told again if it returns.
void NotesLog::report(const std::string& problem) {
    if (reported_ == problem)
        return;
    reported_ = problem;
    logText("Notes store not read (" + problem + "), kept as it is: " + path_);
}

// The result is false so that callers can return it directly. With read_ off, the next Refresh
// that finds the file changed or not foreign takes it from byte 0.
bool NotesLog::failed(const std::string& problem) {
    report(problem);
    problem_ = problem;
    // Read whole again at the next look: a volume that did not answer now
    // may answer then.
    read_ = false;
    return false;
}

// Leaves unwritten_ alone, since lost fills it just before calling this. Also leaves there_,
// foreign_ and the problem texts to the caller.
void NotesLog::clear() {
    read_ = false;
    identity_ = {};
    validEnd_ = 0;
    lastBytes_.clear();
    records_ = 0;
    clearEntries();
    ended_.clear();
}

// Any kind other than Own simply forgets its entries. For Own the copy into unwritten_ must come
// before clear, and an entry read later replaces one held earlier under the same name.
void NotesLog::lost() {
    // The file read is gone or another: this copy's entries are held, for
    // the files still as noted, until its own file has them again.
    if (kind_ == Kind::Own)
        for (auto& [name, e] : entries_)
            if (!e.notes.empty() && alive_(name, e))
                unwritten_.insert_or_assign(name, e);
    clear();
}

// What entries_ already has wins, and the held copy of it is dropped. The other held entries are
// put into entries_ so that lookups find them, and stay held too.
void NotesLog::keepUnwritten() {
    for (auto it = unwritten_.begin(); it != unwritten_.end();) {
        if (entries_.count(it->first) > 0) {
            it = unwritten_.erase(it);
            continue;
        }
        put(it->first, it->second);
        ++it;
    }
}

// Brings memory in line with the file and returns whether it could. A missing file is a success
// with only the held entries. `movedAside`, which may be null, receives the entries saved from a
// damaged log unless the log is of kind Own, which takes them in itself.
bool NotesLog::Refresh(std::map<std::string, Entry>* movedAside) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        // Only these two errors mean there is no file. Any other, such as a share that does not
        // answer, must not pass for an empty log.
        if (errno != ENOENT && errno != ENOTDIR)
            return failed(std::strerror(errno));
        if (there_ || read_)
            lost();
        there_ = false;
        foreign_ = false;
        problem_.clear();
        reported_.clear();
        keepUnwritten();
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return failed("not a regular file");
    const Identity now = identityOf(st);
    // Another format's log is not read again until it changes.
    if (foreign_ && now == identity_)
        return false;
    if (read_ && problem_.empty() && now == identity_)
        return true;
    // The same file, no smaller than before, may merely have grown; the comparison with lastBytes_
    // below decides whether its earlier part still stands.
    const bool appended = read_ && problem_.empty() && now.device == identity_.device &&
                          now.inode == identity_.inode && now.size >= identity_.size;
    if (!appended)
        lost();
    Identity seen;
    std::string problem;
    // After lost both values are empty and this is 0. With validEnd_ at 1000 and 64 bytes kept,
    // reading begins at 936, the 64 bytes are compared and removed, and parse starts with byte
    // 1000.
    const off_t from = validEnd_ - static_cast<off_t>(lastBytes_.size());
    std::optional<std::string> text = readRegular(path_, from, seen, problem);
    if (text && appended && text->compare(0, lastBytes_.size(), lastBytes_) != 0) {
        // Written anew under the same number: read whole.
        lost();
        text = readRegular(path_, 0, seen, problem);
    } else if (text) {
        text->erase(0, lastBytes_.size());
    }
    if (!text) {
        // The file went away between the stat and the read, which is treated like a missing one.
        if (problem.empty()) {
            lost();
            there_ = false;
            keepUnwritten();
            return true;
        }
        return failed(problem);
    }
    read_ = true;
    there_ = true;
    foreign_ = false;
    // The identity of what was read, not `now`: the file may have changed since the first stat.
    identity_ = seen;
    const Parse parsed = parse(*text);
    if (parsed == Parse::Unknown) {
        foreign_ = true;
        clearEntries();
        return failed("written by another version");
    }
    if (parsed == Parse::Corrupt)
        return moveAside(movedAside);
    problem_.clear();
    reported_.clear();
    // After an append entries_ was not cleared, so the held entries are still in it.
    if (!appended)
        keepUnwritten();
    return true;
}

// `text` starts at byte validEnd_ of the file. Records are applied in file order, so a later one
// for a name overrides an earlier one. A cut last line still gives Parse::Read but does not move
// validEnd_, so the next look reads it again, perhaps whole.
NotesLog::Parse NotesLog::parse(std::string_view text) {
    const std::string_view header = kind_ == Kind::Single ? kSingleHeader : kLogHeader;
    std::size_t from = 0;
    const auto keepLast = [&](std::size_t end) {
        const std::size_t start = end > kLastBytes ? end - kLastBytes : 0;
        std::string last(text.substr(start, end - start));
        if (last.size() < kLastBytes)
            last = lastBytes_.substr(lastBytes_.size() -
                                     std::min(lastBytes_.size(), kLastBytes - last.size())) +
                   last;
        lastBytes_ = std::move(last);
    };
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const off_t at = validEnd_;
        if (end == std::string_view::npos) {
            // A cut last record: the program or the machine ended while it
            // was written.
            const std::string_view torn = text.substr(from);
            // At byte 0 only a beginning of the expected header passes as a cut one.
            const bool cutHeader = at == 0 && header.starts_with(torn);
            if (cutHeader || (at > 0 && cutRecord(torn)))
                return Parse::Read;
            problem_ = "damaged at byte " + std::to_string(at);
            return Parse::Corrupt;
        }
        const std::string_view line = text.substr(from, end - from);
        if (at == 0 && line != header) {
            // Another version's log is its own, not damaged.
            if (line.starts_with(kHeaderStart) && line.size() < 64)
                return Parse::Unknown;
            problem_ = "damaged at byte 0";
            return Parse::Corrupt;
        }
        if (at > 0) {
            std::string name;
            std::optional<Entry> e;
            std::uint64_t endTurn = 0;
            if (ReadRecord(line, name, e, endTurn)) {
                // Counts overridden records as well; write compares the count with the live
                // entries to decide on a rewrite.
                ++records_;
                // The file speaks of this name again, so the held copy must not come back over it.
                unwritten_.erase(name);
                if (e) {
                    put(name, std::move(*e));
                } else {
                    dropEnded(name, endTurn);
                    ended_[name] = std::max(EndedAt(name), endTurn);
                }
            } else if (!cutRecord(line)) {
                problem_ = "damaged at byte " + std::to_string(at);
                return Parse::Corrupt;
            }
        }
        // The 1 is the line break. A skipped cut line is counted too, so it is not looked at
        // again.
        validEnd_ += static_cast<off_t>(end + 1 - from);
        keepLast(end + 1);
        from = end + 1;
    }
    return Parse::Read;
}

// Returns true once the damaged file has been renamed and memory starts anew. If it cannot be
// read, no name is free or the rename fails, the file stays where it is and the result is false.
bool NotesLog::moveAside(std::map<std::string, Entry>* readable) {
    const std::string problem = problem_;
    problem_.clear();
    Identity ignored;
    std::string unread;
    // Read from byte 0, because parse may have seen only the appended end.
    const std::optional<std::string> text = readRegular(path_, 0, ignored, unread);
    std::map<std::string, Entry> kept;
    if (text) {
        std::size_t from = 0;
        while (from < text->size()) {
            std::size_t end = text->find('\n', from);
            if (end == std::string::npos)
                end = text->size();
            std::string name;
            std::optional<Entry> e;
            std::uint64_t endTurn = 0;
            // The first line is the header and is passed over. Every other line stands or falls by
            // its own checksum, so records after the damage are saved as well.
            if (from > 0 &&
                ReadRecord(std::string_view(*text).substr(from, end - from), name, e, endTurn)) {
                const auto it = kept.find(name);
                if (e)
                    kept[name] = std::move(*e);
                else if (it != kept.end() && EndHides(endTurn, it->second.turn))
                    kept.erase(it);
            }
            from = end + 1;
        }
    }
    std::string aside;
    // Tries ".damaged", then ".damaged-2" up to ".damaged-99". lstat makes a dangling link count
    // as taken, so nothing of that name is replaced.
    for (int n = 1; n < 100 && aside.empty(); ++n) {
        const std::string name = path_ + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 && errno == ENOENT)
            aside = name;
    }
    if (!text || aside.empty() || ::rename(path_.c_str(), aside.c_str()) != 0)
        return failed(problem);
    logText("Notes store damaged (" + problem + "): moved aside to " + aside +
            ", a new one begun with the " + std::to_string(kept.size()) +
            " entries that still read");
    clear();
    there_ = false;
    if (kind_ == Kind::Own) {
        Adopt(kept);
        keepUnwritten();
    } else if (readable) {
        *readable = std::move(kept);
    }
    return true;
}

// Takes in entries from elsewhere. A name already in memory keeps its own entry; the others are
// also held in unwritten_, since this log's file does not have them yet.
void NotesLog::Adopt(const std::map<std::string, Entry>& entries) {
    for (const auto& [name, e] : entries) {
        if (entries_.count(name) > 0)
            continue;
        put(name, e);
        unwritten_.emplace(name, e);
    }
}

// Returns a descriptor open for appending, which the caller unlocks and closes, or -1. `again` is
// true only when the path came to name another file by the time the lock was asked for, and a new
// try makes sense.
int NotesLog::openOwn(bool& again) {
    again = false;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        failed("not a regular file");
        return -1;
    }
    const int fd =
        ::open(path_.c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        // A missing folder, a read-only or full volume and a refused permission are not reported
        // as a fault of the store; the caller just gets -1.
        if (!(errno == ENOENT || errno == EROFS || errno == EACCES || errno == ENOSPC))
            failed(std::strerror(errno));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failed("not a regular file");
        return -1;
    }
    // Only this copy writes its log; the lock keeps two of its threads, or
    // a copy started from the same home at once, apart.
    ::flock(fd, LOCK_EX);
    // Whoever held the lock may have removed the file meanwhile, as forget does; records added to
    // this descriptor would then be found by no one.
    if (!named(fd)) {
        ::close(fd);
        again = true;
        return -1;
    }
    return fd;
}

// Whether the path still leads to the open file, by device and inode.
bool NotesLog::named(int fd) const {
    struct stat st {};
    struct stat there {};
    return ::fstat(fd, &st) == 0 && ::stat(path_.c_str(), &there) == 0 &&
           st.st_dev == there.st_dev && st.st_ino == there.st_ino;
}

// A hook called with the log's path just before records are appended; empty unless set, and not
// called before a rewrite by compact.
std::function<void(const std::string&)>& BeforeAppend() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Returns true once the changes are in the log. Each of up to four tries opens, locks, refreshes
// and writes from the beginning; a file that cannot be read ends it at once, since adding to it
// would build on unknown content.
bool NotesLog::Append(const Changes& changes, const std::map<std::string, std::uint64_t>& endTurns,
                      const HidesElsewhere& hidesElsewhere) {
    compacted_ = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        bool again = false;
        const int fd = openOwn(again);
        if (fd < 0) {
            if (again)
                continue;
            return false;
        }
        // Refreshed under the lock, so write knows where the last whole record ends. This may
        // itself move the file aside, which is why named is asked again before writing.
        const bool read = Refresh();
        const bool ok = read && named(fd) && write(fd, changes, endTurns, hidesElsewhere);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        if (ok)
            return true;
        if (!read)
            return false;
        // Moved aside, removed or written anew meanwhile, or the write did
        // not land whole: read it again, and write anew.
        lost();
    }
    return false;
}

// Needs the lock held and a Refresh that has just succeeded. Changes go into memory first; a false
// result makes Append drop that state and read again.
bool NotesLog::write(int fd, const Changes& changes,
                     const std::map<std::string, std::uint64_t>& endTurns,
                     const HidesElsewhere& hidesElsewhere) {
    if (changes.empty() && unwritten_.empty()) {
        // Made for nothing: a copy keeps no empty log.
        struct stat st {};
        if (validEnd_ == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
            return forget();
        return true;
    }
    for (const auto& [name, e] : changes) {
        // A change is newer than a held entry of the same name, which would otherwise be written
        // as well.
        unwritten_.erase(name);
        if (e) {
            put(name, *e);
        } else {
            const auto turn = endTurns.find(name);
            const std::uint64_t at = turn == endTurns.end() ? 0 : turn->second;
            dropEnded(name, at);
            ended_[name] = std::max(EndedAt(name), at);
        }
    }
    for (const auto& [name, e] : unwritten_)
        if (entries_.count(name) == 0)
            put(name, e);
    // A copy that keeps no entry in a folder keeps no log there.
    if (entries_.empty())
        return forget();
    // With 100 live entries the log is rewritten once it would pass 456 records. The fixed 256
    // spares small logs a rewrite at every few changes.
    if (records_ + changes.size() + unwritten_.size() > 2 * entries_.size() + 256)
        return compact(hidesElsewhere);
    if (BeforeAppend())
        BeforeAppend()(path_);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    // Built as one text so that a cut leftover is closed in the same write: "3fa2" on disk becomes
    // a line of its own, which parse skips through cutRecord.
    std::string text;
    if (validEnd_ == 0) {
        // A header cut by a writer that ended is all there is.
        if (st.st_size > 0 && ::ftruncate(fd, 0) != 0)
            return false;
        text = std::string(kLogHeader) + '\n';
    } else if (st.st_size != validEnd_) {
        // What follows the last whole record is one cut: this begins on a
        // line of its own.
        text = "\n";
    }
    for (const auto& [name, e] : unwritten_)
        if (changes.count(name) == 0)
            text += RecordOf(name, &e, 0) + '\n';
    for (const auto& [name, e] : changes)
        text += RecordOf(name, e ? &*e : nullptr, e ? 0 : EndedAt(name)) + '\n';
    if (!rt::WriteAll(fd, text.data(), text.size()))
        return false;
    // Cleared only after the whole text was written. validEnd_ and identity_ stay as they were, so
    // the next Refresh reads these records back as an append.
    unwritten_.clear();
    return named(fd);
}

// Called with the lock held: a thread waiting in openOwn then finds through named that its file
// has lost the path, and opens a new one.
bool NotesLog::forget() {
    ::unlink(path_.c_str());
    clear();
    unwritten_.clear();
    there_ = false;
    return true;
}

std::map<std::string, std::uint64_t>
NotesLog::endsKept(const HidesElsewhere& hidesElsewhere) const {
    // Without a function to ask, no end is kept.
    std::map<std::string, std::uint64_t> kept;
    // An end without a turn hid what this log held as it was read, and
    // nothing of another's.
    if (hidesElsewhere)
        for (const auto& [name, turn] : ended_)
            if (turn > 0 && hidesElsewhere(name, turn))
                kept.emplace(name, turn);
    return kept;
}

// Rewrites the log from memory with one record a name for the ends kept and the living entries;
// entries without notes, or that alive_ refuses, leave memory too.
bool NotesLog::compact(const HidesElsewhere& hidesElsewhere) {
    std::string text = std::string(kLogHeader) + '\n';
    std::size_t kept = 0;
    // An end of another copy's note outlives the records it was written
    // among, or that note would speak of the name again.
    ended_ = endsKept(hidesElsewhere);
    // Ends come before entries, because a name may have both: read back in the other order, the
    // end could take away the entry.
    for (const auto& [name, turn] : ended_) {
        text += RecordOf(name, nullptr, turn) + '\n';
        ++kept;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.notes.empty() || !alive_(it->first, it->second)) {
            unindex(it->first, it->second);
            it = entries_.erase(it);
            continue;
        }
        text += RecordOf(it->first, &it->second, 0) + '\n';
        ++kept;
        ++it;
    }
    unwritten_.clear();
    if (kept == 0)
        return forget();
    // The log keeps the mode it was made with (owner-only); a file system
    // that keeps no modes (FAT) refuses a change of them.
    if (!rt::WriteWholeFile(rt::FolderItem(path_), text, false)) {
        // unwritten_ is already empty here; lost fills it again from entries_, so the entries are
        // not gone with the failed write.
        lost();
        return false;
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        lost();
        return false;
    }
    // Set as if the new file had just been read, so the next Refresh finds nothing changed and
    // later appends continue from its end.
    identity_ = identityOf(st);
    read_ = true;
    there_ = true;
    validEnd_ = static_cast<off_t>(text.size());
    lastBytes_ = text.substr(text.size() - std::min(text.size(), kLastBytes));
    records_ = kept;
    compacted_ = true;
    return true;
}

} // namespace FileNotes::detail
