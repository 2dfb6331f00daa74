// A FUSE view of a folder, for tests of what the program does on the file
// systems people save to: every call passes through to the folder beneath,
// with the differences a share or a stick has, as options:
//
//   bm_fuse_folder <folder> <mount point> [--no-attributes]
//                  [--attributes-lost-on-rename] [--time-grain=<seconds>]
//                  [--faults=<control file>] [--no-shared-append]
//                  [--reuse-numbers] [fuse options...]
//
// --no-attributes             extended attributes are refused (ENOTSUP), as
//                             on SMB and sshfs shares
// --attributes-lost-on-rename the user.* attributes of a renamed file are
//                             gone once the rename is done
// --time-grain=N              the times a stat reports are whole multiples
//                             of N seconds (1: sshfs, 2: FAT)
// --faults=F                  calls fail while the file F says so, as a
//                             share whose server is away or a stick that is
//                             full fails them: F holds "<errno> <scope>
//                             <until> [<room> [<serial>]]", errno a number
//                             (0: none), scope "all" (every call but the
//                             unmount's), "grow" (the calls that add bytes
//                             or names: write, create, mkdir, mknod, link,
//                             symlink, fallocate, a truncate that lengthens,
//                             setxattr) or "bytes" (every call but getattr,
//                             access and readdir, which a client answers
//                             from what it knows), for -<until>
//                             milliseconds from the first call it fails (0:
//                             until F changes); with a room, a volume that
//                             has that many bytes left: writes take them
//                             (the one that passes them cut short) and only
//                             then do the calls of the scope fail. An empty
//                             or missing F fails nothing. The serial and how
//                             many calls were failed since F last changed
//                             are written to F.refused.
// --no-shared-append          a file opened to append is written from the
//                             end this view saw when it opened it, on and
//                             on, as over sshfs, whose clients send each
//                             write with the offset they know: two views
//                             appending to one file at once write over
//                             each other
// --reuse-numbers             a file made after a file was removed takes
//                             the removed one's number, as ext4 gives the
//                             freed inode to the next file made
//
// The kernel keeps no attributes or pages of a file across opens, and no
// name it did not find: two views of one folder see each other's writes and
// new files. It keeps a name it found for a second (-o entry_timeout=N
// otherwise), which a view that renames or removes a file updates at once,
// but another view of the folder only after that second.
#define FUSE_USE_VERSION 29
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string gFolder;
bool gNoAttributes = false;
bool gLostOnRename = false;
long gGrain = 0;
std::string gFaults;
bool gNoSharedAppend = false;
bool gReuseNumbers = false;
// The descriptors opened to append, where the view does the appending: the
// offset each writes at next.
std::map<int, off_t> gAppending;
// With --reuse-numbers: the number each file beneath is shown with where
// it is not its own, and the numbers of removed files, the latest last.
std::map<ino_t, ino_t> gShown;
std::vector<ino_t> gFreed;

// The fault the control file names, read again whenever the file changes.
struct Fault {
    int error = 0;
    enum class Scope { All, Grow, Bytes } scope = Scope::All;
    long long until = 0;
    // Bytes writes may still add; -1: none are.
    long long room = -1;
    long long serial = 0;
};
Fault gFault;
int gRefused = 0;
struct timespec gFaultStamp {};
ino_t gFaultFile = 0;

long long NowMs() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The count of refused calls, written aside and renamed so that a reader
// never sees half of it.
void WriteRefused() {
    const std::string count = gFaults + ".refused";
    const std::string aside = count + ".new";
    if (FILE* f = std::fopen(aside.c_str(), "w")) {
        std::fprintf(f, "%lld %d\n", gFault.serial, gRefused);
        std::fclose(f);
        std::rename(aside.c_str(), count.c_str());
    }
}

void ReadFaults() {
    struct stat st {};
    if (::stat(gFaults.c_str(), &st) != 0) {
        gFault = Fault();
        gFaultFile = 0;
        return;
    }
    if (st.st_ino == gFaultFile && st.st_mtim.tv_sec == gFaultStamp.tv_sec &&
        st.st_mtim.tv_nsec == gFaultStamp.tv_nsec)
        return;
    gFaultFile = st.st_ino;
    gFaultStamp = st.st_mtim;
    gFault = Fault();
    if (FILE* f = std::fopen(gFaults.c_str(), "r")) {
        char scope[16] = {};
        int error = 0;
        long long until = 0;
        long long room = -1;
        long long serial = 0;
        if (std::fscanf(f, "%d %15s %lld %lld %lld", &error, scope, &until, &room, &serial) >= 3) {
            gFault.error = error > 0 ? error : 0;
            gFault.scope = std::strcmp(scope, "all") == 0     ? Fault::Scope::All
                           : std::strcmp(scope, "bytes") == 0 ? Fault::Scope::Bytes
                                                              : Fault::Scope::Grow;
            gFault.until = until;
            gFault.room = room;
            gFault.serial = serial;
        }
        std::fclose(f);
    }
    gRefused = 0;
    WriteRefused();
}

// The kinds of call a fault may spare.
enum Call { kLooks = 0, kGrows = 1, kOther = 2 };

bool FaultActive() {
    return gFault.error != 0 && (gFault.until <= 0 || NowMs() < gFault.until);
}

// The errno a call of that kind fails with now, or 0; a call failed is
// counted.
int Faulted(int call) {
    if (gFaults.empty())
        return 0;
    ReadFaults();
    if (!FaultActive() || (gFault.scope == Fault::Scope::Grow && call != kGrows) ||
        (gFault.scope == Fault::Scope::Bytes && call == kLooks) || gFault.room > 0)
        return 0;
    // A fault that lasts a while from the first call it fails starts now.
    if (gFault.until < 0)
        gFault.until = NowMs() - gFault.until;
    ++gRefused;
    WriteRefused();
    return gFault.error;
}

// The volume has only some room left (read after Faulted, which reads the
// control file).
bool RoomLimited() {
    return !gFaults.empty() && FaultActive() && gFault.room > 0;
}

// `grows`: true for a call that adds bytes or names, false for any other.
#define FAULT_POINT(grows)                                                                         \
    do {                                                                                           \
        if (const int e = Faulted((grows) ? kGrows : kOther))                                      \
            return -e;                                                                             \
    } while (0)
// A look at a file's attributes or a folder's names.
#define LOOK_POINT()                                                                               \
    do {                                                                                           \
        if (const int e = Faulted(kLooks))                                                         \
            return -e;                                                                             \
    } while (0)

std::string Real(const char* path) {
    return gFolder + path;
}

int Fail() {
    return -errno;
}

void Coarsen(struct timespec& t) {
    if (gGrain <= 0)
        return;
    t.tv_nsec = 0;
    t.tv_sec -= t.tv_sec % gGrain;
}

ino_t Shown(ino_t real) {
    const auto it = gShown.find(real);
    return it == gShown.end() ? real : it->second;
}

void Coarsen(struct stat* st) {
    Coarsen(st->st_atim);
    Coarsen(st->st_mtim);
    Coarsen(st->st_ctim);
    st->st_ino = Shown(st->st_ino);
}

// A regular file beneath is about to go (removed, or renamed over): its
// number comes free once it has.
ino_t Freeing(const std::string& real) {
    struct stat st {};
    if (!gReuseNumbers || ::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1)
        return 0;
    return st.st_ino;
}

void Freed(ino_t real) {
    if (real == 0)
        return;
    gFreed.push_back(Shown(real));
    gShown.erase(real);
}

// A regular file was made beneath: it takes the number last freed.
void Made(int fd) {
    struct stat st {};
    if (!gReuseNumbers || gFreed.empty() || ::fstat(fd, &st) != 0)
        return;
    gShown[st.st_ino] = gFreed.back();
    gFreed.pop_back();
}

int GetAttr(const char* path, struct stat* st) {
    LOOK_POINT();
    if (::lstat(Real(path).c_str(), st) != 0)
        return Fail();
    Coarsen(st);
    return 0;
}

int FGetAttr(const char*, struct stat* st, struct fuse_file_info* fi) {
    LOOK_POINT();
    if (::fstat(static_cast<int>(fi->fh), st) != 0)
        return Fail();
    Coarsen(st);
    return 0;
}

int Access(const char* path, int mask) {
    LOOK_POINT();
    return ::access(Real(path).c_str(), mask) == 0 ? 0 : Fail();
}

int ReadLink(const char* path, char* buf, size_t size) {
    FAULT_POINT(false);
    const ssize_t n = ::readlink(Real(path).c_str(), buf, size - 1);
    if (n < 0)
        return Fail();
    buf[n] = '\0';
    return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*) {
    LOOK_POINT();
    DIR* d = ::opendir(Real(path).c_str());
    if (!d)
        return Fail();
    while (struct dirent* e = ::readdir(d)) {
        struct stat st {};
        st.st_ino = Shown(e->d_ino);
        st.st_mode = static_cast<mode_t>(e->d_type) << 12;
        if (fill(buf, e->d_name, &st, 0))
            break;
    }
    ::closedir(d);
    return 0;
}

int MkNod(const char* path, mode_t mode, dev_t dev) {
    FAULT_POINT(true);
    const std::string real = Real(path);
    const int r = S_ISREG(mode) ? ::open(real.c_str(), O_CREAT | O_EXCL | O_WRONLY, mode)
                                : ::mknod(real.c_str(), mode, dev);
    if (r < 0)
        return Fail();
    if (S_ISREG(mode)) {
        Made(r);
        ::close(r);
    }
    return 0;
}

int MkDir(const char* path, mode_t mode) {
    FAULT_POINT(true);
    return ::mkdir(Real(path).c_str(), mode) == 0 ? 0 : Fail();
}

int Unlink(const char* path) {
    FAULT_POINT(false);
    const std::string real = Real(path);
    const ino_t freeing = Freeing(real);
    if (::unlink(real.c_str()) != 0)
        return Fail();
    Freed(freeing);
    return 0;
}

int RmDir(const char* path) {
    FAULT_POINT(false);
    return ::rmdir(Real(path).c_str()) == 0 ? 0 : Fail();
}

int SymLink(const char* to, const char* path) {
    FAULT_POINT(true);
    return ::symlink(to, Real(path).c_str()) == 0 ? 0 : Fail();
}

void DropUserAttributes(const std::string& real) {
    const ssize_t size = ::llistxattr(real.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::llistxattr(real.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < got;) {
        const std::string name(&names[static_cast<std::size_t>(at)]);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("user.", 0) == 0)
            ::lremovexattr(real.c_str(), name.c_str());
    }
}

int Rename(const char* from, const char* to) {
    FAULT_POINT(false);
    const std::string target = Real(to);
    const ino_t freeing = Freeing(target);
    if (::rename(Real(from).c_str(), target.c_str()) != 0)
        return Fail();
    Freed(freeing);
    if (gLostOnRename)
        DropUserAttributes(target);
    return 0;
}

int Link(const char* from, const char* to) {
    FAULT_POINT(true);
    return ::link(Real(from).c_str(), Real(to).c_str()) == 0 ? 0 : Fail();
}

int ChMod(const char* path, mode_t mode) {
    FAULT_POINT(false);
    return ::chmod(Real(path).c_str(), mode) == 0 ? 0 : Fail();
}

int ChOwn(const char* path, uid_t uid, gid_t gid) {
    FAULT_POINT(false);
    return ::lchown(Real(path).c_str(), uid, gid) == 0 ? 0 : Fail();
}

int Truncate(const char* path, off_t size) {
    struct stat st {};
    FAULT_POINT(::stat(Real(path).c_str(), &st) != 0 || size > st.st_size);
    return ::truncate(Real(path).c_str(), size) == 0 ? 0 : Fail();
}

int FTruncate(const char*, off_t size, struct fuse_file_info* fi) {
    const int fd = static_cast<int>(fi->fh);
    struct stat st {};
    FAULT_POINT(::fstat(fd, &st) != 0 || size > st.st_size);
    if (::ftruncate(fd, size) != 0)
        return Fail();
    if (const auto appending = gAppending.find(fd); appending != gAppending.end())
        appending->second = size;
    return 0;
}

int UTimeNs(const char* path, const struct timespec ts[2]) {
    FAULT_POINT(false);
    return ::utimensat(AT_FDCWD, Real(path).c_str(), ts, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Fail();
}

// The flags a file is opened with beneath: without O_APPEND where the view
// appends itself.
int OpenFlags(int flags) {
    return gNoSharedAppend ? flags & ~O_APPEND : flags;
}

void Opened(int fd, int flags) {
    struct stat st {};
    if (gNoSharedAppend && (flags & O_APPEND) && ::fstat(fd, &st) == 0)
        gAppending[fd] = st.st_size;
}

int Open(const char* path, struct fuse_file_info* fi) {
    FAULT_POINT(false);
    const int fd = ::open(Real(path).c_str(), OpenFlags(fi->flags));
    if (fd < 0)
        return Fail();
    Opened(fd, fi->flags);
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    FAULT_POINT(true);
    const std::string real = Real(path);
    struct stat before {};
    const bool existed = ::lstat(real.c_str(), &before) == 0;
    const int fd = ::open(real.c_str(), OpenFlags(fi->flags) | O_CREAT, mode);
    if (fd < 0)
        return Fail();
    if (!existed)
        Made(fd);
    Opened(fd, fi->flags);
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    FAULT_POINT(false);
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int Write(const char*, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    FAULT_POINT(true);
    const int fd = static_cast<int>(fi->fh);
    const auto appending = gAppending.find(fd);
    // At the end as this view knows it: what another view wrote there
    // meanwhile is written over.
    if (appending != gAppending.end())
        offset = appending->second;
    const bool limited = RoomLimited();
    const size_t fits =
        limited
            ? static_cast<size_t>(std::min<long long>(gFault.room, static_cast<long long>(size)))
            : size;
    // A descriptor opened to append beneath writes at the end whatever the
    // offset.
    const ssize_t n = ::pwrite(fd, buf, fits, offset);
    if (n < 0)
        return Fail();
    if (appending != gAppending.end())
        appending->second += n;
    if (limited)
        gFault.room -= n;
    return static_cast<int>(n);
}

int StatFs(const char* path, struct statvfs* st) {
    FAULT_POINT(false);
    return ::statvfs(Real(path).c_str(), st) == 0 ? 0 : Fail();
}

int Flush(const char*, struct fuse_file_info* fi) {
    FAULT_POINT(false);
    // What close() reports: a duplicate closed now.
    const int fd = ::dup(static_cast<int>(fi->fh));
    if (fd < 0)
        return Fail();
    return ::close(fd) == 0 ? 0 : Fail();
}

int Release(const char*, struct fuse_file_info* fi) {
    gAppending.erase(static_cast<int>(fi->fh));
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int FSync(const char*, int dataOnly, struct fuse_file_info* fi) {
    FAULT_POINT(false);
    const int fd = static_cast<int>(fi->fh);
    return (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : Fail();
}

int FAllocate(const char*, int mode, off_t offset, off_t length, struct fuse_file_info* fi) {
    FAULT_POINT(true);
    if (mode != 0)
        return -EOPNOTSUPP;
    return -::posix_fallocate(static_cast<int>(fi->fh), offset, length);
}

int SetXAttr(const char* path, const char* name, const char* value, size_t size, int flags) {
    FAULT_POINT(true);
    if (gNoAttributes)
        return -ENOTSUP;
    return ::lsetxattr(Real(path).c_str(), name, value, size, flags) == 0 ? 0 : Fail();
}

int GetXAttr(const char* path, const char* name, char* value, size_t size) {
    FAULT_POINT(false);
    if (gNoAttributes)
        return -ENOTSUP;
    const ssize_t n = ::lgetxattr(Real(path).c_str(), name, value, size);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int ListXAttr(const char* path, char* list, size_t size) {
    FAULT_POINT(false);
    if (gNoAttributes)
        return -ENOTSUP;
    const ssize_t n = ::llistxattr(Real(path).c_str(), list, size);
    return n < 0 ? Fail() : static_cast<int>(n);
}

int RemoveXAttr(const char* path, const char* name) {
    FAULT_POINT(false);
    if (gNoAttributes)
        return -ENOTSUP;
    return ::lremovexattr(Real(path).c_str(), name) == 0 ? 0 : Fail();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <folder> <mount point> [--no-attributes] "
                     "[--attributes-lost-on-rename] [--time-grain=N] [--faults=F] "
                     "[--no-shared-append] [--reuse-numbers] [fuse options]\n",
                     argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (!::realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 2;
    }
    gFolder = resolved;
    // A test that dies takes its mounts along: FUSE unmounts on SIGTERM.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> args{argv[0], argv[2]};
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-attributes")
            gNoAttributes = true;
        else if (a == "--attributes-lost-on-rename")
            gLostOnRename = true;
        else if (a.rfind("--time-grain=", 0) == 0)
            gGrain = std::strtol(a.c_str() + 13, nullptr, 10);
        else if (a.rfind("--faults=", 0) == 0)
            gFaults = a.substr(9);
        else if (a == "--no-shared-append")
            gNoSharedAppend = true;
        else if (a == "--reuse-numbers")
            gReuseNumbers = true;
        else
            args.push_back(argv[i]);
    }
    static char foreground[] = "-f";
    // One thread: no call here ever waits (locks are the kernel's), and a
    // call handed to a pool's thread waits for that thread to wake.
    static char oneThread[] = "-s";
    static char options[] = "-o";
    // No default_permissions: the kernel would then fetch the attributes of
    // every folder on a path (none are kept) to check its rights, a round
    // trip per folder of each look. The calls below check the caller's
    // rights themselves, on the folder beneath, as the daemon's user: the
    // user who mounted the view and alone may use it.
    static char fresh[] = "attr_timeout=0,entry_timeout=1,negative_timeout=0,use_ino,hard_remove,"
                          "fsname=bm_fuse_folder";
    // The options given after these override them.
    args.insert(args.begin() + 2, {foreground, oneThread, options, fresh});

    struct fuse_operations ops {};
    ops.getattr = GetAttr;
    ops.fgetattr = FGetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.readdir = ReadDir;
    ops.mknod = MkNod;
    ops.mkdir = MkDir;
    ops.unlink = Unlink;
    ops.rmdir = RmDir;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChMod;
    ops.chown = ChOwn;
    ops.truncate = Truncate;
    ops.ftruncate = FTruncate;
    ops.utimens = UTimeNs;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = FSync;
    ops.fallocate = FAllocate;
    ops.setxattr = SetXAttr;
    ops.getxattr = GetXAttr;
    ops.listxattr = ListXAttr;
    ops.removexattr = RemoveXAttr;
    // Paths are handed to the calls as they are, with no lookup of their
    // own; an open file is reached by its descriptor.
    ops.flag_nullpath_ok = 1;
    ops.flag_nopath = 0;
    ops.flag_utime_omit_ok = 1;
    return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
