// Any text made a name: valid UTF-8, at most 255 bytes, no separator or
// control character, no bidirectional override, never "." or "..", and
// cleaning again changes nothing; its numbered forms fit as well.
#include "FuzzCheck.h"

#include "net/NameCleaning.h"
#include "runtime/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool hasForbidden(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return true;
        // C1 controls: U+0080..U+009F are C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;
        // U+202A..U+202E: E2 80 AA..AE; U+2066..U+2069: E2 81 A6..A9.
        if (c == 0xE2 && i + 2 < s.size()) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            const auto b2 = static_cast<unsigned char>(s[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) ||
                (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))
                return true;
        }
    }
    return false;
}

void checkName(const std::string& name) {
    FUZZ_CHECK(name.size() <= NameSafety::kMaxNameBytes);
    FUZZ_CHECK(rt::IsValidUTF8(name));
    FUZZ_CHECK(!hasForbidden(name));
    FUZZ_CHECK(name != "." && name != "..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string clean = NameSafety::CleanName(bytes);
    checkName(clean);
    FUZZ_CHECK(NameSafety::CleanName(clean) == clean);
    if (!clean.empty()) {
        for (const int n : {1, 99, 10000}) {
            const std::string numbered = NameSafety::NumberedName(clean, n);
            checkName(numbered);
            FUZZ_CHECK(!numbered.empty() && numbered != clean);
            FUZZ_CHECK(NameSafety::CleanName(numbered) == numbered);
        }
    }
    return 0;
}
