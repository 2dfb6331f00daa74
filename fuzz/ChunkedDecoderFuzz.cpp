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
    two.Feed(bytes.substr(cut), twoOut);
    FUZZ_CHECK(whole.state() == two.state());
    FUZZ_CHECK(wholeOut == twoOut);
    return 0;
}
