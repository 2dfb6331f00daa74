#include "runtime/SaveFile.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rt {

namespace {

constexpr std::size_t kBufferLimit = 64 * 1024;
// Leaves room for the pid and the random part within NAME_MAX (255 bytes).
constexpr std::size_t kNameStemLimit = 200;

std::string tempPrefix(const fs::path& target) {
    return "." + target.filename().string().substr(0, kNameStemLimit) + ".";
}

constexpr std::size_t kRandomLength = 8;

// The process whose SaveFile left the temporary file `name`, as SaveFile
// names one: "." + the target's name + "." + pid + "." + 8 letters or digits
// + ".tmp". 0 for a name of any other form.
pid_t writerOf(const std::string& name) {
    const std::string suffix = ".tmp";
    if (name.size() < 1 + 1 + 1 + 1 + 1 + kRandomLength + suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::size_t randomAt = name.size() - suffix.size() - kRandomLength;
    for (std::size_t i = randomAt; i < randomAt + kRandomLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    if (name[randomAt - 1] != '.')
        return 0;
    const std::size_t pidEnd = randomAt - 1;
    std::size_t pidAt = pidEnd;
    while (pidAt > 0 && std::isdigit(static_cast<unsigned char>(name[pidAt - 1])))
        --pidAt;
    // A stem of at least one byte between the leading dot and the pid's.
    if (pidAt == pidEnd || pidEnd - pidAt > 9 || pidAt < 3 || name[pidAt - 1] != '.')
        return 0;
    return static_cast<pid_t>(std::stol(name.substr(pidAt, pidEnd - pidAt)));
}

// Whether the process that left a temporary file has ended. A pid that has
// been reused keeps its file: leaving litter is the safe error.
bool writerGone(pid_t pid) {
    return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Temporary files of this target left by a process that no longer runs.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = tempPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t pid = writerOf(name);
        // The target's own: its name and the pid's dot make the prefix.
        if (pid == 0 ||
            name.size() != prefix.size() + std::to_string(pid).size() + 1 + kRandomLength + 4)
            continue;
        if (writerGone(pid))
            ::unlink(it->path().c_str());
    }
}

std::string randomPart() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string s(kRandomLength, '\0');
    for (char& c : s)
        c = alphabet[pick(generator)];
    return s;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

SaveFile::Fault& installedFault() {
    static SaveFile::Fault fault;
    return fault;
}

} // namespace

void SaveFile::SetFault(Fault fault) {
    installedFault() = std::move(fault);
}

SaveFile::SaveFile(const FolderItem& target, bool ownerOnly) {
    if (!target.IsValid() || target.Directory() || !target.Parent().IsValid())
        return;
    fs::path path = target.Path();
    // Rewriting through a symbolic link replaces the file it points to, not
    // the link.
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::canonical(path, ec);
        if (!ec)
            path = resolved;
    }
    target_ = FolderItem(path);
    removeStaleTemporaries(path);

    const std::string stem =
        (path.parent_path() / tempPrefix(path)).string() + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = stem + randomPart() + ".tmp";
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     ownerOnly ? 0600 : 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        tempPath_.clear();
        return;
    }
    // Set before any byte is written, so a secret is never readable by others.
    struct stat st {};
    if (ownerOnly)
        failed_ = fchmod(fd_, 0600) != 0;
    else if (::stat(path.c_str(), &st) == 0)
        fchmod(fd_, st.st_mode & 07777);
}

SaveFile::~SaveFile() {
    discard();
}

void SaveFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    buffer_.clear();
}

bool SaveFile::Write(std::string_view bytes) {
    if (fd_ < 0 || failed_)
        return false;
    if (installedFault() && installedFault()(target_, Stage::Write)) {
        failed_ = true;
        return false;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferLimit)
        return Flush();
    return true;
}

bool SaveFile::Flush() {
    if (fd_ < 0 || failed_)
        return false;
    if (!writeAll(fd_, buffer_))
        failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool SaveFile::Commit() {
    if (!Flush() || fsync(fd_) != 0 ||
        (installedFault() && installedFault()(target_, Stage::Commit))) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || std::rename(tempPath_.c_str(), target_.Path().c_str()) != 0) {
        discard();
        return false;
    }
    tempPath_.clear();
    // The rename itself reaches the disk with the folder's entry.
    const int dir =
        ::open(target_.Path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveLeftTemporaries(const FolderItem& folder) {
    if (!folder.IsValid())
        return;
    std::error_code ec;
    for (fs::directory_iterator it(folder.Path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        if (writerGone(writerOf(it->path().filename().string())))
            ::unlink(it->path().c_str());
    }
}

bool WriteWholeFile(const FolderItem& file, std::string_view bytes, bool ownerOnly) {
    SaveFile out(file, ownerOnly);
    return out.Write(bytes) && out.Commit();
}

bool AppendWhole(const FolderItem& file, std::string_view bytes, bool ownerOnly) {
    if (!file.IsValid())
        return false;
    const int fd = ::open(file.Path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The file as opened, so a name swapped meanwhile is not what is changed.
    if (ownerOnly && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 07700);
    const off_t before = st.st_size;
    std::size_t written = 0;
    bool whole = true;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Taken back only while the file ends with this record's piece: a
    // record another writer appended after it is left whole.
    if (!whole && written > 0 && ::fstat(fd, &st) == 0 &&
        st.st_size == before + static_cast<off_t>(written))
        ::ftruncate(fd, before);
    const bool closed = ::close(fd) == 0;
    return whole && closed;
}

} // namespace rt
