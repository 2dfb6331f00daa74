#include "net/FileClaims.h"

#include "net/FileNotes.h"
#include "net/NameSafety.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// One hold on a file: its lock, shared by the claims of one holder.
struct Hold {
    std::string holder;
    std::string path;
    int fd = -1;
    bool made = false;
    bool keep = false;
    int claims = 0;
};

std::map<std::string, Hold>& holds() {
    static std::map<std::string, Hold> byKey;
    return byKey;
}

bool sameFile(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Lock { Taken, Busy, None };

// Opens the file (making it when it is not there) and locks it. The lock is
// only worth something on the file the name gives once it is held: a file
// removed or replaced between the open and the lock is opened again.
Lock lockFile(const std::string& path, int& fd, bool& made) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        made = false;
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            made = true;
        } else if (errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0)
            return Lock::None;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
            return errno == EWOULDBLOCK ? Lock::Busy : Lock::None;
        }
        if (sameFile(fd, path))
            return Lock::Taken;
        ::close(fd);
        fd = -1;
    }
    return Lock::None;
}

// Who the system says took the locks of the file `st` (/proc/locks): none
// (let go since it was found locked), this process, or another.
enum class Holders { None, ThisProgram, Another };

Holders lockHolders(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    char place[64];
    std::snprintf(place, sizeof place, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const std::string own = std::to_string(::getpid());
    Holders holders = Holders::None;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind == "->")
            fields >> kind;
        fields >> mode >> access >> pid >> where;
        if (where != place)
            continue;
        if (kind != "FLOCK" || pid != own)
            return Holders::Another;
        holders = Holders::ThisProgram;
    }
    return holders;
}

// Whether a descriptor of this process holds a lock of the file `st`
// (/proc/self/fdinfo): one that is no claim's, since a claimed file is not
// asked.
bool lockedHere(const struct stat& st) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        struct stat there {};
        if (::stat(entry.path().c_str(), &there) != 0 || there.st_dev != st.st_dev ||
            there.st_ino != st.st_ino)
            continue;
        std::ifstream info("/proc/self/fdinfo/" + name);
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("lock:"))
                return true;
    }
    return false;
}

// Whether another process holds the lock of the file at `path` now. A file
// this program holds is not asked: its own lock would answer. A process
// this program starts is a copy of it until it runs its program: between
// its fork and its exec it holds every descriptor of the program, the locks
// of the claims let go a moment before among them, and a file a download of
// this program finished would read as locked by someone else. A lock this
// process took that no descriptor of its own holds any more is such a
// copy's, this program's own, and its claims know who writes the file (a
// writer it handed a claim's descriptor to is held by that claim); a lock
// through a descriptor of its own that is no claim is another writer's, as
// before.
bool lockedElsewhere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const auto busy = [fd] {
        return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    };
    bool elsewhere = busy();
    struct stat st {};
    // A lock let go between the try and the look is tried again: a child's
    // copy goes at its exec, within moments.
    for (int look = 0; elsewhere && look < 3 && ::fstat(fd, &st) == 0; ++look) {
        const Holders holders = lockHolders(st);
        if (holders == Holders::Another || (holders == Holders::ThisProgram && lockedHere(st)))
            break;
        elsewhere = holders == Holders::None && busy();
    }
    ::close(fd);
    return elsewhere;
}

} // namespace

FileClaims::Claim& FileClaims::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        Release();
        key_ = std::exchange(other.key_, {});
        elsewhere_ = std::exchange(other.elsewhere_, false);
    }
    return *this;
}

void FileClaims::Claim::Release() {
    if (!key_.empty()) {
        const auto it = holds().find(key_);
        // Another claim of this program still holds the file (a window
        // keeps an item's part across its tries): its writer has stopped
        // all the same, and the part is noted as it stands.
        if (it != holds().end() && it->second.claims > 1 && it->second.fd >= 0) {
            --it->second.claims;
            FileNotes::Paused(rt::FolderItem(it->second.path));
        } else if (it != holds().end() && --it->second.claims <= 0) {
            Hold& hold = it->second;
            if (hold.fd >= 0) {
                // Removed under the lock, and only the file this claim made:
                // another waiting for the lock then finds the name gone and
                // opens it anew.
                struct stat st {};
                const bool empty = ::fstat(hold.fd, &st) == 0 && st.st_size == 0;
                if (hold.made && !hold.keep && empty && sameFile(hold.fd, hold.path))
                    ::unlink(hold.path.c_str());
                else
                    FileNotes::LetGo(rt::FolderItem(hold.path));
                ::close(hold.fd);
            }
            holds().erase(it);
        }
    }
    key_.clear();
    elsewhere_ = false;
}

void FileClaims::Claim::Keep() {
    if (const auto it = holds().find(key_); !key_.empty() && it != holds().end())
        it->second.keep = true;
}

int FileClaims::Claim::Descriptor() const {
    const auto it = holds().find(key_);
    return key_.empty() || it == holds().end() ? -1 : it->second.fd;
}

bool FileClaims::Claim::Holds(const rt::FolderItem& file) const {
    return Held() && NameSafety::FileKey(file) == key_;
}

FileClaims::Claim FileClaims::Take(const rt::FolderItem& file, const std::string& holder) {
    Claim c;
    // A claim on a file held already: the holder's own is shared, anyone
    // else's refused.
    const auto share = [&](const std::string& key, Hold& hold) {
        if (holder.empty() || hold.holder != holder)
            return;
        // The holder's file was removed since (a checksum that did not
        // match, the user): the name's new file is locked in its place.
        if (hold.fd >= 0 && !sameFile(hold.fd, hold.path)) {
            int fd = -1;
            bool made = false;
            switch (lockFile(hold.path, fd, made)) {
            case Lock::Busy:
                c.elsewhere_ = true;
                return;
            case Lock::Taken:
                ::close(hold.fd);
                hold.fd = fd;
                hold.made = made;
                break;
            case Lock::None:
                break;
            }
        }
        ++hold.claims;
        c.key_ = key;
    };
    const std::string key = NameSafety::FileKey(file);
    if (key.empty())
        return c;
    if (const auto it = holds().find(key); it != holds().end()) {
        share(key, it->second);
        return c;
    }
    const std::string path = file.Path().lexically_normal().string();
    int fd = -1;
    bool made = false;
    Hold hold;
    switch (lockFile(path, fd, made)) {
    case Lock::Busy:
        c.elsewhere_ = true;
        return c;
    case Lock::Taken:
        hold.fd = fd;
        hold.made = made;
        break;
    case Lock::None:
        break;
    }
    // With the file there, a folder whose case rule was not known yet (it
    // held no name) tells it now: another spelling of a file held already
    // is that file.
    const std::string known = NameSafety::FileKey(file);
    if (known != key) {
        if (const auto it = holds().find(known); it != holds().end()) {
            if (fd >= 0) {
                if (made)
                    ::unlink(path.c_str());
                ::close(fd);
            }
            share(known, it->second);
            return c;
        }
    }
    hold.holder = holder;
    hold.path = path;
    hold.claims = 1;
    holds().emplace(known, std::move(hold));
    c.key_ = known;
    return c;
}

bool FileClaims::Taken(const rt::FolderItem& file) {
    return file.Exists() || Claimed(file);
}

bool FileClaims::Claimed(const rt::FolderItem& file) {
    const std::string key = NameSafety::FileKey(file);
    return !key.empty() && holds().count(key) > 0;
}

bool FileClaims::ClaimedByOther(const rt::FolderItem& file, const std::string& holder) {
    const std::string key = NameSafety::FileKey(file);
    if (key.empty())
        return false;
    if (const auto it = holds().find(key); it != holds().end())
        return holder.empty() || it->second.holder != holder;
    return file.Exists() && !file.Directory() &&
           lockedElsewhere(file.Path().lexically_normal().string());
}

FileClaims::Free FileClaims::FirstFree(const rt::FolderItem& root, const rt::FolderItem& folder,
                                       std::string_view name, bool withName, int from) {
    Free free;
    for (int n = withName ? 0 : std::max(1, from); n <= NameSafety::NumberedNameLimit();
         n = n == 0 ? std::max(1, from) : n + 1) {
        // The stem gives way to the number, so a name at the length limit
        // still finds a free numbered one.
        const rt::FolderItem candidate = NameSafety::FileInFolder(
            root, folder, n == 0 ? std::string(name) : NameSafety::NumberedName(name, n));
        if (!candidate.IsValid()) {
            free.unusable = true;
            return free;
        }
        if (!Taken(candidate)) {
            free.item = candidate;
            return free;
        }
    }
    return free;
}
