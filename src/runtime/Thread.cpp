#include "runtime/Thread.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <condition_variable>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BM_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BM_FIBER_ASAN 1
#endif
#endif
#ifdef BM_FIBER_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace ctx = boost::context;
using Clock = std::chrono::steady_clock;

namespace rt {

namespace detail {
std::atomic<bool> sliceOver{false};
} // namespace detail

namespace {

constexpr auto kSlice = std::chrono::milliseconds(5);

// AddressSanitizer keeps the bounds of the stack it believes the thread runs
// on; a switch it is not told of makes it misjudge every stack access (and the
// unwinding of a throw) on the other stack. Each switch announces the stack
// it goes to and, once there, confirms it; a fiber leaving for good passes no
// place to keep its fake stack, so that one is freed.
struct StackBounds {
    const void* bottom = nullptr;
    std::size_t size = 0;
};

#ifdef BM_FIBER_ASAN
void startSwitch(void** fakeStackSave, const StackBounds& to) {
    __sanitizer_start_switch_fiber(fakeStackSave, to.bottom, to.size);
}
void finishSwitch(void* fakeStack, StackBounds* from) {
    __sanitizer_finish_switch_fiber(fakeStack, from ? &from->bottom : nullptr,
                                    from ? &from->size : nullptr);
}
// A freed fiber stack may keep the poisoned red zones of frames that never
// returned (a fiber ends by switching away); a later allocation at the same
// place would report them.
void forgetStack(void* bottom, std::size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(bottom, size);
}
#else
void startSwitch(void**, const StackBounds&) {}
void finishSwitch(void*, StackBounds*) {}
void forgetStack(void*, std::size_t) {}
#endif

// The stack of every fiber resumes from: the GUI thread's own.
thread_local StackBounds mainStack;

// Boost's guarded stack, which also tells the fiber its own bounds.
class FiberStack {
public:
    FiberStack(std::size_t size, StackBounds& bounds) : stack_(size), bounds_(&bounds) {}

    ctx::stack_context allocate() {
        ctx::stack_context sctx = stack_.allocate();
        *bounds_ = {static_cast<char*>(sctx.sp) - sctx.size, sctx.size};
        return sctx;
    }

    void deallocate(ctx::stack_context& sctx) noexcept {
        forgetStack(static_cast<char*>(sctx.sp) - sctx.size, sctx.size);
        stack_.deallocate(sctx);
    }

private:
    ctx::protected_fixedsize_stack stack_;
    StackBounds* bounds_;
};

// The C++ runtime keeps the exceptions being handled and the count of those in
// flight per OS thread. Fibers share the GUI thread, so each switch swaps that
// record: otherwise a fiber suspended inside a catch block, or unwinding, would
// mix its exceptions with the main stack's (a `throw;` rethrowing the wrong
// one, std::uncaught_exceptions() counting another stack's). The layout is
// the Itanium ABI's __cxa_eh_globals, shared by libsupc++ and libc++abi.
struct EhGlobals {
    void* caughtExceptions = nullptr;
    unsigned int uncaughtExceptions = 0;
};

EhGlobals& ehGlobals() {
    return *reinterpret_cast<EhGlobals*>(abi::__cxa_get_globals());
}

// Raises sliceOver once a fiber has run for a slice. Reading the clock on the
// fiber would cost a load-modify-store of a counter per yield, which chains
// every iteration of a per-byte loop to the previous one and makes it several
// times slower; a flag that another thread raises leaves the loop one load.
class SliceClock {
public:
    static SliceClock& instance() {
        // Never destroyed: its thread may still wait on it while the process exits.
        static SliceClock* clock = new SliceClock;
        return *clock;
    }

    void arm() {
        std::unique_lock lock(mutex_);
        deadline_ = Clock::now() + kSlice;
        ++generation_;
        armed_ = true;
        // A waiter with an earlier deadline wakes by itself and waits again.
        if (idle_)
            wake_.notify_one();
    }

    void disarm() {
        std::unique_lock lock(mutex_);
        armed_ = false;
    }

private:
    SliceClock() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!armed_) {
                idle_ = true;
                wake_.wait(lock);
                idle_ = false;
                continue;
            }
            const auto generation = generation_;
            const auto deadline = deadline_;
            wake_.wait_until(lock, deadline);
            // Under the lock, so that once disarm() returns the flag stays down.
            if (armed_ && generation == generation_ && Clock::now() >= deadline) {
                detail::sliceOver.store(true, std::memory_order_relaxed);
                armed_ = false;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point deadline_;
    unsigned long generation_ = 0;
    bool armed_ = false;
    bool idle_ = false;
};

// One run of a body on its own fiber. Shared by the Thread and by the wake-ups
// queued on the event loop, and held by the main stack while the fiber runs,
// so that a body may destroy its Thread: the fiber and its stack are freed
// only after the body has switched out for good.
struct Fiber : std::enable_shared_from_this<Fiber> {
    Thread* owner = nullptr; // null once the Thread object is gone
    ctx::fiber context;      // the suspended fiber; empty while it runs and once it ended
    ctx::fiber loop;         // seen from the fiber: the main stack to switch back to
    int state = Thread::Running;
    bool killRequested = false;
    // Bumped at every resume: a queued wake-up that carries an older value is
    // stale (the fiber was resumed otherwise since, e.g. by Kill).
    unsigned long serial = 0;
    EhGlobals eh;

    std::function<void()> pendingCall; // handed over by runOnMainStack, not yet taken
    // The handed-over call runs on the main stack now. It may use the fiber's
    // frame (a dialog writes its answer there), so nothing resumes the fiber,
    // not even a kill, until the call has returned.
    bool callRunning = false;
    bool callDone = false;
    std::exception_ptr callError;

    // The Wakeup the fiber waits on while it is suspended in Wakeup::Wait.
    const void* waitingOn = nullptr;

    StackBounds stack;
    void* fakeStack = nullptr; // the sanitizer's, kept while the fiber is suspended
};

} // namespace

struct Thread::Impl {
    std::shared_ptr<Fiber> fiber;

    static ctx::fiber enter(Fiber* f, ctx::fiber&& loop);
};

namespace {

thread_local Fiber* current = nullptr;

// A yield point of a killed thread throws, unless its stack already unwinds
// (a destructor that yields): a second exception there would end the program.
void throwIfKilled(const Fiber* f) {
    if (f->killRequested && std::uncaught_exceptions() == 0)
        throw ThreadKilled{};
}

// Resumes a suspended fiber until it yields, sleeps, waits or ends. Main stack
// only: a fiber never resumes another.
void resumeNow(const std::shared_ptr<Fiber>& f) {
    if (current || !f->context || f->callRunning)
        return;
    const std::shared_ptr<Fiber> keep = f;
    ++f->serial;
    f->state = Thread::Running;
    current = f.get();
    std::swap(ehGlobals(), f->eh);
    // A killed fiber takes the slow path at every yield, so that a kill it
    // swallowed is thrown again at once.
    detail::sliceOver.store(f->killRequested, std::memory_order_relaxed);
    SliceClock::instance().arm();
    void* fakeStack = nullptr;
    startSwitch(&fakeStack, f->stack);
    f->context = std::move(f->context).resume();
    finishSwitch(fakeStack, nullptr);
    SliceClock::instance().disarm();
    detail::sliceOver.store(false, std::memory_order_relaxed);
    std::swap(ehGlobals(), f->eh);
    current = nullptr;
    if (!f->context)
        f->state = Thread::NotRunning;
}

// Queues a resume of `f` for a later turn of the loop, at once or after
// `delayMs`. It lapses if the fiber has been resumed otherwise by then.
void queueResume(Fiber* f, int delayMs) {
    auto wake = [weak = f->weak_from_this(), serial = f->serial] {
        if (const auto fiber = weak.lock(); fiber && fiber->serial == serial)
            resumeNow(fiber);
    };
    // A queued call per resume rather than a loop of resumes: everything queued
    // before it (timers, sockets) is served between two slices.
    if (delayMs <= 0)
        QMetaObject::invokeMethod(QCoreApplication::instance(), wake, Qt::QueuedConnection);
    else
        QTimer::singleShot(delayMs, Qt::PreciseTimer, QCoreApplication::instance(), wake);
}

// From the running fiber back to the loop; returns when something resumes it.
void switchOut(Fiber* f, int state) {
    f->state = state;
    startSwitch(&f->fakeStack, mainStack);
    f->loop = std::move(f->loop).resume();
    finishSwitch(f->fakeStack, &mainStack);
}

// Runs, on the main stack, the call a fiber has handed over. The fiber stays
// suspended meanwhile, whatever happens to its Thread; afterwards it can be
// resumed (to go on, or to unwind when it was killed meanwhile).
void runPendingCall(const std::shared_ptr<Fiber>& f) {
    const auto fn = std::move(f->pendingCall);
    f->pendingCall = nullptr;
    f->callRunning = true;
    std::exception_ptr error;
    try {
        fn();
    } catch (...) {
        error = std::current_exception();
    }
    f->callRunning = false;
    f->callDone = true;
    f->callError = error;
}

// Hands `fn` to the loop and suspends the running fiber until it has run.
// Returns whether it ran.
bool waitOnMain(Fiber* f, std::function<void()> fn) {
    f->pendingCall = std::move(fn);
    f->callDone = false;
    f->callError = nullptr;
    auto call = [weak = f->weak_from_this(), serial = f->serial] {
        const auto fiber = weak.lock();
        if (!fiber || fiber->serial != serial || !fiber->pendingCall)
            return;
        runPendingCall(fiber);
        resumeNow(fiber);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::QueuedConnection);
    switchOut(f, Thread::Waiting);
    return f->callDone;
}

// Unwinds a suspended fiber now. It cannot suspend again while it unwinds
// except to have a call run on the main stack, which is run here. A fiber
// whose handed-over call runs now (this kill comes from within that call, or
// from the loop that call turns) unwinds when the call returns: the queued
// step that ran the call resumes it then.
void killOnMain(const std::shared_ptr<Fiber>& f) {
    f->killRequested = true;
    while (f->context && !current && !f->callRunning) {
        if (f->pendingCall)
            runPendingCall(f);
        resumeNow(f);
    }
}

} // namespace

ctx::fiber Thread::Impl::enter(Fiber* f, ctx::fiber&& loop) {
    finishSwitch(nullptr, &mainStack);
    f->loop = std::move(loop);
    if (!f->killRequested && f->owner) {
        try {
            f->owner->Execute();
        } catch (const ThreadKilled&) {
        } catch (const ctx::detail::forced_unwind&) {
            // Boost unwinds a fiber that is destroyed while suspended; its own
            // entry must see this exception.
            throw;
        } catch (const std::exception& e) {
            qWarning("rt::Thread: the body ended with an exception: %s", e.what());
        } catch (...) {
            qWarning("rt::Thread: the body ended with an exception of unknown type");
        }
    }
    startSwitch(nullptr, mainStack);
    return std::move(f->loop);
}

Thread::Thread() : d(std::make_unique<Impl>()) {}

Thread::~Thread() {
    Kill();
    if (d->fiber)
        d->fiber->owner = nullptr;
}

void Thread::Run() {
    if (d->fiber && d->fiber->state != NotRunning)
        return;
    if (!QCoreApplication::instance()) {
        qWarning("rt::Thread: Run needs a QCoreApplication");
        return;
    }
    auto f = std::make_shared<Fiber>();
    f->owner = this;
    const auto size = std::max(StackSize, ctx::stack_traits::minimum_size());
    f->context = ctx::fiber(
        std::allocator_arg, FiberStack(size, f->stack),
        [raw = f.get()](ctx::fiber&& loop) { return Impl::enter(raw, std::move(loop)); });
    d->fiber = f;
    queueResume(f.get(), 0);
}

void Thread::Kill() {
    const auto f = d->fiber;
    if (!f || f->state == NotRunning)
        return;
    f->killRequested = true;
    if (f.get() == current) {
        // Sends its next yieldToLoop down the slow path, which throws.
        detail::sliceOver.store(true, std::memory_order_relaxed);
        return;
    }
    if (!current) {
        killOnMain(f);
        return;
    }
    // From another thread's body: the main stack does it, as it does every
    // resume.
    waitOnMain(current, [f] { killOnMain(f); });
}

int Thread::State() const {
    return d->fiber ? d->fiber->state : NotRunning;
}

void Thread::Sleep(int ms) {
    sleepCurrent(ms);
}

void detail::yieldNow() {
    Fiber* f = current;
    // Off a fiber (the main stack, or another OS thread) the flag is not ours.
    if (!f)
        return;
    if (f->killRequested) {
        throwIfKilled(f);
        return;
    }
    sliceOver.store(false, std::memory_order_relaxed);
    queueResume(f, 0);
    switchOut(f, Thread::Running);
    throwIfKilled(f);
}

void sleepCurrent(int ms) {
    Fiber* f = current;
    if (!f)
        return;
    if (f->killRequested) {
        throwIfKilled(f);
        return;
    }
    const auto until = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    // A timer may fire a fraction of a millisecond early; sleeping on keeps
    // the promise of "at least".
    do {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        queueResume(f, static_cast<int>(std::max<long long>(left.count(), 0)));
        switchOut(f, Thread::Sleeping);
        throwIfKilled(f);
        if (f->killRequested)
            return;
    } while (Clock::now() < until);
}

bool onFiber() {
    return current != nullptr;
}

struct detail::WakeupState {
    std::atomic<bool> raised{false};
    // Only for a Wait without an application object, which blocks.
    std::mutex mutex;
    std::condition_variable blocked;
    // GUI thread only: the waiter.
    std::weak_ptr<Fiber> fiber;
    QEventLoop* loop = nullptr;
};

namespace {

int mainStackWaits = 0;

std::vector<std::function<void()>>& afterMainStackWaits() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

// Wakes the waiter of `state` from the event loop. A wake-up of a raise that
// a Wait has already taken finds the flag down and does nothing.
void wakeWaiter(const std::shared_ptr<detail::WakeupState>& state) {
    if (!state->raised.load())
        return;
    if (const auto f = state->fiber.lock(); f && f->waitingOn == state.get())
        resumeNow(f);
    else if (state->loop)
        state->loop->quit();
}

bool waitOnMainStack(detail::WakeupState& state) {
    if (!QCoreApplication::instance()) {
        std::unique_lock lock(state.mutex);
        state.blocked.wait(lock, [&] { return state.raised.load(); });
        state.raised = false;
        return true;
    }
    while (!state.raised.exchange(false)) {
        QEventLoop loop;
        state.loop = &loop;
        ++mainStackWaits;
        // A handler on the main stack was written to run from start to end:
        // timers, sockets, posted calls and the other threads go on, but a
        // click or a key waits until the handler has what it waits for.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        state.loop = nullptr;
        if (--mainStackWaits == 0) {
            for (auto& fn : std::exchange(afterMainStackWaits(), {}))
                QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
        }
        if (!state.raised.load())
            return false;
    }
    return true;
}

} // namespace

Wakeup::Wakeup() : d(std::make_shared<detail::WakeupState>()) {}

Wakeup::~Wakeup() = default;

void Wakeup::Raise() {
    {
        std::lock_guard lock(d->mutex);
        d->raised = true;
    }
    d->blocked.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [state = d] { wakeWaiter(state); }, Qt::QueuedConnection);
}

bool Wakeup::Wait() {
    Fiber* f = current;
    if (!f)
        return waitOnMainStack(*d);
    for (;;) {
        throwIfKilled(f);
        if (d->raised.exchange(false))
            return true;
        d->fiber = f->weak_from_this();
        f->waitingOn = d.get();
        switchOut(f, Thread::Waiting);
        f->waitingOn = nullptr;
    }
}

void whenNoMainStackWait(std::function<void()> fn) {
    if (mainStackWaits > 0)
        afterMainStackWaits().push_back(std::move(fn));
    else
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(fn));
}

void runOnMainStack(const std::function<void()>& fn) {
    Fiber* f = current;
    if (!f) {
        fn();
        return;
    }
    throwIfKilled(f);
    const bool done = waitOnMain(f, fn);
    throwIfKilled(f);
    if (done && f->callError)
        std::rethrow_exception(std::exchange(f->callError, nullptr));
}

} // namespace rt
