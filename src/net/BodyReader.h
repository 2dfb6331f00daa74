#pragma once
#include "runtime/ChunkedDecoder.h"

#include <string>
#include <string_view>

// Delivers the body of one answer from the bytes of its connection, however
// the reads cut them: a body of an announced length ends at that length (the
// bytes a peer sends past it are never body), a chunked body is decoded and
// ends after its last chunk, and a body without either ends with the
// connection. Owns no socket or file; the client writes what it is handed.
class BodyReader {
public:
    enum class Framing { UntilClose, Length, Chunked };
    enum class State { More, Done, Malformed };

    // A new body. `length` counts for Framing::Length only; a length of 0 is
    // a body that is complete before its first byte.
    void Start(Framing framing, double length = 0);
    void Reset() { Start(Framing::UntilClose); }

    // Appends the body bytes of `bytes` to `out` and tells where the body
    // stands. Bytes after the end (and all once Malformed) are dropped.
    State Feed(std::string_view bytes, std::string& out);
    // The same in place: `bytes` keeps only its body bytes (decoded), without
    // a copy for a body that is not chunked.
    State Take(std::string& bytes);

    // Counts `bytes` body bytes that were delivered around the reader (read
    // straight into the file by a reader of the client's own, which stops at
    // Remaining()): a body not chunked only.
    void Count(double bytes) { delivered_ += bytes; }
    // A chunked body: the decoding as it stands, for a reader of the
    // client's own to go on with, and, once that reader is done, the
    // `bytes` of data it delivered and its decoding as it left it.
    const rt::ChunkedDecoder& Chunks() const { return chunks_; }
    void Count(double bytes, const rt::ChunkedDecoder& chunks) {
        delivered_ += bytes;
        chunks_ = chunks;
    }

    Framing framing() const { return framing_; }
    State state() const;
    bool Done() const { return state() == State::Done; }
    bool Malformed() const { return state() == State::Malformed; }
    // Body bytes handed on so far (decoded bytes of a chunked body).
    double Delivered() const { return delivered_; }
    // Framing::Length: the bytes still to come.
    double Remaining() const { return length_ - delivered_; }

private:
    Framing framing_ = Framing::UntilClose;
    double length_ = 0;
    double delivered_ = 0;
    rt::ChunkedDecoder chunks_;
};
