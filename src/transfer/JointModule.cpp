#include "transfer/JointModule.h"

#include "common/LogModule.h"
#include "runtime/Thread.h"
#include "runtime/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace JointModule {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0)
            return true;
        const int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

private:
    int fd_;
};

// Puts `dest` back as it was unless the append completed; also when the
// joiner's thread is killed at one of the yields.
class Restore {
public:
    Restore(const rt::FolderItem& dest, bool existed, std::int64_t length)
        : dest_(dest), existed_(existed), length_(length) {}
    ~Restore() {
        if (done)
            return;
        std::error_code ec;
        if (existed_)
            std::filesystem::resize_file(dest_.Path(), static_cast<std::uintmax_t>(length_), ec);
        else
            std::filesystem::remove(dest_.Path(), ec);
    }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

    bool done = false;

private:
    const rt::FolderItem& dest_;
    bool existed_;
    std::int64_t length_;
};

// Errors by which a file system or kernel says it cannot copy between these
// two files itself; anything else is a real failure.
bool refused(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL ||
           error == EBADF || error == ETXTBSY;
}

// Copies from `in` at `from` to `out` at `to` until the end of `in`, or
// until `more` says no.
bool append(int in, int out, off_t from, off_t to, Copy copy, const std::function<bool()>& more) {
    std::string buffer;
    for (;;) {
        if (copy == Copy::Kernel) {
            off_t inAt = from, outAt = to;
            const ssize_t n =
                ::copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(kChunkBytes), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Refused, or nothing copied from a file that a plain read may
            // still find bytes in (files of /proc and /sys give their size as
            // 0 and some kernels copy nothing of them): the plain copy
            // decides.
            if ((n < 0 && refused(errno)) || n == 0) {
                if (from == 0 && copy == Copy::Kernel) {
                    copy = Copy::Plain;
                    continue;
                }
            }
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            from += n;
            to += n;
        } else {
            if (buffer.empty())
                buffer.resize(static_cast<std::size_t>(1 << 20));
            const ssize_t n = ::pread(in, buffer.data(), buffer.size(), from);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            from += n;
            if (!rt::WriteAll(out, buffer.data(), static_cast<std::size_t>(n), &to))
                return false;
        }
        if (!more())
            return false;
    }
}

// How an append ended: done, refused before anything was written (an item
// invalid or not to be opened), or failed on the way.
enum class Appended { Done, NotOpened, Failed };

Appended appendItem(const rt::FolderItem& source, const rt::FolderItem& dest, Copy copy,
                    const std::function<bool()>& more) {
    if (!source.IsValid() || !dest.IsValid())
        return Appended::NotOpened;
    Fd in(::open(source.Path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok())
        return Appended::NotOpened;
    const bool existed = dest.Exists();
    Fd out(::open(dest.Path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!out.ok())
        return Appended::NotOpened;
    struct stat st {};
    const bool sized = ::fstat(out.get(), &st) == 0;
    const std::int64_t before = sized ? static_cast<std::int64_t>(st.st_size) : 0;
    Restore restore(dest, existed, before);
    bool ok = sized && append(in.get(), out.get(), 0, static_cast<off_t>(before), copy, more);
    ok = out.close() && ok;
    if (!ok)
        return Appended::Failed;
    restore.done = true;
    return Appended::Done;
}

} // namespace

bool MG_Joint(const rt::FolderItem& source, const rt::FolderItem& dest, Copy copy) {
    const Appended end = appendItem(source, dest, copy, [] {
        rt::yieldToLoop();
        return true;
    });
    if (end == Appended::Failed)
        LogModule::MG_ErrorLogPrint("Error<MG_Joint>");
    return end == Appended::Done;
}

bool Append(const rt::FolderItem& source, const rt::FolderItem& dest, Copy copy,
            const std::function<bool()>& more) {
    return appendItem(source, dest, copy, more) == Appended::Done;
}

} // namespace JointModule
