#pragma once
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// The whole answer of a page client (myHttpSocket, CookieSocket), gathered in
// the client's own buffer and handed whole to its status handlers. Interim
// answers before it are passed over. The head is read once its blank line has
// come (or once kHeadWindow bytes have come without one); the answer is
// complete when its body reaches the announced Content-Length (the bytes a
// peer sends past it are cut off), when it passes the client's size limit
// (cut at the limit),
// or, without a length, when the server closes (or a read finds the body
// still empty). The client's fields keep what their names say: HeaderCheck
// the head was read, NonLengthCheck no length was announced, CLength the
// announced length.
class PageAnswer {
public:
    static constexpr std::size_t kHeadWindow = 2048;

    struct Fields {
        std::string& buffer;
        bool& headerCheck;
        bool& nonLengthCheck;
        double& cLength;
        // Set when the answer is complete because it reached the limit and
        // lost what came past it (not when its announced length ends there).
        bool* cut = nullptr;
    };
    enum class State {
        NeedMore,
        // Complete with the read that completed the head.
        CompleteWithHead,
        // Complete with a later read.
        Complete,
        // No HTTP answer, or one whose length cannot be known (two different
        // Content-Length values, a negative one): error 5.
        Unusable,
    };
    // Adds one read to the buffer and tells where the answer stands. An
    // answer that passes the limit ends at the limit itself, the same for
    // every way its reads fall.
    static State Take(Fields f, std::string_view data,
                      std::size_t limit = std::numeric_limits<std::size_t>::max());

    // Whether the end of the connection (code, rt::TCPSocket's) completes an
    // answer without a length: a close or reset by the peer once the tunnel,
    // if any, stands.
    static bool EndsAnswer(int code, bool nonLengthCheck, bool tunnelSettingUp);

    // Cuts buffer to limit; whether it was longer.
    static bool CutAt(std::string& buffer, std::size_t limit);

    // The bytes of the buffer after the head's blank line.
    static std::size_t BodyLength(const std::string& buffer);
};
