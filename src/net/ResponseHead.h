#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Gathers the head of one HTTP response from the bytes of its connection as
// they arrive, however the reads cut it: the head is complete at the first
// CR LF CR LF, and no byte of it ever counts as body. Owns no socket; one
// object per response (Reset for the next).
//
// An answer whose first bytes are not "HTTP" (letter case ignored) is told as
// soon as they arrive; a complete head whose status is not three digits is
// no HTTP answer either. A head longer than kMaxHeadBytes (its blank line
// included) is refused, so a peer cannot make the head grow without bound;
// the verdict is the same whether the head comes in one read or byte by byte.
//
// Interim answers (1xx other than 101: "100 Continue", "103 Early Hints")
// that come before the final answer are passed over: Head is the final
// answer's, and the interim heads count toward the limit with it.
class ResponseHead {
public:
    enum class State { NeedMore, Complete, NotHTTP, TooLong };

    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

    // Takes the next bytes of the connection. Until the head is complete they
    // are added to it; the bytes after its blank line, and everything fed
    // once it is complete, are body (see Body). NotHTTP and TooLong are final.
    State Feed(std::string_view bytes);
    State state() const { return state_; }
    bool Complete() const { return state_ == State::Complete; }

    // The head: status line and header lines, up to and including the first
    // CR LF CR LF. What has arrived so far before it is complete.
    const std::string& Head() const { return head_; }
    // The body bytes received with or after the head, not taken yet.
    const std::string& Body() const { return body_; }
    std::string TakeBody();
    // The bytes of the interim answers passed over before Head.
    std::size_t InterimBytes() const { return skipped_; }

    // The status of the head so far (see StatusOf).
    int Status() const;

    // The status of a response that begins with its status line: the three
    // bytes at positions 10 to 12 ("HTTP/1.1 404 Not Found" gives 404) when
    // they are three decimal digits followed by a space, CR, LF or the end of
    // the text; 0 otherwise ("HTTP/1.1 9e9", "HTTP/1.1 20 OK", "HTTP/1.1
    // 2000"), which is never read as a number of some other form.
    static int StatusOf(std::string_view response);
    // An interim answer, which a final one follows on the same connection:
    // 1xx other than 101 (a switch of protocols ends HTTP on the connection).
    static bool Interim(int status);
    // The length of the complete interim answers at the start of `bytes`: the
    // bytes a reader that gathers the whole answer drops before its head.
    static std::size_t InterimLength(std::string_view bytes);

    void Reset();

private:
    std::string head_;
    std::string body_;
    std::size_t scanned_ = 0;
    // Bytes of the interim heads passed over.
    std::size_t skipped_ = 0;
    State state_ = State::NeedMore;
};
