// The header readers over any head, as the clients call them once the head
// is gathered (fed byte by byte here, so the head is the one a slow peer
// gives): nothing read past the head, no undefined conversion.
#include "FuzzCheck.h"

#include "net/HeaderFields.h"
#include "net/ResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ResponseHead head;
    for (const char c : bytes)
        head.Feed(std::string_view(&c, 1));
    // Every reader is called on the gathered head and on the raw bytes (a
    // caller may hold a whole buffered response).
    for (const std::string_view h : {std::string_view(head.Head()), bytes}) {
        const auto length = HeaderFields::ContentLength(h);
        FUZZ_CHECK(length.found || !length.invalid);
        HeaderFields::Chunked(h);
        HeaderFields::ContentRange(h);
        HeaderFields::ContentType(h);
        HeaderFields::LastModified(h);
        // The validator is sent back in a request header: one line's value.
        const std::string validator = HeaderFields::RangeValidator(h);
        FUZZ_CHECK(validator.find_first_of("\r\n") == std::string::npos);
        const auto location = HeaderFields::Location(h);
        FUZZ_CHECK(location.value.size() <= 1024);
        HeaderFields::SetCookieValues(h);
        FUZZ_CHECK(HeaderFields::Fold(h, "Content-Length:").size() == h.size());
    }
    return 0;
}
