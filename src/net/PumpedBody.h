#pragma once
#include "net/BodyReader.h"
#include "net/StreamLength.h"
#include "runtime/BodyPump.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// The rest of a plain body that an engine's pump carries from the connection
// into its file off the GUI thread, as both engines keep it: the file's
// length when the pump took over, what the window was last told of it, and,
// at the end, the body's count and the file's length taken back from the
// pump.
class PumpedBody {
public:
    rt::BodyPump pump;

    // The pump takes over the connection (it owns it from now on) at the
    // file's length `base`, writing at most `limit` bytes (-1: until the
    // connection ends) through the stream's descriptor; false when it could
    // not start (the connection is closed then).
    bool Start(double base, int connection, std::string received, rt::BinaryStream& stream,
               std::int64_t limit) {
        base_ = shown_ = base;
        return pump.Start(connection, std::move(received), stream.LendDescriptor(), limit);
    }

    // The pump stopped: the file holds what it counted. (The engine that
    // resets it forgets its own count of the file's length as it resets.)
    void Reset() {
        pump.Stop();
        base_ = shown_ = 0;
    }

    // The file's length, when it grew since the window was last told of it
    // (and the window is told now).
    std::optional<double> Grown() {
        const double saved = base_ + static_cast<double>(pump.Written());
        if (saved == shown_)
            return std::nullopt;
        shown_ = saved;
        return saved;
    }

    struct Ending {
        rt::BodyPump::End end;
        // The file's length.
        double saved;
        // The window was not told of that length yet.
        bool unshown;
    };
    // The pump's end, taken once: the pump stopped, its bytes counted into
    // the body, the stream's length asked of the file again.
    Ending End(BodyReader& body, StreamLength& written) {
        const rt::BodyPump::End end = pump.Ending();
        const auto got = static_cast<double>(pump.Written());
        pump.Stop();
        written.Forget();
        body.Count(got);
        const double saved = base_ + got;
        const bool unshown = saved != shown_;
        shown_ = saved;
        return {end, saved, unshown};
    }

private:
    double base_ = 0;
    double shown_ = 0;
};
