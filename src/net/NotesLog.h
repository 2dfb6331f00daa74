#pragma once
#include "net/FileSight.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

// One file of a folder's notes store (FileNotes): a log of checksummed
// records, a record per change of an entry, the last record of a name its
// entry. A copy of the program appends only to a log of its own, so that
// two machines saving into one share, whom no lock reaches and whose share
// may give them no shared append (sshfs), never write over each other's
// records; it reads every copy's. The single store of the versions before
// ("brackenmoore notes 1") is read as one more log, never written.
namespace FileNotes::detail {

// What the store knows of one item.
struct Entry {
    std::int64_t length = 0;
    std::int64_t modified = 0;
    // The file itself as its file system numbers it (0: not known).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Its writer had not let go of it when this was noted.
    bool writing = false;
    // What the file showed of itself when it was noted: the step of the
    // times its view keeps, its birth time (0 where its volume keeps none)
    // and the digests of its bytes. The versions before kept none: their
    // entries prove nothing of a file.
    bool shown = false;
    std::int64_t step = 0;
    std::int64_t born = 0;
    FileSight::Bytes bytes;
    // The record's place among every copy's records of the name: one past
    // the highest the folder's logs held when it was written.
    std::uint64_t turn = 0;
    std::map<std::string, std::string> notes;
};

// Whether an end of a name at `endTurn` hides an entry of the name at
// `turn`: an end speaks of the entries of no higher turn, so that a later
// note of the name (another file there since, as another copy noted it)
// outlives it; an end that holds no turn hides whatever the name held.
constexpr bool EndHides(std::uint64_t endTurn, std::uint64_t turn) {
    return endTurn == 0 || turn <= endTurn;
}

// A change of the entries: by name, the entry as it is now, or its end.
using Changes = std::map<std::string, std::optional<Entry>>;

class NotesLog {
public:
    enum class Kind {
        // This copy's own: appended to, written anew once most of its
        // records are ended.
        Own,
        // Another copy's: read only.
        Other,
        // The folder's single store of the versions before: read only.
        Single,
    };
    // `alive(name, entry)`: whether an entry still speaks of a file there
    // (or nothing tells): a log lost or written anew holds on to those.
    NotesLog(std::string path, Kind kind,
             std::function<bool(const std::string&, const Entry&)> alive);

    const std::string& Path() const { return path_; }

    // Reads what was appended since, or all again where the file is
    // another. False while it cannot be read (the volume does not answer, it
    // is no regular file, another version of the program wrote it): looked
    // at again at the next call. A log with damage in it is moved aside
    // (`movedAside` gets the entries that still read) and read as empty.
    bool Refresh(std::map<std::string, Entry>* movedAside = nullptr);
    // Whether the file was there at the last Refresh.
    bool There() const { return there_; }

    const std::map<std::string, Entry>& Entries() const { return entries_; }
    // Each entry of `length` bytes whose time lies within `around` of
    // `modified`, with its name.
    template <typename Visit>
    void ForEachLike(std::int64_t length, std::int64_t modified, std::int64_t around,
                     Visit visit) const {
        const auto from = byShape_.lower_bound(std::make_pair(length, modified - around));
        const auto to = byShape_.upper_bound(std::make_pair(length, modified + around));
        for (auto it = from; it != to; ++it)
            visit(it->second, entries_.at(it->second));
    }
    // The turn of the last end of `name` this log holds, 0 for none.
    std::uint64_t EndedAt(const std::string& name) const;
    // The highest turn this log holds of `name`, ended or not.
    std::uint64_t TopTurn(const std::string& name) const;

    // Own: entries to write again (a log moved aside, another's adopted).
    void Adopt(const std::map<std::string, Entry>& entries);
    // Own: whether it holds entries its file lost, to be written again.
    bool HasUnwritten() const { return !unwritten_.empty(); }
    // Whether an end of a name at a turn still hides an entry of the name
    // that another log holds.
    using HidesElsewhere = std::function<bool(const std::string&, std::uint64_t)>;
    // Own: appends the records of `changes` (an end at the turn `endTurns`
    // gives it) whole, with the entries the file lost meanwhile. False when
    // nothing could be kept. Written anew, the log keeps the ends that
    // `hidesElsewhere` says still hide another log's entry.
    bool Append(const Changes& changes, const std::map<std::string, std::uint64_t>& endTurns,
                const HidesElsewhere& hidesElsewhere = {});
    // Own: whether it was written anew at the last Append.
    bool Compacted() const { return compacted_; }

    // The bytes it was seen with at the last Refresh.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;
        bool operator==(const Identity&) const = default;
    };
    const Identity& Seen() const { return identity_; }

private:
    enum class Parse { Read, Corrupt, Unknown };

    void clear();
    // Every change of the entries goes through these, so that the index by
    // length and time follows.
    void put(const std::string& name, Entry e);
    void drop(const std::string& name);
    // The entry of `name` an end at `endTurn` hides (0: whatever it is).
    void dropEnded(const std::string& name, std::uint64_t endTurn);
    void unindex(const std::string& name, const Entry& e);
    void clearEntries();
    void lost();
    void keepUnwritten();
    bool failed(const std::string& problem);
    Parse parse(std::string_view text);
    bool moveAside(std::map<std::string, Entry>* readable);
    int openOwn(bool& again);
    bool named(int fd) const;
    bool write(int fd, const Changes& changes, const std::map<std::string, std::uint64_t>& endTurns,
               const HidesElsewhere& hidesElsewhere);
    bool forget();
    // The ends a log written anew keeps.
    std::map<std::string, std::uint64_t> endsKept(const HidesElsewhere& hidesElsewhere) const;
    bool compact(const HidesElsewhere& hidesElsewhere);
    void report(const std::string& problem);

    std::string path_;
    Kind kind_;
    std::function<bool(const std::string&, const Entry&)> alive_;
    bool read_ = false;
    bool there_ = false;
    Identity identity_;
    off_t validEnd_ = 0;
    // The last bytes before validEnd_, to tell a file appended to from one
    // written anew under the same number.
    std::string lastBytes_;
    std::size_t records_ = 0;
    std::map<std::string, Entry> entries_;
    // The names of the entries by their length and time: a file renamed
    // since is looked for among the few of its own.
    std::multimap<std::pair<std::int64_t, std::int64_t>, std::string> byShape_;
    std::map<std::string, std::uint64_t> ended_;
    // Entries the file lost (deleted, written anew without them) while this
    // run held them: written again at the next append.
    std::map<std::string, Entry> unwritten_;
    std::string problem_;
    // The problem last reported, once until it changes or is over.
    std::string reported_;
    // Another version's: not read again until the file changes.
    bool foreign_ = false;
    bool compacted_ = false;
};

// The two headers: the logs of this version and the single store of the
// versions before.
inline constexpr std::string_view kLogHeader = "brackenmoore notes 2";
inline constexpr std::string_view kSingleHeader = "brackenmoore notes 1";

// Runs just before a log's records are appended: a test's look at what
// another copy does meanwhile. It must not call into the notes.
std::function<void(const std::string& log)>& BeforeAppend();

// A record as a log holds it (its line without the line break), and back.
std::string RecordOf(const std::string& name, const Entry* e, std::uint64_t endTurn);
// Reads one record: its name, and the entry (nullopt: an end, at `endTurn`).
bool ReadRecord(std::string_view line, std::string& name, std::optional<Entry>& entry,
                std::uint64_t& endTurn);

} // namespace FileNotes::detail
