// Redirect targets and meta refreshes from any text: the resolvers, the tag
// reader and the address scan never read out of bounds, whatever the page or
// the Location.
#include "FuzzCheck.h"

#include "common/HtmlEntities.h"
#include "common/HtmlTags.h"
#include "net/MetaRefresh.h"
#include "net/RedirectResolver.h"
#include "net/URLListup.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The tag reader gives way to the event loop as a cooperative thread does;
// the fuzzer runs it on a plain stack, where a yield does nothing.
namespace rt::detail {
std::atomic<bool> sliceOver{false};
void yieldNow() {}
} // namespace rt::detail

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
    for (const std::string& listed : URLListup::Every(bytes))
        FUZZ_CHECK(listed.starts_with("http://") && listed.size() > 7);
    URIed::HtmlText(rest);
    URIed::HtmlAttributeText(rest);
    HtmlTags::BaseHref(rest);
    const std::optional<std::string> target = MetaRefresh::Target(rest);
    const std::string resolved = MetaRefresh::Resolved(rest, base, secure);
    FUZZ_CHECK(target || resolved.empty());
    for (HtmlTags everywhere(rest, HtmlTags::Reach::Everywhere); everywhere.Next();) {
    }
    HtmlTags tags(rest);
    while (const std::optional<HtmlTags::Tag> tag = tags.Next()) {
        FUZZ_CHECK(tag->begin < tag->end && tag->end <= rest.size());
        for (const HtmlTags::Attribute& a : tag->attributes) {
            FUZZ_CHECK(a.valueBegin <= a.valueEnd && a.valueEnd <= rest.size());
            tags.URL(a);
        }
    }
    return 0;
}
