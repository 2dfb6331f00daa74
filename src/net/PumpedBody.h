#pragma once
#include "net/BodyReader.h"
#include "net/DownloadErrors.h"
#include "net/StreamLength.h"
#include "runtime/BodyPump.h"
#include "runtime/TCPSocket.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// The rest of a body (plain or over TLS) that an engine's pump carries from the connection
// into its file off the GUI thread, as both engines keep it: the file's
// length when the pump took over, what the window was last told of it, and,
// at the end, the body's count and the file's length taken back from the
// pump. It alone turns what the pump tells into what the engine does, so
// that both engines read a pumped body alike.
class PumpedBody {
public:
    rt::BodyPump pump;

    // What the engine does with the pump's news, on the GUI thread.
    struct Handlers {
        // The file's length is now `saved`; the window is told of it.
        // `running`: bytes came while the pump goes on (the silence the
        // time-out measures starts again). False when the owner ended or
        // started the engine anew from inside its handler: nothing of this
        // body is done after that.
        std::function<bool(double saved, bool running)> saved;
        // The body is whole in the file.
        std::function<void()> done;
        // A write to the file failed.
        std::function<void()> unwritable;
        // A chunked body's framing made no sense: its end cannot be known.
        std::function<void()> malformed;
        // The connection ended before the body did, as the socket would
        // report it (rt::TCPSocket::ErrorLost for a close or, `reset`, an
        // end out of order: a reset, or over TLS a TCP end without the
        // close_notify; ErrorOther for a failed read).
        std::function<void(int code, bool reset)> lost;
    };
    // Set once, before the first Start: the engine's body and its stream's
    // count, which the end settles, and its handlers.
    void Bind(BodyReader& body, StreamLength& written, Handlers handlers) {
        body_ = &body;
        written_ = &written;
        handlers_ = std::move(handlers);
        pump.Progress = [this] {
            progressed();
        };
        pump.Ended = [this] {
            ended();
        };
    }

    // The pump takes over the connection (it owns it from now on) at the
    // file's length `base`, writing at most `limit` bytes (-1: until the
    // connection ends) through the stream's descriptor, and reading through
    // the connection's TLS session when it has one; a chunked body it
    // decodes from where the body's reader left it, and ends after the last
    // chunk. The first `delivered` bytes of `received` are body bytes the
    // body's reader counted already (not written yet), which the end does
    // not count again. False when it could not start (the connection is
    // closed then).
    bool Start(double base, int connection, std::string received, rt::BinaryStream& stream,
               std::int64_t limit, std::unique_ptr<rt::TlsSession> tls, std::size_t delivered = 0) {
        base_ = shown_ = base;
        delivered_ = static_cast<double>(delivered);
        std::optional<rt::ChunkedDecoder> chunks;
        if (body_->framing() == BodyReader::Framing::Chunked)
            chunks = body_->Chunks();
        return pump.Start(connection, std::move(received), stream.LendDescriptor(), limit,
                          std::move(tls), std::move(chunks));
    }

    // The pump stopped: the file holds every byte it wrote, also those the
    // window was not told of yet (a stop comes at any time between two
    // reports, from inside one while the pump writes on, or at a quit while
    // the window's thread is behind): a stop loses nothing that came, and a
    // resume goes on from the file's own length. (The engine that resets it
    // forgets its own count of the file's length as it resets.)
    void Reset() {
        pump.Stop();
        base_ = shown_ = 0;
    }

private:
    // The file's length, when it grew since the window was last told of it
    // (and the window is told now).
    std::optional<double> Grown() {
        const double saved = base_ + static_cast<double>(pump.Written());
        if (saved == shown_)
            return std::nullopt;
        shown_ = saved;
        return saved;
    }

    void progressed() {
        if (const std::optional<double> saved = Grown())
            handlers_.saved(*saved, true);
    }

    // The window hears of the file's last length first, also when the body
    // ends in an error: what it shows is what the file holds.
    void ended() {
        const auto [end, saved] = End(*body_, *written_);
        if (!handlers_.saved(saved, false))
            return;
        switch (end) {
        case rt::BodyPump::End::Done:
            handlers_.done();
            return;
        case rt::BodyPump::End::WriteFailed:
            handlers_.unwritable();
            return;
        case rt::BodyPump::End::Malformed:
            handlers_.malformed();
            return;
        case rt::BodyPump::End::Reset:
        case rt::BodyPump::End::Cut:
            handlers_.lost(rt::TCPSocket::ErrorLost, true);
            return;
        case rt::BodyPump::End::Closed:
            handlers_.lost(rt::TCPSocket::ErrorLost, false);
            return;
        case rt::BodyPump::End::ReadFailed:
        case rt::BodyPump::End::None:
            handlers_.lost(rt::TCPSocket::ErrorOther, false);
            return;
        }
    }

    struct Ending {
        rt::BodyPump::End end;
        // The file's length.
        double saved;
    };
    // The pump's end, taken once: the pump stopped, its bytes counted into
    // the body, the stream's length asked of the file again.
    Ending End(BodyReader& body, StreamLength& written) {
        const rt::BodyPump::End end = pump.Ending();
        const auto got = static_cast<double>(pump.Written());
        pump.Stop();
        written.Forget();
        if (const std::optional<rt::ChunkedDecoder>& chunks = pump.Chunks())
            body.Count(got, *chunks);
        else
            body.Count(std::max(0.0, got - delivered_));
        const double saved = base_ + got;
        shown_ = saved;
        return {end, saved};
    }

    BodyReader* body_ = nullptr;
    StreamLength* written_ = nullptr;
    Handlers handlers_;
    double base_ = 0;
    double shown_ = 0;
    double delivered_ = 0;
};

// The news of a pumped body's length as both engines take it: bytes that
// come start the time-out's silence again, the engine's count of saved bytes
// follows the file, and the window is told; false when the owner ended or
// started the engine anew from inside its handler. An engine lets it in as
// a friend.
struct PumpedSaved {
    template <class Engine> static bool Tell(Engine& engine, double saved, bool running) {
        if (running)
            engine.armTimer();
        engine.TotalSaveSize = saved;
        const auto w = engine.watch();
        engine.I_FileSize(engine.TotalFileSize, engine.TotalSaveSize);
        return !engine.gone(w);
    }

    // The handlers both engines bind their pump with: the news of the
    // length above, and an unwritable file or a malformed chunk ending the
    // download with the errors the engine's own reads give them. Only what
    // a whole body and a lost connection lead to is the engine's own.
    template <class Engine>
    static PumpedBody::Handlers For(Engine& engine, std::function<void()> done,
                                    std::function<void(int code, bool reset)> lost) {
        return {
            .saved = [&engine](double saved, bool running) { return Tell(engine, saved, running); },
            .done = std::move(done),
            .unwritable = [&engine] { engine.MP_Error(DownloadErrors::FileUnusable, 0); },
            .malformed = [&engine] { engine.MP_Error(DownloadErrors::SocketError, 0); },
            .lost = std::move(lost)};
    }
};
