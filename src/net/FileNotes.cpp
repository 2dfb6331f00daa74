#include "net/FileNotes.h"

#include "net/NameSafety.h"
#include "runtime/SaveFile.h"
#include "settings/PrefFile.h"
#include "settings/SettingsFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileNotes {

namespace {

constexpr const char* kStoreName = "FileNotes";

std::atomic<bool> attributesKept{true};

// What the store knows of one item.
struct Entry {
    std::string path;
    std::int64_t length = 0;
    std::int64_t modified = 0;
    // Its writer had not let go of it when this was noted.
    bool writing = false;
    std::map<std::string, std::string> notes;
};

struct Stat {
    bool exists = false;
    bool folder = false;
    std::int64_t length = 0;
    std::int64_t modified = 0;
};

Stat statOf(const std::string& path) {
    Stat s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.folder = S_ISDIR(st.st_mode);
    s.length = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
    s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

enum class Match { None, Exact, Grown };

// Whether `e` still speaks of the item as it is now.
Match matchOf(const Entry& e, const Stat& now) {
    if (!now.exists)
        return Match::None;
    // A folder's time moves with every file made in it: a folder is matched
    // by its place alone.
    if (now.folder || (now.length == e.length && now.modified == e.modified))
        return Match::Exact;
    // A writer that never let go (the program ended) may have added bytes.
    if (e.writing && now.length >= e.length && now.modified >= e.modified)
        return Match::Grown;
    return Match::None;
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

class Store {
public:
    std::mutex lock;

    void SetFile(const rt::FolderItem& file) {
        forTests_ = file;
        loadedFrom_.clear();
        entries_.clear();
    }

    // The entry of `key` as it speaks of the item now; nullptr for none.
    const Entry* Find(const std::string& key, Match& match) {
        load();
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            match = Match::None;
            return nullptr;
        }
        match = matchOf(it->second, statOf(it->second.path));
        return match == Match::None ? nullptr : &it->second;
    }

    // Whether the store holds anything for `key`, matching or not.
    bool Has(const std::string& key) {
        load();
        return entries_.count(key) > 0;
    }

    // Runs `change` on the store's entries under the store's lock, with what
    // other copies of the program wrote before, and writes the store when it
    // answers true. False when the store could not be written.
    template <typename Change> bool Update(Change change) {
        const rt::FolderItem file = storeFile();
        if (!file.IsValid())
            return false;
        const std::string lockPath = file.Path().string() + ".lock";
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::flock(fd, LOCK_EX);
        load();
        bool ok = true;
        if (change(entries_))
            ok = save(file);
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return ok;
    }

private:
    rt::FolderItem storeFile() const {
        if (forTests_.IsValid())
            return forTests_;
        const SettingsFolder::Resolution r = SettingsFolder::Resolve();
        if (r.Locked || !r.Folder.IsValid())
            return {};
        return r.Folder.Child(kStoreName);
    }

    // Reads the store again when another copy of the program (or this one)
    // wrote it since.
    void load() {
        const rt::FolderItem file = storeFile();
        const std::string path = file.IsValid() ? file.Path().string() : std::string();
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) {
            entries_.clear();
            loadedFrom_ = path;
            loadedIdentity_ = {};
            return;
        }
        const Identity identity{st.st_ino, st.st_size,
                                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        if (path == loadedFrom_ && identity == loadedIdentity_)
            return;
        loadedFrom_ = path;
        loadedIdentity_ = identity;
        entries_.clear();
        std::string text;
        if (auto in = file.OpenAsBinaryFile(false))
            text = in->Read(static_cast<std::size_t>(st.st_size));
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            const std::vector<std::string_view> f =
                fields(std::string_view(text).substr(from, end - from));
            from = end + 1;
            if (f.size() < 5 || (f.size() - 5) % 2 != 0)
                continue;
            Entry e;
            e.path = PrefFile::Unescape(f[1]);
            e.length = std::strtoll(std::string(f[2]).c_str(), nullptr, 10);
            e.modified = std::strtoll(std::string(f[3]).c_str(), nullptr, 10);
            e.writing = f[4] == "1";
            for (std::size_t i = 5; i + 1 < f.size(); i += 2)
                e.notes[PrefFile::Unescape(f[i])] = PrefFile::Unescape(f[i + 1]);
            entries_[PrefFile::Unescape(f[0])] = std::move(e);
        }
    }

    bool save(const rt::FolderItem& file) {
        std::string text;
        for (auto it = entries_.begin(); it != entries_.end();) {
            // Items gone since are forgotten.
            if (it->second.notes.empty() || !statOf(it->second.path).exists) {
                it = entries_.erase(it);
                continue;
            }
            const Entry& e = it->second;
            text += PrefFile::Escape(it->first) + '\t' + PrefFile::Escape(e.path) + '\t' +
                    std::to_string(e.length) + '\t' + std::to_string(e.modified) + '\t' +
                    (e.writing ? "1" : "0");
            for (const auto& [name, value] : e.notes)
                text += '\t' + PrefFile::Escape(name) + '\t' + PrefFile::Escape(value);
            text += '\n';
            ++it;
        }
        const bool ok = rt::WriteWholeFile(file, text, true);
        loadedFrom_.clear();
        return ok;
    }

    struct Identity {
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;
        bool operator==(const Identity&) const = default;
    };

    rt::FolderItem forTests_;
    std::string loadedFrom_;
    Identity loadedIdentity_;
    std::map<std::string, Entry> entries_;
};

Store& store() {
    static Store s;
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
    const std::string key = NameSafety::FileKey(item);
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    Match match = Match::None;
    const Entry* found = s.Find(key, match);
    if (!found || (writing && found->writing))
        return;
    s.Update([&](std::map<std::string, Entry>& entries) {
        const auto it = entries.find(key);
        if (it == entries.end())
            return false;
        Entry& e = it->second;
        const Stat now = statOf(e.path);
        if (matchOf(e, now) == Match::None)
            return false;
        e.length = now.length;
        e.modified = now.modified;
        e.writing = writing;
        return true;
    });
}

} // namespace

std::string Get(const rt::FolderItem& item, const std::string& name) {
    if (!item.IsValid() || !item.Exists())
        return {};
    if (const std::optional<std::string> own = attribute(item, name); own && !own->empty())
        return *own;
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    Match match = Match::None;
    const Entry* e = s.Find(NameSafety::FileKey(item), match);
    if (!e)
        return {};
    const auto it = e->notes.find(name);
    return it == e->notes.end() ? std::string() : it->second;
}

bool Set(const rt::FolderItem& item, const std::string& name, const std::string& value) {
    if (!item.IsValid() || !item.Exists())
        return false;
    const std::string key = NameSafety::FileKey(item);
    const bool onItem = setAttribute(item, name, value);
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (onItem) {
        // A note the store kept before (the attribute was refused then) is
        // the item's own now.
        Match match = Match::None;
        const Entry* e = s.Find(key, match);
        if (!e || e->notes.count(name) == 0)
            return true;
        s.Update([&](std::map<std::string, Entry>& entries) {
            const auto it = entries.find(key);
            return it != entries.end() && it->second.notes.erase(name) > 0;
        });
        return true;
    }
    if (value.empty() && !s.Has(key))
        return true;
    const std::string path = item.Path().lexically_normal().string();
    return s.Update([&](std::map<std::string, Entry>& entries) {
        Entry& e = entries[key];
        const Stat now = statOf(path);
        if (e.path != path || matchOf(e, now) == Match::None)
            e = Entry{};
        e.path = path;
        e.length = now.length;
        e.modified = now.modified;
        e.writing = true;
        if (value.empty())
            e.notes.erase(name);
        else
            e.notes[name] = value;
        return true;
    });
}

bool Proven(const rt::FolderItem& item) {
    if (!item.IsValid())
        return true;
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    Match match = Match::None;
    s.Find(NameSafety::FileKey(item), match);
    return match != Match::Grown;
}

void Writing(const rt::FolderItem& item) {
    markWriting(item, true);
}

void LetGo(const rt::FolderItem& item) {
    markWriting(item, false);
}

void Moved(const rt::FolderItem& from, const rt::FolderItem& to) {
    if (!from.IsValid() || !to.IsValid())
        return;
    const std::string fromKey = NameSafety::FileKey(from);
    const std::string toKey = NameSafety::FileKey(to);
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (!s.Has(fromKey) && !s.Has(toKey))
        return;
    s.Update([&](std::map<std::string, Entry>& entries) {
        const auto it = entries.find(fromKey);
        if (it == entries.end())
            return entries.erase(toKey) > 0;
        Entry e = std::move(it->second);
        entries.erase(it);
        e.path = to.Path().lexically_normal().string();
        entries[toKey] = std::move(e);
        return true;
    });
}

void Dropped(const rt::FolderItem& item) {
    if (!item.IsValid())
        return;
    const std::string key = NameSafety::FileKey(item);
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (s.Has(key))
        s.Update([&](std::map<std::string, Entry>& entries) { return entries.erase(key) > 0; });
}

void SetStoreForTests(const rt::FolderItem& file) {
    Store& s = store();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.SetFile(file);
}

void SetAttributesKeptForTests(bool kept) {
    attributesKept = kept;
}

} // namespace FileNotes
