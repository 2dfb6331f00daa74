#include "runtime/FolderItem.h"

#include "runtime/BinaryStream.h"
#include "runtime/StandardFolders.h"
#include "runtime/TextInputStream.h"
#include "runtime/TextOutputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rt {

namespace {

constexpr const char* kCommentAttribute = "user.xdg.comment";

// A file or folder of this user's own that others may use in some way.
bool openToOthers(const struct stat& st) {
    return (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid == geteuid() &&
           (st.st_mode & 077) != 0;
}

FolderItem::Date toDate(std::int64_t seconds, std::int64_t nanoseconds) {
    return FolderItem::Date(std::chrono::duration_cast<FolderItem::Date::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// rename(2) replaces an existing target; renameat2's RENAME_NOREPLACE refuses
// atomically. File systems that lack the flag (some network and FUSE ones)
// answer EINVAL, and there a check before the rename has to do.
FolderItem::RenameHook& renameHook() {
    static FolderItem::RenameHook hook;
    return hook;
}

bool renamed(const fs::path& to) {
    if (renameHook())
        renameHook()(to);
    return true;
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return renamed(to);
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 && renamed(to);
}

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // std::string compares as unsigned bytes, so UTF-8 names sort by code point.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

FolderItem::FolderItem(const fs::path& path) {
    if (!path.is_absolute())
        return;
    path_ = path.lexically_normal();
    // "/a/b/" normalises to "/a/b/"; the item is "/a/b".
    if (!path_.has_filename() && path_ != path_.root_path())
        path_ = path_.parent_path();
    valid_ = true;
}

FolderItem::FolderItem(const std::string& utf8Path) : FolderItem(fs::path(utf8Path)) {}

FolderItem::FolderItem(const char* utf8Path) : FolderItem(fs::path(utf8Path)) {}

bool FolderItem::IsValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

std::string FolderItem::AbsolutePath() const {
    if (!valid_)
        return {};
    std::string s = path_.string();
    if (s.back() != '/' && Directory())
        s += '/';
    return s;
}

std::string FolderItem::Name() const {
    return valid_ ? path_.filename().string() : std::string();
}

bool FolderItem::SetName(const std::string& newName) {
    if (!valid_ || !IsValidName(newName) || path_ == path_.root_path())
        return false;
    if (newName == Name())
        return Exists();
    const fs::path target = path_.parent_path() / newName;
    if (!renameNoReplace(path_, target))
        return false;
    path_ = target;
    return true;
}

FolderItem FolderItem::Parent() const {
    if (!valid_ || path_ == path_.root_path())
        return {};
    return FolderItem(path_.parent_path());
}

FolderItem FolderItem::Child(const std::string& name) const {
    if (!valid_ || !IsValidName(name))
        return {};
    return FolderItem(path_ / name);
}

bool FolderItem::Exists() const {
    if (!valid_)
        return false;
    struct stat st {};
    return lstat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
    std::error_code ec;
    return valid_ && fs::is_directory(path_, ec);
}

bool FolderItem::IsWriteable() const {
    if (!Exists())
        return false;
    const int mode = Directory() ? (W_OK | X_OK) : W_OK;
    return access(path_.c_str(), mode) == 0;
}

bool FolderItem::Locked() const {
    struct stat st {};
    return valid_ && stat(path_.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool FolderItem::SetLocked(bool locked) {
    struct stat st {};
    if (!valid_ || stat(path_.c_str(), &st) != 0)
        return false;
    const mode_t mode = locked ? (st.st_mode & 07555) : ((st.st_mode & 07777) | S_IWUSR);
    return chmod(path_.c_str(), mode) == 0;
}

bool FolderItem::CreateAsFolder(bool ownerOnly) {
    if (!ownerOnly) {
        std::error_code ec;
        return valid_ && fs::create_directory(path_, ec);
    }
    return valid_ && mkdir(path_.c_str(), 0700) == 0;
}

bool FolderItem::TightenToOwner() const {
    struct stat st {};
    if (!valid_ || lstat(path_.c_str(), &st) != 0 || !openToOthers(st))
        return true;
    return chmod(path_.c_str(), st.st_mode & 07700) == 0;
}

bool FolderItem::Delete() {
    std::error_code ec;
    return valid_ && fs::remove(path_, ec);
}

std::int64_t FolderItem::Length() const {
    struct stat st {};
    if (!valid_ || stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size;
}

FolderItem::Date FolderItem::ModificationDate() const {
    struct stat st {};
    if (!valid_ || stat(path_.c_str(), &st) != 0)
        return {};
    return toDate(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

bool FolderItem::SetModificationDate(Date when) {
    if (!valid_)
        return false;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    struct timespec times[2] = {};
    // The access time is given as it stands rather than left out: a FUSE
    // driver of memory sticks (exfat-fuse) takes a change of the
    // modification time alone for a touch, and dates the file now.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0)
        times[0] = st.st_atim;
    else
        times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000;
        --times[1].tv_sec;
    }
    return utimensat(AT_FDCWD, path_.c_str(), times, 0) == 0;
}

FolderItem::Date FolderItem::CreationDate() const {
    struct statx stx {};
    if (!valid_ || statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return ModificationDate();
    if (stx.stx_mask & STATX_BTIME)
        return toDate(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec);
    return toDate(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
}

struct FolderItem::Listing {
    std::vector<std::string> names;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    // Taken too close to the folder's last change to tell a later change
    // from it by the modification time.
    bool racy = true;
};

namespace {

// File systems stamp a change with a coarse clock (a kernel tick; whole
// seconds on some); a change within that much of a listing may leave the
// modification time as it was.
constexpr std::int64_t kStampGrainNs = 2'000'000'000;

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

std::shared_ptr<const FolderItem::Listing> FolderItem::listing(bool fresh) const {
    struct stat st {};
    if (!valid_ || ::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        listing_.reset();
        return nullptr;
    }
    if (!fresh && listing_ && !listing_->racy && listing_->device == st.st_dev &&
        listing_->inode == st.st_ino && nanoseconds(listing_->modified) == nanoseconds(st.st_mtim))
        return listing_;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto l = std::make_shared<Listing>();
    l->names = sortedNames(path_);
    l->device = st.st_dev;
    l->inode = st.st_ino;
    l->modified = st.st_mtim;
    l->racy = nanoseconds(now) - nanoseconds(st.st_mtim) < kStampGrainNs;
    listing_ = l;
    return l;
}

int FolderItem::Count() const {
    const auto l = listing(true);
    return l ? static_cast<int>(l->names.size()) : 0;
}

FolderItem FolderItem::Item(int index) const {
    if (index < 1)
        return {};
    const auto l = listing(false);
    if (!l || static_cast<std::size_t>(index) > l->names.size())
        return {};
    return FolderItem(path_ / l->names[index - 1]);
}

fs::path FolderItem::targetIn(const FolderItem& destination) const {
    return destination.Directory() ? destination.path_ / path_.filename() : destination.path_;
}

bool FolderItem::MoveFileTo(const FolderItem& destination) {
    if (!Exists() || !destination.valid_ || path_ == path_.root_path())
        return false;
    const fs::path target = targetIn(destination);
    if (target == path_)
        return false;
    if (renameNoReplace(path_, target)) {
        path_ = target;
        return true;
    }
    if (errno != EXDEV)
        return false;
    FolderItem copy(target);
    if (!CopyFileTo(copy))
        return false;
    if (!Delete()) {
        copy.Delete();
        return false;
    }
    path_ = target;
    return true;
}

bool FolderItem::CopyFileTo(const FolderItem& destination) const {
    std::error_code ec;
    if (!valid_ || !destination.valid_ || !fs::is_regular_file(path_, ec))
        return false;
    const fs::path target = targetIn(destination);
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0)
        return false;
    if (fs::copy_file(path_, target, fs::copy_options::none, ec))
        return true;
    // A copy cut short (a full disk) must not stay behind as if complete.
    if (ec != std::errc::file_exists)
        fs::remove(target, ec);
    return false;
}

std::string FolderItem::Attribute(const std::string& name) const {
    if (!valid_)
        return {};
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = getxattr(path_.c_str(), name.c_str(), nullptr, 0);
        if (size <= 0)
            return {};
        std::string text(static_cast<std::size_t>(size), '\0');
        const ssize_t got = getxattr(path_.c_str(), name.c_str(), text.data(), text.size());
        if (got >= 0) {
            text.resize(static_cast<std::size_t>(got));
            return text;
        }
        // ERANGE: another program lengthened the value in between.
        if (errno != ERANGE)
            return {};
    }
    return {};
}

bool FolderItem::SetAttribute(const std::string& name, const std::string& text) {
    if (!Exists())
        return false;
    if (text.empty())
        return removexattr(path_.c_str(), name.c_str()) == 0 || errno == ENODATA;
    return setxattr(path_.c_str(), name.c_str(), text.data(), text.size(), 0) == 0;
}

std::string FolderItem::Comment() const {
    return Attribute(kCommentAttribute);
}

bool FolderItem::SetComment(const std::string& text) {
    return SetAttribute(kCommentAttribute, text);
}

// The "e" mode flag opens with O_CLOEXEC, so a file open here is not inherited
// by the curl and helper processes the program starts.
std::unique_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool writeable) const {
    if (!valid_ || Directory())
        return nullptr;
    std::FILE* f = std::fopen(path_.c_str(), writeable ? "r+be" : "rbe");
    return f ? std::unique_ptr<BinaryStream>(new BinaryStream(f, writeable)) : nullptr;
}

namespace {
FolderItem::CreateHook& createHook() {
    static FolderItem::CreateHook hook;
    return hook;
}
} // namespace

void FolderItem::SetRenameHook(RenameHook hook) {
    renameHook() = std::move(hook);
}

void FolderItem::SetCreateHook(CreateHook hook) {
    createHook() = std::move(hook);
}

std::unique_ptr<BinaryStream> FolderItem::CreateBinaryFile() const {
    if (!valid_ || Directory())
        return nullptr;
    // Never O_TRUNC: a download's file is made empty by its claim just
    // before, and ext4 writes out a file that was truncated at its close
    // (so that a rewrite in place survives a crash), which at the end of a
    // big download blocks the closing thread for as long as the bytes take.
    // Only a file that holds bytes is cut, on the descriptor, so the file
    // stays the one a lock on it holds.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "r+b");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    if (createHook())
        createHook()(path_, st.st_size > 0);
    return std::unique_ptr<BinaryStream>(new BinaryStream(f, true));
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
    if (!valid_ || Directory())
        return nullptr;
    std::FILE* f = std::fopen(path_.c_str(), "rbe");
    return f ? std::unique_ptr<TextInputStream>(new TextInputStream(f)) : nullptr;
}

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const {
    if (!valid_ || Directory())
        return nullptr;
    std::FILE* f = std::fopen(path_.c_str(), "wbe");
    return f ? std::unique_ptr<TextOutputStream>(new TextOutputStream(f)) : nullptr;
}

std::unique_ptr<TextOutputStream> FolderItem::AppendToTextFile(bool ownerOnly) const {
    if (!valid_ || Directory())
        return nullptr;
    const int fd =
        open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The file as opened, so a name swapped meanwhile is not what is changed.
    if (ownerOnly && fstat(fd, &st) == 0 && openToOthers(st))
        fchmod(fd, st.st_mode & 07700);
    std::FILE* f = fdopen(fd, "ab");
    if (!f) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TextOutputStream>(new TextOutputStream(f));
}

FolderItem GetFolderItem(const std::string& utf8Path) {
    const fs::path p(utf8Path);
    if (p.is_absolute())
        return FolderItem(p);
    const FolderItem app = SpecialFolder::ApplicationFolder();
    if (!app.IsValid())
        return {};
    return utf8Path.empty() ? app : FolderItem(app.Path() / p);
}

} // namespace rt
