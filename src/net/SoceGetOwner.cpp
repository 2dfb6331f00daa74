/*
 * Holds a window's page-source threads in one list, swept of finished ones only when the next is
 * made.
 */
#include "net/SoceGetOwner.h"

#include "net/SoceGetThread.h"

#include <algorithm>

SoceGetOwner::SoceGetOwner() = default;

SoceGetOwner::~SoceGetOwner() {
    // Expires Life() first, so a thread ended below finds its owner gone and makes no call into
    // the half-destroyed window.
    alive_.reset();
    // Destroying a thread that still waits for a socket ends it there.
    threads_.clear();
}

std::shared_ptr<SoceGetThread> SoceGetOwner::NewSoceGetThread() {
    prune();
    std::shared_ptr<SoceGetThread> thread = SoceGetThread::Create(alive_);
    threads_.push_back(thread);
    return thread;
}

bool SoceGetOwner::SoceGetThreadRuns() const {
    return std::any_of(threads_.begin(), threads_.end(),
                       [](const auto& t) { return t->State() != rt::Thread::NotRunning; });
}

void SoceGetOwner::prune() {
    std::erase_if(threads_, [](const std::shared_ptr<SoceGetThread>& t) {
        // A count of 1 means only this list holds it; Ended() stays true while a later page is
        // read, so State() is asked too.
        return t.use_count() == 1 && t->Ended() && t->State() == rt::Thread::NotRunning;
    });
}
