#pragma once
#include <string>

// Same-length rewrites of a page text before the byte-exact searches of the
// link extractors. Every rule replaces each occurrence of its word, in any
// ASCII letter case, by the spelling the searches look for; no byte changes
// its position, so a position found in the rewritten text is the position of
// the same byte in the page as received, and values are cut from there.
namespace URLALL {

// "SRC" -> "src".
std::string MP_RegEX_src(std::string text);
// "HREF" -> "href".
std::string MP_RegEX_href(std::string text);
// "FRAME" -> "frame".
std::string MP_RegEX_frame(std::string text);
// "<BR>" -> "<br>", then "JavaScript:" -> "javascript:".
std::string MP_RegEX_BR(std::string text);
// Every single quote -> double quote.
std::string MP_RegEX_SingleQ(std::string text);
// "HTTP://", "HTTPS://", "FTP://", "Mailto:" -> lower case.
std::string MP_RegEX_http(std::string text);

// The background attribute of the first tag of source that begins with tag
// (link extraction passes "<body"), as written in source: the empty text when
// there is no such tag or no background in its first 1000 bytes. After
// "background" one space, one "=", one space and one quote are passed over,
// each when present; a quoted value runs to its closing quote of the same
// kind or the tag's end, an unquoted one to a space, a quote or the tag's
// end.
std::string MP_TokushuLink_Background(const std::string& source, const std::string& tag);

} // namespace URLALL
