#include "net/FileClaims.h"

#include "net/NameSafety.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<std::string>& claimed() {
    static std::set<std::string> paths;
    return paths;
}

std::string keyOf(const rt::FolderItem& file) {
    return file.IsValid() ? file.Path().lexically_normal().string() : std::string();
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

} // namespace

FileClaims::Claim& FileClaims::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::exchange(other.path_, {});
        fd_ = std::exchange(other.fd_, -1);
        made_ = std::exchange(other.made_, false);
        keep_ = std::exchange(other.keep_, false);
        elsewhere_ = std::exchange(other.elsewhere_, false);
    }
    return *this;
}

void FileClaims::Claim::Release() {
    if (fd_ >= 0) {
        // Removed under the lock, and only the file this claim made: another
        // waiting for the lock then finds the name gone and opens it anew.
        struct stat st {};
        if (made_ && !keep_ && ::fstat(fd_, &st) == 0 && st.st_size == 0 && sameFile(fd_, path_))
            ::unlink(path_.c_str());
        ::close(fd_);
    }
    if (!path_.empty())
        claimed().erase(path_);
    path_.clear();
    fd_ = -1;
    made_ = keep_ = elsewhere_ = false;
}

bool FileClaims::Claim::Holds(const rt::FolderItem& file) const {
    return Held() && keyOf(file) == path_;
}

FileClaims::Claim FileClaims::Take(const rt::FolderItem& file) {
    Claim c;
    const std::string key = keyOf(file);
    if (key.empty() || claimed().count(key) > 0)
        return c;
    int fd = -1;
    bool made = false;
    switch (lockFile(key, fd, made)) {
    case Lock::Busy:
        c.elsewhere_ = true;
        return c;
    case Lock::Taken:
        c.fd_ = fd;
        c.made_ = made;
        break;
    case Lock::None:
        break;
    }
    claimed().insert(key);
    c.path_ = key;
    return c;
}

bool FileClaims::Taken(const rt::FolderItem& file) {
    return file.Exists() || Claimed(file);
}

bool FileClaims::Claimed(const rt::FolderItem& file) {
    const std::string key = keyOf(file);
    return !key.empty() && claimed().count(key) > 0;
}

FileClaims::Free FileClaims::FirstFree(const rt::FolderItem& root, const rt::FolderItem& folder,
                                       std::string_view name, bool withName) {
    Free free;
    for (int n = withName ? 0 : 1; n <= NameSafety::NumberedNameLimit(); ++n) {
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
