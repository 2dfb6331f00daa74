// A chunked body decoded from any bytes: the same data and state whether
// they come in one read, byte by byte or cut in two.
#include "FuzzCheck.h"

#include "runtime/ChunkedDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using rt::ChunkedDecoder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ChunkedDecoder whole;
    std::string wholeOut;
    whole.Feed(bytes, wholeOut);
    // Data is never more than what came in.
    FUZZ_CHECK(wholeOut.size() <= size);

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
