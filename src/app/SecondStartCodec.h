#pragma once
#include "app/SecondStartMessage.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The wire form of the messages a second start hands to the running copy,
// and its incremental reader. Each record is its length as four bytes, most
// significant first, then the verb, a TAB and the argument in UTF-8; a record
// of length 0 ends the batch. The reader takes the bytes in chunks of any
// size and owns no socket.
//
// The running copy accepts only the four verbs of SecondStartMessage, records
// of at most kMaxRecord bytes, valid UTF-8 without control characters (C0,
// DEL or C1; "uamw" and "uasw" may hold several lines, separated by CR), and
// for "odoc" an absolute path, in batches within kMaxMessages and kMaxBatch.
// Anything else is refused and ends the reading: the rest of that connection
// is not looked at.
class SecondStartCodec {
public:
    // A batch is at most this many records, and at most this many bytes of
    // records (length prefixes included, the end record not): more than a
    // command line can hold, and a bound on what one connection costs the
    // running copy.
    static constexpr std::size_t kMaxMessages = 1024;
    static constexpr std::size_t kMaxBatch = 4 * 1024 * 1024;
    // One record may fill its batch: a window's text holds every URL that
    // followed one window option, however many, and goes to one window.
    static constexpr std::size_t kMaxRecord = kMaxBatch - 4;

    static std::string Encode(const SecondStartMessage& message);
    static std::string EncodeEnd();
    // Why the running copy refuses the message; empty when it accepts it.
    static std::string Check(const SecondStartMessage& message);
    // Why the running copy refuses the batch (one of its messages, or the
    // whole past its bounds); empty when it accepts it.
    static std::string CheckBatch(const std::vector<SecondStartMessage>& messages);

    enum class Status {
        NeedMore, // no whole record yet
        Message,  // Next's message holds a record that passed Check
        End,      // the batch is complete
        Refused,  // Next's reason says why; every later call answers Refused
    };
    struct Result {
        Status status = Status::NeedMore;
        SecondStartMessage message;
        std::string reason;
    };

    void Feed(std::string_view bytes);
    // The next record of what was fed so far.
    Result Next();

private:
    Result refuse(std::string reason);

    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t records_ = 0;
    std::size_t batchBytes_ = 0;
    bool ended_ = false;
    std::string refusal_;
};

} // namespace app
