#pragma once
#include <csignal>
#include <sys/resource.h>

namespace bm::test {

// While it lives, files of this process may not grow past `bytes`: writes
// beyond fail as on a full disk (EFBIG instead of ENOSPC), on every thread,
// without the signal that would end the test program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        set_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        set_ = set_ && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (set_)
            setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    void (*handler_)(int);
    rlimit saved_{};
    bool set_ = false;
};

} // namespace bm::test
