#pragma once
#include <string_view>

namespace URIed {

// The code point of an HTML 4 named character reference ("amp", "eacute",
// "hellip"; letter case counts, as in HTML), 0 for a name it does not know.
char32_t HtmlEntityCodePoint(std::string_view name);

} // namespace URIed
