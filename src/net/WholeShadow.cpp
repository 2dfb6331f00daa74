/*
 * Gathers the five segments of a download in one unnamed temporary file and finally links that
 * file to a real name. OpenIn obtains the descriptor everything else depends on, Write advances a
 * per-segment counter after each complete write, and Whole compares those counters with the
 * expected lengths. LinkAs does not look at the lengths, so Whole has to be asked before it.
 */
#include "net/WholeShadow.h"

#include "runtime/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool>& unavailable() {
    static std::atomic<bool> off{false};
    return off;
}

// Copies every extended attribute of `from` onto the descriptor; false when
// one could not be read or kept, or `from` has none to copy.
bool copyAttributes(const std::string& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return false;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0)
        return false;
    // The list can shrink between the two calls; leftover zero bytes would be read as empty names.
    names.resize(static_cast<std::size_t>(size));
    // Names lie end to end, each closed by a zero byte: for "user.a" and "user.b" the offset goes
    // 0, 7, 14 and stops.
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (length < 0)
            return false;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t got = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 ||
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

void WholeShadow::SetUnavailableForTests(bool off) {
    unavailable() = off;
}

WholeShadow::~WholeShadow() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool WholeShadow::OpenIn(const rt::FolderItem& folder) {
    // Spoiling is final: nothing resets the flag, so later calls fail even for the first folder.
    if (spoiled_)
        return false;
    if (fd_ >= 0) {
        if (!(folder == folder_))
            spoiled_ = true;
        return !spoiled_;
    }
    if (unavailable() || !folder.IsValid() || !folder.Directory()) {
        spoiled_ = true;
        return false;
    }
    // Many file systems (FAT, most network shares) make no unnamed files:
    // the join copies there.
    fd_ = ::open(folder.Path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        spoiled_ = true;
        return false;
    }
    folder_ = folder;
    return true;
}

void WholeShadow::Write(int id, double first, std::int64_t at, std::string_view bytes) {
    if (id < 0 || id > 4 || fd_ < 0 || spoiled_ || bytes.empty())
        return;
    const auto i = static_cast<std::size_t>(id);
    // Accepts only the next byte in order: with 100 bytes held, a block at 150 is dropped, while
    // 50 bytes at 100 raise the count to 150.
    if (broken_[i] || through_[i].load() != at)
        return;
    off_t place = static_cast<off_t>(first) + static_cast<off_t>(at);
    if (!rt::WriteAll(fd_, bytes.data(), bytes.size(), &place)) {
        broken_[i] = true;
        return;
    }
    through_[i] += static_cast<std::int64_t>(bytes.size());
}

std::int64_t WholeShadow::Through(int id) const {
    if (id < 0 || id > 4)
        return 0;
    const auto i = static_cast<std::size_t>(id);
    // A broken segment counts as empty, so Whole fails for any expected length above 0.
    return broken_[i] ? 0 : through_[i].load();
}

bool WholeShadow::Whole(const std::array<std::int64_t, 5>& lengths) const {
    if (fd_ < 0 || spoiled_)
        return false;
    // A segment of length 0 passes without a write, since counters start at 0; a negative length
    // always refuses.
    for (int i = 0; i <= 4; ++i)
        if (lengths[static_cast<std::size_t>(i)] < 0 ||
            Through(i) != lengths[static_cast<std::size_t>(i)])
            return false;
    return true;
}

bool WholeShadow::LinkAs(const rt::FolderItem& item, const rt::FolderItem& notesFrom) {
    if (fd_ < 0 || spoiled_ || !item.IsValid() || item.Exists())
        return false;
    // The file's notes live in its attributes: an item whose notes the
    // program keeps in its own store is joined by a copy.
    if (!copyAttributes(notesFrom.Path().string(), fd_))
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // The /proc entry is a symbolic link, so the flag is needed to link the open file itself. An
    // existing name makes linkat fail rather than be replaced.
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, item.Path().c_str(), AT_SYMLINK_FOLLOW) == 0;
}
