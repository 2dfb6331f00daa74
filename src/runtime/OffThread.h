#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace rt {

// Work that would hold the GUI thread for long (a look through many names
// of a folder on a slow share) done on a thread of its own, its answer taken
// on the GUI thread from the event loop, which goes on meanwhile: the
// window's thread never waits for it. One owner per user: its end raises
// `stop` for the work still running, waits for it and drops the answers not
// taken yet, so that no answer reaches what has ended.
class OffThread {
public:
    OffThread();
    ~OffThread();
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    // Runs `work(stop)` on a thread of its own, then `then(answer)` on the
    // GUI thread from the event loop, never within this call. Where no
    // thread can be had, the work runs here and its answer is still taken
    // from the loop. A work that throws answers Answer{}. The work must not
    // touch what only the GUI thread may (controls, claims); `stop` rises
    // when the owner ends, and the work should then return soon.
    template <typename Answer>
    void Run(std::function<Answer(const std::atomic<bool>& stop)> work,
             std::function<void(Answer)> then) {
        auto answer = std::make_shared<Answer>();
        start([work = std::move(work),
               answer](const std::atomic<bool>& stop) { *answer = work(stop); },
              [then = std::move(then), answer] { then(std::move(*answer)); });
    }

    // Runs `step` on the GUI thread at a later turn of the event loop,
    // unless the owner ends first: a long run of work on that thread cut
    // into steps, so that the loop turns between them.
    void Later(std::function<void()> step);

    // Runs not answered yet.
    int Running() const;

private:
    void start(std::function<void(const std::atomic<bool>&)> work, std::function<void()> then);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rt
