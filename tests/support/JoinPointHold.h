#pragma once
#include "runtime/Thread.h"
#include "transfer/FileJointThread.h"

#include <functional>
#include <utility>

namespace bm::test {

// Holds the segment joins at the first time one passes `at` (or the `nth`
// time, for a point passed once per segment): runs `there` on the join's
// thread and goes on, or, without `there`, waits at that point (while the
// event loop runs on) until the join is killed or the hold ends. One hold at
// a time; it takes the joins' hook for its life.
class JoinPointHold {
public:
    explicit JoinPointHold(FileJointThread::Point at, std::function<void()> there = {})
        : JoinPointHold(at, 1, std::move(there)) {}
    JoinPointHold(FileJointThread::Point at, int nth, std::function<void()> there = {})
        : at_(at), nth_(nth), there_(std::move(there)) {
        FileJointThread::SetPointHook([this](FileJointThread::Point point) {
            if (point != at_ || reached_ || ++passed_ < nth_)
                return;
            reached_ = true;
            if (there_) {
                there_();
                return;
            }
            while (!released_)
                rt::sleepCurrent(1);
        });
    }
    ~JoinPointHold() {
        released_ = true;
        FileJointThread::SetPointHook(nullptr);
    }
    JoinPointHold(const JoinPointHold&) = delete;
    JoinPointHold& operator=(const JoinPointHold&) = delete;

    bool reached() const { return reached_; }
    // Lets the held join go on; later joins pass the point freely.
    void Release() { released_ = true; }

private:
    FileJointThread::Point at_;
    int nth_ = 1;
    int passed_ = 0;
    std::function<void()> there_;
    bool reached_ = false;
    bool released_ = false;
};

} // namespace bm::test
