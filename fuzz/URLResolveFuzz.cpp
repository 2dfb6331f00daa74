// Redirect targets and meta refreshes from any text: the resolvers, the tag
// reader and the address scan never read out of bounds, whatever the page or
// the Location. Pages come in each encoding a page is read in: decoded they
// are UTF-8, and every link of theirs resolved with its query in the page's
// encoding is an http or https URL of ASCII and UTF-8 alone, or none.
#include "FuzzCheck.h"

#include "common/HtmlEntities.h"
#include "common/HtmlTags.h"
#include "common/TextCharset.h"
#include "common/WebURL.h"
#include "net/MetaRefresh.h"
#include "net/RedirectResolver.h"
#include "net/URLListup.h"
#include "runtime/TextEncoding.h"
#include "runtime/WebEncoding.h"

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
    const std::optional<std::string> target = MetaRefresh::Target(myglobal::MG_PageText(rest).text);
    const std::string resolved = MetaRefresh::Resolved(rest, base, secure);
    FUZZ_CHECK(target || resolved.empty());
    // The page in one of the encodings, picked by the first byte.
    static constexpr const char* kCharsets[] = {"UTF-8", "Shift_JIS", "EUC-JP", "ISO-2022-JP",
                                                "windows-1252"};
    const char* charset = kCharsets[size > 0 ? (data[0] >> 1) % 5 : 0];
    const std::string text = rt::DecodeWebText(rest, charset);
    FUZZ_CHECK(rt::IsValidUTF8(text));
    const std::string query = rt::PercentEncodeAfterEncoding(text, charset, rt::PercentSet::Unsafe);
    for (const char c : query)
        FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F);
    for (HtmlTags links(text); const std::optional<HtmlTags::Tag> tag = links.Next();) {
        for (const HtmlTags::Attribute& a : tag->attributes) {
            const std::string url = WebURL::Resolve(base, links.URL(a), charset);
            FUZZ_CHECK(url.empty() || WebURL::IsWebScheme(WebURL::SchemeOf(url)));
            // A base is program text (a page's URL), UTF-8 as the page is.
            FUZZ_CHECK(!rt::IsValidUTF8(base) || rt::IsValidUTF8(url));
        }
    }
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
