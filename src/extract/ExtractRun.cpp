#include "extract/ExtractRun.h"

#include "runtime/Thread.h"

namespace URLALL {

namespace {
// A weak reference: the owner of a run decides how long it lives.
std::weak_ptr<ExtractRun>& exclusiveRun() {
    static std::weak_ptr<ExtractRun> run;
    return run;
}
// The serial of the exclusive run that began last.
std::uint64_t& lastSerial() {
    static std::uint64_t serial = 0;
    return serial;
}
} // namespace

void ExtractRun::Stop() {
    if (!running_)
        return;
    running_ = false;
    scripts_->Stop();
    Stopped();
}

void ExtractRun::Step(const char* where) {
    if (Stepping)
        Stepping(*this, where);
    rt::yieldToLoop();
}

std::shared_ptr<ExtractRun> ExtractRun::BeginExclusive() {
    // The old run is stopped before the new one exists, so its Stopped
    // handler never sees the new run as current.
    if (const auto old = exclusiveRun().lock())
        old->Stop();
    auto run = std::make_shared<ExtractRun>();
    run->serial_ = ++lastSerial();
    exclusiveRun() = run;
    return run;
}

bool ExtractRun::Replaced() const {
    return serial_ != 0 && serial_ != lastSerial();
}

std::shared_ptr<ExtractRun> ExtractRun::Current() {
    auto run = exclusiveRun().lock();
    return run && run->Running() ? run : nullptr;
}

} // namespace URLALL
