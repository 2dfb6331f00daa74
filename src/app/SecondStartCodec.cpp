#include "app/SecondStartCodec.h"

#include "runtime/Text.h"
#include "runtime/TextEncoding.h"

#include <array>
#include <cstdint>

namespace app {

namespace {

constexpr std::array<std::string_view, 4> kVerbs = {"uamw", "uasw", "extu", "odoc"};

bool hasControlCharacter(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

std::string lengthPrefix(std::size_t n) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(n & 0xFF);
        n >>= 8;
    }
    return out;
}

} // namespace

std::string SecondStartCodec::Encode(const SecondStartMessage& message) {
    const std::string body = message.verb + '\t' + message.argument;
    return lengthPrefix(body.size()) + body;
}

std::string SecondStartCodec::EncodeEnd() {
    return lengthPrefix(0);
}

std::string SecondStartCodec::Check(const SecondStartMessage& message) {
    bool known = false;
    for (std::string_view v : kVerbs)
        known = known || message.verb == v;
    if (!known)
        return "unknown verb";
    if (message.verb.size() + 1 + message.argument.size() > kMaxRecord)
        return "record too long";
    if (!rt::IsValidUTF8(message.argument))
        return "argument is not UTF-8";
    // A download window's text may hold several URLs, one a line (CR); the
    // lines themselves hold no control characters.
    const bool lines = message.verb == "uamw" || message.verb == "uasw";
    for (std::string_view line : lines ? rt::SplitFieldsB(message.argument, "\r")
                                       : std::vector<std::string>{message.argument})
        if (hasControlCharacter(line))
            return "control character in argument";
    if (message.verb == "odoc" && (message.argument.empty() || message.argument[0] != '/'))
        return "document path is not absolute";
    return {};
}

std::string SecondStartCodec::CheckBatch(const std::vector<SecondStartMessage>& messages) {
    if (messages.size() > kMaxMessages)
        return "too many records";
    std::size_t bytes = 0;
    for (const SecondStartMessage& m : messages) {
        if (std::string reason = Check(m); !reason.empty())
            return reason;
        bytes += 4 + m.verb.size() + 1 + m.argument.size();
    }
    return bytes > kMaxBatch ? "batch too long" : std::string();
}

void SecondStartCodec::Feed(std::string_view bytes) {
    if (!refusal_.empty() || ended_)
        return;
    // Drop what was consumed before growing the buffer, so a long batch of
    // records does not keep every record in memory.
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
}

SecondStartCodec::Result SecondStartCodec::refuse(std::string reason) {
    refusal_ = std::move(reason);
    buffer_.clear();
    pos_ = 0;
    return {Status::Refused, {}, refusal_};
}

SecondStartCodec::Result SecondStartCodec::Next() {
    if (!refusal_.empty())
        return {Status::Refused, {}, refusal_};
    if (ended_)
        return {Status::End, {}, {}};
    if (buffer_.size() - pos_ < 4)
        return {};
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
        length = (length << 8) | static_cast<unsigned char>(buffer_[pos_ + i]);
    if (length == 0) {
        ended_ = true;
        pos_ += 4;
        return {Status::End, {}, {}};
    }
    // Refused on the length alone: an oversized record is never buffered.
    if (length > kMaxRecord)
        return refuse("record too long");
    if (buffer_.size() - pos_ - 4 < length)
        return {};
    const std::string_view body(buffer_.data() + pos_ + 4, length);
    pos_ += 4 + length;
    // Checked once the record is whole, so that a sender that stays within
    // the bounds of a record has written all it meant to before it hears.
    if (++records_ > kMaxMessages)
        return refuse("too many records");
    batchBytes_ += 4 + length;
    if (batchBytes_ > kMaxBatch)
        return refuse("batch too long");
    const std::size_t tab = body.find('\t');
    if (tab == std::string_view::npos)
        return refuse("record without a verb");
    SecondStartMessage message{std::string(body.substr(0, tab)), std::string(body.substr(tab + 1))};
    std::string reason = Check(message);
    if (!reason.empty())
        return refuse(std::move(reason));
    return {Status::Message, std::move(message), {}};
}

} // namespace app
