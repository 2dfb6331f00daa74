// The response head gathered from any bytes: the same state, head, body and
// status whether they come in one read, byte by byte or cut in two.
#include "FuzzCheck.h"

#include "net/ResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Only the state has to agree for every outcome. The getters are compared in Complete and NeedMore
// alone, since what a refused head leaves behind may depend on how the bytes were cut.
void same(const ResponseHead& a, const ResponseHead& b) {
    FUZZ_CHECK(a.state() == b.state());
    if (a.state() == ResponseHead::State::Complete || a.state() == ResponseHead::State::NeedMore) {
        FUZZ_CHECK(a.Head() == b.Head());
        FUZZ_CHECK(a.Body() == b.Body());
        FUZZ_CHECK(a.Status() == b.Status());
        FUZZ_CHECK(a.InterimBytes() == b.InterimBytes());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ResponseHead whole;
    whole.Feed(bytes);
    // Holds in every state, hence the one byte of slack; a complete head must keep to the limit
    // itself.
    FUZZ_CHECK(whole.Head().size() <= ResponseHead::kMaxHeadBytes + 1);
    FUZZ_CHECK(whole.Status() >= 0 && whole.Status() <= 999);
    if (whole.Complete()) {
        FUZZ_CHECK(whole.Head().size() <= ResponseHead::kMaxHeadBytes);
        FUZZ_CHECK(whole.Head().ends_with("\r\n\r\n"));
        // No byte is lost or counted twice.
        FUZZ_CHECK(whole.InterimBytes() + whole.Head().size() + whole.Body().size() == size);
        FUZZ_CHECK(ResponseHead::StatusOf(whole.Head()) > 0);
    }

    ResponseHead byByte;
    for (const char c : bytes)
        byByte.Feed(std::string_view(&c, 1));
    same(whole, byByte);

    // The remainder by size + 1 lets the cut fall anywhere from 0 to size: three bytes starting
    // with 7 give 7 % 4 = 3, so the second read is empty.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    ResponseHead two;
    two.Feed(bytes.substr(0, cut));
    two.Feed(bytes.substr(cut));
    same(whole, two);
    return 0;
}
