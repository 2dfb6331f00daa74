/*
 * Looks at files through statx and digests the ends of their content, so that a caller can tell
 * whether a file is still the one it knew. The Sight that Of returns goes into BytesOf, where it
 * becomes part of the key for digests already read; VolumeOf gives a time step of the kind
 * SameTime compares with. The digest cache is shared by the whole process behind one mutex, which
 * is held for lookup and for storing but not while a file is read.
 */
#include "net/FileSight.h"

#include <QtCore/QByteArray>
#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace FileSight {

namespace {

constexpr std::int64_t kNano = 1;
constexpr std::int64_t kSmb = 100;
constexpr std::int64_t kExFat = 10000000;
constexpr std::int64_t kFat = kCoarsestStep;

std::int64_t nanos(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::atomic<std::uint64_t> reads{0};

// The digests last read, by file as it was then.
struct Seen {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    // Part of the key because the tail digest depends on it: an untouched file asked for at
    // another length has to be read again.
    std::int64_t length = 0;
    bool operator==(const Seen&) const = default;
};
struct Cache {
    std::mutex lock;
    std::map<std::string, std::pair<Seen, Bytes>> byPath;
};
Cache& cache() {
    static Cache c;
    return c;
}
// Enough for every file being written at once and their neighbours.
constexpr std::size_t kCached = 256;

// Keeps the first 16 of SHA-256's 32 bytes, written as 32 hex characters.
std::string digest(const std::string& bytes) {
    return QCryptographicHash::hash(
               QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .left(16)
        .toHex()
        .toStdString();
}

bool readAt(int fd, std::int64_t from, std::int64_t count, std::string& out) {
    out.assign(static_cast<std::size_t>(count), '\0');
    std::int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out.data() + got, static_cast<std::size_t>(count - got),
                                  static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, cut after its size was checked; failing here keeps the
        // '\0' filler out of the digest.
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

} // namespace

Sight Of(const std::string& path) {
    Sight s;
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        // Only these two errors prove absence; another, such as EACCES, leaves the item's
        // existence open.
        s.unknown = errno != ENOENT && errno != ENOTDIR;
        return s;
    }
    s.exists = true;
    s.folder = S_ISDIR(st.stx_mode);
    s.length = S_ISREG(st.stx_mode) ? static_cast<std::int64_t>(st.stx_size) : 0;
    s.modified = nanos(st.stx_mtime);
    s.changed = nanos(st.stx_ctime);
    s.born = (st.stx_mask & STATX_BTIME) ? nanos(st.stx_btime) : 0;
    s.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    s.inode = st.stx_ino;
    return s;
}

Volume VolumeOf(const std::string& folder) {
    struct statfs st {};
    if (::statfs(folder.c_str(), &st) != 0)
        return {kFat, false};
    switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
    case 0x2FC12FC1UL: // ZFS
    case 0x3153464AUL: // JFS
    case 0x52654973UL: // ReiserFS
        return {kNano, true};
    case 0x6969UL: // NFS: its server's times
        return {kFat, true};
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x5346544EUL: // NTFS
    case 0x7366746EUL: // ntfs3
        return {kSmb, true};
    case 0x2011BAB0UL: // exFAT
        return {kExFat, false};
    default:
        // FAT, and every kind that does not say.
        return {kFat, false};
    }
}

// The bound is strict: at a step of 2000000000, times 1.9 s apart are the same and times 2 s apart
// are not. A step of 0 is raised to 1, since otherwise even equal times would differ.
bool SameTime(std::int64_t a, std::int64_t b, std::int64_t step) {
    return (a > b ? a - b : b - a) < std::max<std::int64_t>(step, 1);
}

bool BytesOf(const std::string& path, const Sight& seen, std::int64_t length, Bytes& out) {
    if (!seen.exists || seen.folder || seen.length < length || length < 0)
        return false;
    const Seen asSeen{seen.device, seen.inode, seen.length, seen.modified, seen.changed, length};
    const auto cached = [&](const Seen& key) {
        Cache& c = cache();
        const std::lock_guard<std::mutex> guard(c.lock);
        const auto it = c.byPath.find(path);
        if (it == c.byPath.end() || !(it->second.first == key))
            return false;
        out = it->second.second;
        return true;
    };
    if (cached(asSeen))
        return true;
    // O_NONBLOCK keeps the open from hanging on a FIFO found at the path; the fstat below then
    // turns away whatever is no regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < length) {
        ::close(fd);
        return false;
    }
    ++reads;
    std::string bytes;
    Bytes b;
    bool ok = readAt(fd, 0, std::min(length, kSpan), bytes);
    if (ok)
        b.head = digest(bytes);
    if (ok && length > kSpan) {
        // Counted back from the asked length, not the present size, so later growth leaves the
        // tail unchanged. At length 100000 it starts at 34464 and overlaps the head.
        ok = readAt(fd, length - kSpan, kSpan, bytes);
        if (ok)
            b.tail = digest(bytes);
    }
    ::close(fd);
    if (!ok)
        return false;
    // Kept for the file as the look before saw it: the next look that sees
    // it so takes the digests as they are.
    Cache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    // A full map is emptied whole; the lost entries cost only another read.
    if (c.byPath.size() >= kCached)
        c.byPath.clear();
    c.byPath[path] = {asSeen, b};
    out = b;
    return true;
}

std::uint64_t ReadsForBenchmarks() {
    return reads;
}

} // namespace FileSight
