#pragma once
#include "runtime/Event.h"

#include <functional>
#include <memory>

namespace rt {

// A cooperative thread of the class library: its body runs on a fiber of its
// own, resumed from the event loop on the GUI thread, and gives way only where
// it yields (yieldToLoop, Sleep). No locks are needed anywhere.
//
// The body is the OnRun event (the class library's Run event; the start
// method holds the name Run), or an override of Execute() in a subclass.
class Thread {
public:
    enum StateValue { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    Thread();
    virtual ~Thread(); // kills a thread that still runs
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body on a new fiber at the next turn of the event loop. A
    // call while the thread runs is ignored.
    void Run();
    // Ends the thread: a suspended body is unwound at once (its destructors
    // run); a thread killing itself unwinds at its next yield.
    void Kill();
    int State() const;
    // Sleeps the current thread (this one, when called from its body).
    void Sleep(int ms);

    // Stack size of the fiber in bytes; takes effect at the next Run.
    std::size_t StackSize = 1024 * 1024;

    Event<void()> OnRun;

protected:
    virtual void Execute() { OnRun(); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The class library's background-task call. On a thread's fiber it switches
// back to the event loop once the fiber has run longer than a short slice, so
// a yield per byte costs next to nothing; on the main stack it does nothing.
void yieldToLoop();

// Sleeps the current fiber for at least `ms` milliseconds while the event loop
// runs on; on the main stack it does nothing but return.
void sleepCurrent(int ms);

// True while code runs on a cooperative thread's fiber.
bool onFiber();

// Runs `fn` on the main stack: directly when called there, else handed to the
// event loop while the calling fiber waits for it to finish. Exceptions from
// `fn` reach the caller. Used for whatever needs a deep stack (the script
// engine) or a modal loop.
void runOnMainStack(const std::function<void()>& fn);

} // namespace rt
