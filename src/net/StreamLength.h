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

    // Appends bytes to the stream; false when there is none or it failed.
    bool Write(rt::BinaryStream* stream, const std::string& bytes) {
        if (bytes.empty())
            return true;
        if (!stream || !stream->Write(bytes))
            return false;
        Of(stream);
        length_ += static_cast<double>(bytes.size());
        return true;
    }

private:
    const rt::BinaryStream* of_ = nullptr;
    double length_ = 0;
};
