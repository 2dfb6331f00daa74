// A chunked body decoded from any bytes: the same data and state whether
// they come in one read, byte by byte or cut in two; and the same as a plain
// reading of the whole bytes by the coding's grammar, so that a body is
// complete only where its framing is.
#include "FuzzCheck.h"

#include "runtime/ChunkedDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using rt::ChunkedDecoder;
using State = ChunkedDecoder::State;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What the grammar makes of all of `bytes` at once: chunk = size (1 to 15
// hex digits) blanks [";" extension without CR] CR LF, data, CR LF; the
// last chunk has a size of 0. A line counts with its CR LF against the
// decoder's limit; bytes that end before the body does leave it unfinished.
struct Reading {
    State state;
    std::string data;
};

Reading readWhole(std::string_view bytes) {
    Reading r{State::SizeLine, {}};
    std::size_t at = 0;
    for (;;) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t lineEnd = lf == std::string_view::npos ? bytes.size() : lf + 1;
        if (lineEnd - at > ChunkedDecoder::kMaxLineBytes)
            return {State::Malformed, r.data};
        if (lf == std::string_view::npos)
            return {State::SizeLine, r.data};
        if (lf == at || bytes[lf - 1] != '\r')
            return {State::Malformed, r.data};
        const std::string_view line = bytes.substr(at, lf - 1 - at);
        std::size_t i = 0;
        std::uint64_t size = 0;
        while (i < line.size() && hexValue(line[i]) >= 0) {
            if (i == 15)
                return {State::Malformed, r.data};
            size = size * 16 + static_cast<std::uint64_t>(hexValue(line[i]));
            ++i;
        }
        if (i == 0)
            return {State::Malformed, r.data};
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < line.size() && (line[i] != ';' || line.find('\r', i) != std::string_view::npos))
            return {State::Malformed, r.data};
        if (size == 0)
            return {State::Done, r.data};
        at = lf + 1;
        if (bytes.size() - at < size) {
            r.data.append(bytes.substr(at));
            return {State::Data, r.data};
        }
        r.data.append(bytes.substr(at, size));
        at += size;
        for (const char end : {'\r', '\n'}) {
            if (at == bytes.size())
                return {State::DataEnd, r.data};
            if (bytes[at] != end)
                return {State::Malformed, r.data};
            ++at;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ChunkedDecoder whole;
    std::string wholeOut;
    whole.Feed(bytes, wholeOut);
    // Data is never more than what came in.
    FUZZ_CHECK(wholeOut.size() <= size);
    const Reading grammar = readWhole(bytes);
    FUZZ_CHECK(whole.state() == grammar.state);
    FUZZ_CHECK(wholeOut == grammar.data);

    ChunkedDecoder byByte;
    std::string byByteOut;
    for (const char c : bytes)
        byByte.Feed(std::string_view(&c, 1), byByteOut);
    FUZZ_CHECK(whole.state() == byByte.state());
    FUZZ_CHECK(wholeOut == byByteOut);

    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    ChunkedDecoder two;
    std::string twoOut;
    two.Feed(bytes.substr(0, cut), twoOut);
    // A copy goes on where the first reader left off, decoding the rest in
    // its own buffer, in place, as the body's reader on its thread does.
    ChunkedDecoder handedOver = two;
    std::string rest(bytes.substr(cut));
    std::string handedOut = twoOut;
    handedOut.append(rest.data(), handedOver.Decode(rest.data(), rest.size()));
    two.Feed(bytes.substr(cut), twoOut);
    FUZZ_CHECK(whole.state() == two.state());
    FUZZ_CHECK(wholeOut == twoOut);
    FUZZ_CHECK(whole.state() == handedOver.state());
    FUZZ_CHECK(wholeOut == handedOut);
    return 0;
}
