#include "app/StartLock.h"

#include "app/SecondStart.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

StartLock::~StartLock() {
    Release();
}

std::string StartLock::LockPath() {
    const std::string folder = SecondStart::Folder();
    return folder.empty() ? std::string() : folder + "/brackenmoore.lock";
}

bool StartLock::Acquire(int timeoutMs) {
    if (fd_ >= 0)
        return true;
    // The folder is ours alone; a link there is still never followed.
    const std::string path = LockPath();
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The holder keeps the lock only for a connect and a listen, so a short
    // poll costs little; a blocking flock could not be given up after the
    // time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fd_ = fd;
    return true;
}

void StartLock::Release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

} // namespace app
