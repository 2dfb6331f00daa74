// The server's file name from any head: a name is only reported when it
// cleans to a usable one, and it is always UTF-8; the head gathered byte by
// byte gives the same name as the head in one read.
#include "FuzzCheck.h"

#include "net/ContentDisposition.h"
#include "net/NameCleaning.h"
#include "net/ResponseHead.h"
#include "runtime/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string fromValue = ContentDisposition::FileNameOfValue(bytes);
    FUZZ_CHECK(fromValue.empty() || !NameSafety::CleanName(fromValue).empty());
    FUZZ_CHECK(rt::IsValidUTF8(fromValue));

    ResponseHead whole;
    whole.Feed(bytes);
    ResponseHead byByte;
    for (const char c : bytes)
        byByte.Feed(std::string_view(&c, 1));
    if (whole.Complete()) {
        FUZZ_CHECK(byByte.Complete());
        const auto a = ContentDisposition::FileName(whole.Head());
        const auto b = ContentDisposition::FileName(byByte.Head());
        FUZZ_CHECK(a.found == b.found && a.fileName == b.fileName);
        FUZZ_CHECK(a.found == !a.fileName.empty());
        if (a.found)
            FUZZ_CHECK(!NameSafety::CleanName(a.fileName).empty());
    }
    return 0;
}
