#include "net/PageAnswer.h"

#include "net/HeaderFields.h"
#include "net/ResponseHead.h"
#include "runtime/TCPSocket.h"
#include "runtime/Text.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
// A connection reset by the peer: it ends a page without length like a close.
constexpr int kConnectionReset = 104;

// The announced length, read from the head alone within the window, so a
// body that spells the header name is never read as one.
HeaderFields::Number announced(const std::string& buffer) {
    std::string_view lead = std::string_view(buffer).substr(0, PageAnswer::kHeadWindow);
    lead = lead.substr(0, lead.find(kBlankLine));
    return HeaderFields::ContentLength(lead);
}

} // namespace

std::size_t PageAnswer::BodyLength(const std::string& buffer) {
    const std::size_t at = buffer.find(kBlankLine);
    if (at == std::string::npos)
        return buffer.size() > 3 ? buffer.size() - 3 : 0;
    return buffer.size() - at - kBlankLine.size();
}

PageAnswer::State PageAnswer::Take(Fields f, std::string_view data, std::size_t limit) {
    f.buffer += data;
    const bool first = !f.headerCheck;
    // Interim answers before the final one are no part of the page.
    if (first)
        f.buffer.erase(0, ResponseHead::InterimLength(f.buffer));
    const bool over = CutAt(f.buffer, limit);
    if (first) {
        const std::size_t n = std::min<std::size_t>(f.buffer.size(), 4);
        if (!rt::EqualsCI(std::string_view(f.buffer).substr(0, n), std::string_view("HTTP", n)))
            return State::Unusable;
        // The head is read once it is whole, however the reads cut it.
        if (f.buffer.find(kBlankLine) == std::string::npos && f.buffer.size() < kHeadWindow &&
            !over)
            return State::NeedMore;
        f.headerCheck = true;
    }
    const HeaderFields::Number length = announced(f.buffer);
    if (length.invalid)
        return State::Unusable;
    const double body = static_cast<double>(BodyLength(f.buffer));
    if (!f.nonLengthCheck && length.found && length.value > 0) {
        f.cLength = length.value;
        if (f.cLength > body && !over)
            return State::NeedMore;
        // The body ends at its length, however the reads cut it.
        if (f.cLength < body)
            f.buffer.resize(f.buffer.size() - static_cast<std::size_t>(body - f.cLength));
        if (f.cut && f.cLength > body)
            *f.cut = true;
        return first ? State::CompleteWithHead : State::Complete;
    }
    f.nonLengthCheck = true;
    f.cLength = body + 1;
    if (first && !over)
        return State::NeedMore;
    if (over && f.cut)
        *f.cut = true;
    return over || body == 0 ? State::Complete : State::NeedMore;
}

bool PageAnswer::CutAt(std::string& buffer, std::size_t limit) {
    if (buffer.size() <= limit)
        return false;
    buffer.resize(limit);
    return true;
}

bool PageAnswer::EndsAnswer(int code, bool nonLengthCheck, bool tunnelSettingUp) {
    return (code == rt::TCPSocket::ErrorLost || code == kConnectionReset) && nonLengthCheck &&
           !tunnelSettingUp;
}
