#pragma once
#include <string>

namespace app {

// The lock that two starts of the program hold in turn around "is a copy
// running? if not, listen": without it, two copies started at the same moment
// could both find none and both become the running copy. It is an advisory
// lock (flock) on "brackenmoore.lock" beside the second-start socket (in
// SecondStart::Folder); the system lets it go when its holder ends in any
// way, so a crashed start never leaves it held. The file itself stays.
class StartLock {
public:
    StartLock() = default;
    ~StartLock();
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    static std::string LockPath();

    // Waits up to timeoutMs for the lock. False when it could not be had: the
    // file is not one of our own, cannot be made, or another start held the
    // lock the whole time.
    bool Acquire(int timeoutMs = 30000);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace app
