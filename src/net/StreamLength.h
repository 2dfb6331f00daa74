#pragma once
#include "runtime/BinaryStream.h"

#include <string>

// The length of the file behind an engine's write stream. Asking the file at
// every read costs a flush and a stat, so it is asked once per stream and
// counted on from there as bytes are written.
class StreamLength {
public:
    // Forgets the stream and its length.
    void Reset() {
        of_ = nullptr;
        length_ = 0;
    }
    // The next question asks the file again (its stream was reopened).
    void Forget() { of_ = nullptr; }

    double Of(const rt::BinaryStream* stream) {
        if (of_ != stream) {
            of_ = stream;
            length_ = stream ? static_cast<double>(stream->Length()) : 0;
        }
        return length_;
    }

    // Appends bytes to the stream, handing them over (a stream writing
    // behind keeps them without a copy); `bytes` is left empty. False when
    // there is no stream or it failed.
    bool Write(rt::BinaryStream* stream, std::string&& bytes) {
        std::string taken = std::move(bytes);
        bytes.clear();
        if (taken.empty())
            return true;
        if (!stream)
            return false;
        Of(stream);
        const auto size = static_cast<double>(taken.size());
        if (!stream->Write(std::move(taken)))
            return false;
        length_ += size;
        return true;
    }

private:
    const rt::BinaryStream* of_ = nullptr;
    double length_ = 0;
};
