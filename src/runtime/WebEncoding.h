#pragma once
#include <string>
#include <string_view>

// Pages, their links and the queries and forms sent back to them, in the
// encodings a browser reads them in: Shift_JIS, EUC-JP, ISO-2022-JP and
// windows-1252 by the Encoding Standard's decoders, encoders and index
// tables (src/runtime/indexes/), so that a page reads here as it reads in a
// browser and a query goes out in the bytes a browser sends. The other
// readers of outside text (files, chat, file names) keep TextEncoding's
// converters, which also take the vendor variants (EUC-JP-MS's JIS X 0212
// rows, ISO-2022-JP's half-width katakana by SO/SI) that browsers refuse.
// UTF-8 is UTF-8; any other charset goes to TextEncoding's converters.
namespace rt {

// Whether charset (any label rt::CanonicalCharset knows) is read by the
// tables here.
bool IsWebTableEncoding(std::string_view charset);

// A fetched page's bytes in UTF-8, decoded as a browser decodes a page in
// charset: a byte sequence the encoding does not define becomes U+FFFD and
// the bytes after it are read on. UTF-8 (also for an empty charset) loses its
// byte order mark; a charset the tables do not read is converted by
// rt::ToUTF8.
std::string DecodeWebText(std::string_view bytes, std::string_view charset);

// Which bytes of the encoded text go percent-encoded.
enum class PercentSet {
    // Controls, the space, '"', "#", "'", "<", ">" and every byte past
    // ASCII: a URL's query (the bytes no request line carries as they are,
    // and those a query cannot hold as they are).
    Unsafe,
    // application/x-www-form-urlencoded: all but ASCII letters, digits and
    // "*-._" (a space as "+").
    Form,
};

// utf8 encoded in charset and percent-encoded as the URL Standard does it
// ("percent-encode after encoding"): the bytes of the set as "%" and two
// upper-case hex digits, a character the encoding cannot hold as
// "%26%23" + its decimal code point + "%3B" (the character reference a
// browser sends for it), an invalid UTF-8 byte as U+FFFD is. UTF-8, UTF-16
// and an empty charset encode as UTF-8.
std::string PercentEncodeAfterEncoding(std::string_view utf8, std::string_view charset,
                                       PercentSet set);

} // namespace rt
