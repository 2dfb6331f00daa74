#pragma once
#include "runtime/Event.h"

#include <atomic>
#include <functional>
#include <memory>

namespace rt {

// A cooperative thread of the class library: its body runs on a fiber of its
// own, resumed from the event loop on the GUI thread, and gives way only where
// it yields (yieldToLoop, Sleep, runOnMainStack, Wakeup::Wait). No locks are
// needed anywhere.
// A fiber never resumes another: every start and every resume comes from the
// event loop, so a body may create and Run further threads.
//
// The body is the OnRun event (the class library's Run event; the start
// method holds the name Run), or an override of Execute() in a subclass. A
// subclass whose Execute uses its own members kills the thread in its own
// destructor, since ~Thread runs after those members are gone.
// A body never turns an event loop of its own (QEventLoop::exec, a modal
// dialog): that must go through runOnMainStack.
//
// Kill unwinds the body by throwing ThreadKilled from a yield point. A
// `catch (...)` in a body that does not rethrow only delays the end: every
// later yield point throws again. A destructor that yields in a killed thread
// while the stack is not unwinding ends the program (the throw meets its
// noexcept), so destructors should not yield.
class Thread {
public:
    // Running covers a body that runs now and one that has yielded and waits
    // for its turn; Waiting is a body waiting for runOnMainStack. Nothing
    // suspends a thread explicitly, so Suspended is never reported.
    enum StateValue { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    Thread();
    virtual ~Thread(); // kills a thread that still runs
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new fiber at the next turn of the event loop. A
    // call while the thread runs is ignored.
    void Run();
    // Ends the thread: a suspended body is unwound at once (its destructors
    // run); a thread killing itself unwinds at its next yield. A body that
    // waits for a call it handed to the main stack (runOnMainStack) while that
    // call runs (a modal dialog, from whose loop the kill comes) unwinds as
    // soon as the call has returned: the call may still use the body's frame.
    void Kill();
    int State() const;
    // Sleeps the current thread (this one, when called from its body); on the
    // main stack it returns at once.
    void Sleep(int ms);

    // Stack size of the fiber in bytes; takes effect at the next Run. A guard
    // page below the stack turns an overflow into a crash rather than silent
    // corruption.
    std::size_t StackSize = 1024 * 1024;

    Event<void()> OnRun;

protected:
    virtual void Execute() { OnRun(); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Thrown from a yield point of a killed thread; the fiber's entry catches it.
// Deliberately not a std::exception, so that handlers for those let it pass.
struct ThreadKilled {};

namespace detail {
// Set by a timing thread once the running fiber has used up its slice; read on
// every yield, so the common case is one relaxed load and no clock read.
extern std::atomic<bool> sliceOver;
void yieldNow();
} // namespace detail

// The class library's background-task call. On a thread's fiber it switches
// back to the event loop once the fiber has run longer than a short slice, so
// a yield per byte costs next to nothing; on the main stack it does nothing.
inline void yieldToLoop() {
    if (detail::sliceOver.load(std::memory_order_relaxed)) [[unlikely]]
        detail::yieldNow();
}

// Sleeps the current fiber for at least `ms` milliseconds while the event loop
// runs on; on the main stack it does nothing but return.
void sleepCurrent(int ms);

// True while code runs on a cooperative thread's fiber.
bool onFiber();

namespace detail {
struct WakeupState;
} // namespace detail

// A wake-up that any OS thread raises for one waiter on the GUI thread: work
// done off the GUI thread (a user script) wakes the cooperative thread, or
// the handler, that waits for it, while the event loop goes on meanwhile.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Any thread. A raise that nobody waits for yet is kept for the next Wait;
    // raises before one Wait returns count as one.
    void Raise();
    // GUI thread. Returns true once raised, and lowers it again. On a fiber
    // the fiber waits while the event loop runs on (its State is Waiting, and
    // Kill unwinds it from here as from any yield point). On the main stack a
    // local event loop turns until then for everything but user input, which
    // waits until the handler that waits here has returned; it returns false
    // when that loop is ended from outside first (the application quitting).
    // Without an application object it blocks.
    bool Wait();

private:
    std::shared_ptr<detail::WakeupState> d;
};

// Runs `fn` from the event loop once no Wakeup::Wait turns a local event loop
// on the main stack: what a handler waiting there still uses (its window) is
// not taken from under it.
void whenNoMainStackWait(std::function<void()> fn);

// Runs `fn` on the main stack: directly when called there, else handed to the
// event loop while the calling fiber waits for it to finish. Exceptions from
// `fn` reach the caller. Used for whatever needs a deep stack or a modal
// loop, and for the calls of a user script into the program. `fn` may use the caller's frame: a
// thread killed while it waits unwinds only after `fn` has returned (if `fn` has not started yet,
// it runs first), and then runOnMainStack throws ThreadKilled instead of returning.
void runOnMainStack(const std::function<void()>& fn);

} // namespace rt
