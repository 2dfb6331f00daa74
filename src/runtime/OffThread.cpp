#include "runtime/OffThread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QObject>

#include <list>
#include <system_error>
#include <thread>

namespace rt {

struct OffThread::Impl {
    struct Task {
        std::atomic<bool> stop{false};
        std::thread thread;
        std::function<void()> then;
    };
    // Where the answers are posted: it lives on the GUI thread, and what is
    // still posted to it goes with it.
    QObject anchor;
    std::list<std::shared_ptr<Task>> tasks;

    void answered(const std::weak_ptr<Task>& weak) {
        const std::shared_ptr<Task> task = weak.lock();
        if (!task)
            return;
        if (task->thread.joinable())
            task->thread.join();
        tasks.remove(task);
        const std::function<void()> then = std::move(task->then);
        then();
    }
};

OffThread::OffThread() : d(std::make_unique<Impl>()) {}

OffThread::~OffThread() {
    for (const std::shared_ptr<Impl::Task>& task : d->tasks)
        task->stop = true;
    for (const std::shared_ptr<Impl::Task>& task : d->tasks)
        if (task->thread.joinable())
            task->thread.join();
}

void OffThread::Later(std::function<void()> step) {
    QMetaObject::invokeMethod(&d->anchor, std::move(step), Qt::QueuedConnection);
}

int OffThread::Running() const {
    return static_cast<int>(d->tasks.size());
}

void OffThread::start(std::function<void(const std::atomic<bool>&)> work,
                      std::function<void()> then) {
    auto task = std::make_shared<Impl::Task>();
    task->then = std::move(then);
    d->tasks.push_back(task);
    Impl* const impl = d.get();
    const std::weak_ptr<Impl::Task> weak = task;
    const auto post = [impl, weak] {
        QMetaObject::invokeMethod(
            &impl->anchor, [impl, weak] { impl->answered(weak); }, Qt::QueuedConnection);
    };
    const auto run = [work = std::move(work), post, stop = &task->stop] {
        try {
            work(*stop);
        } catch (...) {
            // The answer stays as it was made: Answer{}.
        }
        post();
    };
    try {
        // The thread holds only what the task holds; the owner's end waits
        // for it before the task and the anchor go.
        task->thread = std::thread(run);
    } catch (const std::system_error&) {
        run();
    }
}

} // namespace rt
