#pragma once
#include <string>
#include <string_view>

namespace URIed {

// The one decoder of character references of the program: every reader of
// a page's values and texts asks it.
//
// The text of an attribute value as a browser reads it, in UTF-8: every
// character reference decoded the way HTML decodes one inside an attribute.
// A numeric reference ("&#38;", "&#x2F;") needs no ";"; a code of none or
// past Unicode gives U+FFFD, one of 128 to 159 the windows-1252 character.
// A named one is any name of HTML's table ("&amp;", "&lbrack;",
// "&NotEqualTilde;", which stands for two characters), the longest that the
// reference begins with; the old names HTML reads without their ";" ("&amp",
// "&copy") are decoded so too, unless a letter, digit or "=" comes next
// ("?a=1&copy=2" stays as written, as browsers keep it). Any other "&" is
// kept.
std::string HtmlAttributeText(std::string_view raw);

// Running text (an element's content, a textarea's, an option's) as a
// browser reads it: the references decoded as in HtmlAttributeText, except
// that an old name without its ";" is decoded whatever follows it, the
// longest such name that starts the reference ("&copy2" is "©2", "&notit;"
// is "¬it;").
std::string HtmlText(std::string_view raw);

} // namespace URIed
