// Redirect targets and meta refreshes from any text: the resolvers and the
// address scan never read out of bounds, whatever the page or the Location.
#include "FuzzCheck.h"

#include "net/RedirectResolver.h"
#include "net/URLListup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line is the base, the rest the value or page.
    const std::size_t nl = bytes.find('\n');
    const std::string_view base = bytes.substr(0, nl);
    const std::string_view rest =
        nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    const bool secure = size > 0 && (data[0] & 1);
    RedirectResolver::Resolve(rest, base, secure);
    const std::string first = URLListup::First(bytes);
    FUZZ_CHECK(first.empty() || first.starts_with("http://"));
    URLListup::Address(bytes, secure);
    URLListup::MetaTarget(rest);
    URLListup::MetaTargetResolved(rest, base, secure);
    return 0;
}
