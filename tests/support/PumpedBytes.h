#pragma once
#include "runtime/BodyPump.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace bm::test {

// While it lives, counts through the body pump's block hook the bytes the
// pumps wrote into their files, and whether any block was written on the
// thread that made it (the GUI thread): bytes counted here did not pass the
// GUI thread's reads. Concurrent pumps are told apart by their threads.
class PumpedBytes {
public:
    PumpedBytes() : made_(std::this_thread::get_id()) {
        rt::BodyPump::SetBlockHook([this](std::int64_t written, const std::atomic<bool>&) {
            std::lock_guard lock(mutex_);
            const std::thread::id self = std::this_thread::get_id();
            if (self == made_)
                onMadeThread_ = true;
            auto [at, fresh] = last_.try_emplace(self, 0);
            // A count that fell is a new pump's on a thread used again.
            total_ += written >= at->second ? written - at->second : written;
            at->second = written;
        });
    }
    ~PumpedBytes() { rt::BodyPump::SetBlockHook({}); }
    PumpedBytes(const PumpedBytes&) = delete;
    PumpedBytes& operator=(const PumpedBytes&) = delete;

    std::int64_t total() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    // Threads that pumped.
    std::size_t threads() const {
        std::lock_guard lock(mutex_);
        return last_.size();
    }
    bool onMadeThread() const {
        std::lock_guard lock(mutex_);
        return onMadeThread_;
    }

private:
    const std::thread::id made_;
    mutable std::mutex mutex_;
    std::map<std::thread::id, std::int64_t> last_;
    std::int64_t total_ = 0;
    bool onMadeThread_ = false;
};

} // namespace bm::test
