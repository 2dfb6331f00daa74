/*
 * Start picks the framing and clears the counts; each read then passes through Feed or Take, which
 * keep the body bytes, add them to delivered_ and answer with state(). An UntilClose body never
 * reports Done, so the client must take the closed connection as its end.
 */
#include "net/BodyReader.h"

#include <algorithm>

void BodyReader::Start(Framing framing, double length) {
    framing_ = framing;
    // A negative length counts as 0, a body that is Done at once.
    length_ = framing == Framing::Length ? std::max(0.0, length) : 0;
    delivered_ = 0;
    chunks_.Reset();
}

BodyReader::State BodyReader::state() const {
    switch (framing_) {
    case Framing::Length:
        return delivered_ >= length_ ? State::Done : State::More;
    case Framing::Chunked:
        if (chunks_.Malformed())
            return State::Malformed;
        return chunks_.Done() ? State::Done : State::More;
    case Framing::UntilClose:
        break;
    }
    return State::More;
}

BodyReader::State BodyReader::Feed(std::string_view bytes, std::string& out) {
    switch (framing_) {
    case Framing::Length: {
        const double room = Remaining();
        if (room <= 0)
            break;
        // With a length of 100 and 90 delivered, a read of 25 bytes keeps 10.
        if (static_cast<double>(bytes.size()) > room)
            bytes = bytes.substr(0, static_cast<std::size_t>(room));
        out.append(bytes);
        delivered_ += static_cast<double>(bytes.size());
        break;
    }
    case Framing::Chunked: {
        const std::size_t before = out.size();
        chunks_.Feed(bytes, out);
        // `out` may already hold earlier bytes, so only its growth is counted.
        delivered_ += static_cast<double>(out.size() - before);
        break;
    }
    case Framing::UntilClose:
        out.append(bytes);
        delivered_ += static_cast<double>(bytes.size());
        break;
    }
    return state();
}

BodyReader::State BodyReader::Take(std::string& bytes) {
    switch (framing_) {
    case Framing::Length: {
        // Count can push delivered_ past the length; a negative room must not reach the cast to
        // size_t.
        const double room = std::max(0.0, Remaining());
        if (static_cast<double>(bytes.size()) > room)
            bytes.resize(static_cast<std::size_t>(room));
        delivered_ += static_cast<double>(bytes.size());
        break;
    }
    case Framing::Chunked: {
        std::string decoded;
        // Feed adds to delivered_ itself; adding here would count the bytes twice.
        Feed(bytes, decoded);
        bytes.swap(decoded);
        break;
    }
    case Framing::UntilClose:
        delivered_ += static_cast<double>(bytes.size());
        break;
    }
    return state();
}
